// How long an FLV or F4V video runs, as its own file says: the FLV's "onMetaData" duration,
// the F4V's (MP4) movie header. The page player that shows them cannot say where it is, so the
// end of play lets such a video play out no longer than its own length from its start. Files
// from the service are hostile: every length and count is bounded, and a file that does not
// say has no length.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace playback {

// The FLV's length in milliseconds from its first bytes.
std::optional<std::int64_t> flv_length_ms(std::string_view head);
// The MP4's (F4V's) length in milliseconds; `read(offset, count)` gives the file's bytes there.
using ReadPart = std::function<std::optional<std::string>(std::int64_t offset, std::int64_t count)>;
std::optional<std::int64_t> mp4_length_ms(const ReadPart& read);
// The first bytes of an FLV its metadata stands in.
inline constexpr std::int64_t flv_head_bytes = 64 * 1024;

} // namespace playback
