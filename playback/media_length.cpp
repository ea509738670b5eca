#include "media_length.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace playback {
namespace {

constexpr int deepest_amf_value = 8;
constexpr int most_mp4_boxes = 64;
constexpr std::int64_t largest_movie_box = 16 * 1024 * 1024;

// Big-endian reading within a text, with its end checked.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    // Whether `count` more bytes are there; never after a skip past the end.
    bool has(std::uint64_t count) const { return !past_end_ && bytes_.size() - at_ >= count; }
    std::uint64_t number(size_t count) {
        std::uint64_t value = 0;
        for (size_t i = 0; i < count; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes_[at_++]);
        return value;
    }
    std::string_view take(size_t count) {
        const std::string_view part = bytes_.substr(at_, count);
        at_ += count;
        return part;
    }
    void skip(std::uint64_t count) {
        if (!has(count)) {
            past_end_ = true;
            at_ = bytes_.size();
            return;
        }
        at_ += count;
    }

  private:
    std::string_view bytes_;
    size_t at_ = 0;
    bool past_end_ = false;
};

std::optional<std::int64_t> milliseconds_of(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > 24.0 * 3600 * 365)
        return std::nullopt;
    return static_cast<std::int64_t>(seconds * 1000);
}

// Passes over one AMF0 value; false where the bytes end or say nothing it knows. A number
// under the key "duration" is kept.
bool skip_amf_value(Reader& in, int depth, std::optional<double>* duration);

bool skip_amf_pairs(Reader& in, int depth, std::optional<double>* duration) {
    while (in.has(3)) {
        const size_t key_size = in.number(2);
        if (key_size == 0 && in.has(1)) {
            if (in.number(1) == 9) // the object's end
                return true;
            return false;
        }
        if (!in.has(key_size))
            return false;
        const std::string_view key = in.take(key_size);
        std::optional<double> value;
        if (!skip_amf_value(in, depth + 1, key == "duration" ? &value : nullptr))
            return false;
        if (value && duration && !*duration)
            *duration = value;
    }
    return false;
}

bool skip_amf_value(Reader& in, int depth, std::optional<double>* duration) {
    if (depth > deepest_amf_value || !in.has(1))
        return false;
    switch (in.number(1)) {
    case 0: { // a number
        if (!in.has(8))
            return false;
        const double value = std::bit_cast<double>(in.number(8));
        if (duration)
            *duration = value;
        return true;
    }
    case 1: // a boolean
        if (!in.has(1))
            return false;
        in.skip(1);
        return true;
    case 2: { // a string
        if (!in.has(2))
            return false;
        const size_t size = in.number(2);
        if (!in.has(size))
            return false;
        in.skip(size);
        return true;
    }
    case 3: // an object
        return skip_amf_pairs(in, depth, duration);
    case 5: // null
    case 6: // undefined
        return true;
    case 8: // an array with keys
        if (!in.has(4))
            return false;
        in.skip(4);
        return skip_amf_pairs(in, depth, duration);
    case 10: { // an array
        if (!in.has(4))
            return false;
        const std::uint64_t count = in.number(4);
        for (std::uint64_t i = 0; i < count; ++i)
            if (!skip_amf_value(in, depth + 1, nullptr))
                return false;
        return true;
    }
    case 11: // a date
        if (!in.has(10))
            return false;
        in.skip(10);
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<std::int64_t> flv_length_ms(std::string_view head) {
    Reader in(head);
    if (!in.has(9) || in.take(3) != "FLV")
        return std::nullopt;
    in.skip(2); // the version and what it holds
    const std::uint64_t header_size = in.number(4);
    if (header_size < 9 || header_size > head.size())
        return std::nullopt;
    in.skip(header_size - 9 + 4); // the rest of the header, the size of "the tag before"
    // The first tag: script data "onMetaData".
    if (!in.has(11) || in.number(1) != 18)
        return std::nullopt;
    const std::uint64_t data_size = in.number(3);
    in.skip(7);
    if (!in.has(data_size))
        return std::nullopt;
    Reader data(in.take(data_size));
    if (!data.has(3) || data.number(1) != 2)
        return std::nullopt;
    const size_t name_size = data.number(2);
    if (!data.has(name_size) || data.take(name_size) != "onMetaData")
        return std::nullopt;
    std::optional<double> duration;
    skip_amf_value(data, 0, &duration);
    return duration ? milliseconds_of(*duration) : std::nullopt;
}

std::optional<std::int64_t> mp4_length_ms(const ReadPart& read) {
    std::int64_t offset = 0;
    for (int box = 0; box < most_mp4_boxes; ++box) {
        const std::optional<std::string> head = read(offset, 16);
        if (!head || head->size() < 8)
            return std::nullopt;
        Reader in(*head);
        std::uint64_t size = in.number(4);
        const std::string_view type = in.take(4);
        std::int64_t header = 8;
        if (size == 1) { // a 64-bit size follows
            if (!in.has(8))
                return std::nullopt;
            size = in.number(8);
            header = 16;
        }
        if (size == 0 || size < static_cast<std::uint64_t>(header) ||
            size > static_cast<std::uint64_t>(INT64_MAX - offset))
            return std::nullopt; // to the file's end, or no box at all
        if (type == "moov") {
            if (static_cast<std::int64_t>(size) > largest_movie_box)
                return std::nullopt;
            const std::optional<std::string> movie =
                read(offset + header, static_cast<std::int64_t>(size) - header);
            if (!movie)
                return std::nullopt;
            // The movie header, among the movie box's first children.
            Reader children(*movie);
            while (children.has(8)) {
                const std::uint64_t child_size = children.number(4);
                const std::string_view child_type = children.take(4);
                if (child_size < 8 || !children.has(child_size - 8))
                    return std::nullopt;
                Reader child(children.take(child_size - 8));
                if (child_type != "mvhd")
                    continue;
                if (!child.has(4))
                    return std::nullopt;
                const bool long_times = child.number(1) == 1;
                child.skip(3);
                const size_t times = long_times ? 8 : 4;
                if (!child.has(2 * times + 4 + times))
                    return std::nullopt;
                child.skip(2 * times);
                const std::uint64_t scale = child.number(4);
                const std::uint64_t duration = child.number(times);
                if (scale == 0)
                    return std::nullopt;
                return milliseconds_of(static_cast<double>(duration) / static_cast<double>(scale));
            }
            return std::nullopt;
        }
        offset += static_cast<std::int64_t>(size);
    }
    return std::nullopt;
}

} // namespace playback
