// FLV and F4V files from the service, as the end of play reads their lengths.
#include "playback/media_length.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    (void)playback::flv_length_ms(file);
    (void)playback::mp4_length_ms([&file](std::int64_t offset, std::int64_t count) {
        if (offset < 0 || offset > static_cast<std::int64_t>(file.size()))
            return std::optional<std::string>();
        return std::optional<std::string>(
            file.substr(static_cast<size_t>(offset), static_cast<size_t>(count)));
    });
    return 0;
}
