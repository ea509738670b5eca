// The length an FLV or F4V file says it runs: its metadata read as it stands, and files that
// lie about their sizes, nest without end or say nothing having no length.
#include "playback/media_length.h"
#include "support/temp_dir.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

std::string big_endian(std::uint64_t value, int bytes) {
    std::string text;
    for (int i = bytes - 1; i >= 0; --i)
        text += static_cast<char>(value >> (8 * i) & 0xff);
    return text;
}

std::string amf_string(const std::string& text) {
    return big_endian(text.size(), 2) + text;
}

std::string amf_number(double value) {
    return std::string(1, '\0') + big_endian(std::bit_cast<std::uint64_t>(value), 8);
}

// An FLV of a header and its first tag, "onMetaData" with these pairs.
std::string flv(const std::string& pairs, int array_type = 8) {
    std::string data = "\x02" + amf_string("onMetaData") + static_cast<char>(array_type);
    if (array_type == 8)
        data += big_endian(3, 4);
    data += pairs + std::string("\0\0\x09", 3);
    return std::string("FLV\x01\x05", 5) + big_endian(9, 4) + big_endian(0, 4) + "\x12" +
           big_endian(data.size(), 3) + std::string(7, '\0') + data;
}

std::string box(const std::string& type, const std::string& body) {
    return big_endian(8 + body.size(), 4) + type + body;
}

std::string mvhd(bool long_times, std::uint64_t scale, std::uint64_t duration) {
    const int times = long_times ? 8 : 4;
    return box("mvhd", std::string(1, long_times ? 1 : 0) + std::string(3, '\0') +
                           std::string(2 * times, '\0') + big_endian(scale, 4) +
                           big_endian(duration, times) + std::string(80, '\0'));
}

std::optional<std::int64_t> mp4(const std::string& file) {
    return playback::mp4_length_ms([&file](std::int64_t offset, std::int64_t count) {
        if (offset < 0 || offset > static_cast<std::int64_t>(file.size()))
            return std::optional<std::string>();
        return std::optional<std::string>(
            file.substr(static_cast<size_t>(offset), static_cast<size_t>(count)));
    });
}

TEST(MediaLength, AnFlvSaysItsDurationAmongItsMetadata) {
    const std::string pairs = amf_string("width") + amf_number(320) + amf_string("title") + "\x02" +
                              amf_string("小鸭子") + amf_string("duration") + amf_number(6.05);
    struct Case {
        const char* what;
        std::string file;
        std::optional<std::int64_t> ms;
    } cases[] = {
        {"an array with keys", flv(pairs), 6050},
        {"an object", flv(pairs, 3), 6050},
        {"no duration", flv(amf_string("width") + amf_number(320)), std::nullopt},
        {"cut short", flv(pairs).substr(0, 60), std::nullopt},
        {"a duration of no length", flv(amf_string("duration") + amf_number(-1)), std::nullopt},
        {"a duration that is no number", flv(amf_string("duration") + amf_number(NAN)),
         std::nullopt},
        {"no FLV", "GIF89a" + std::string(100, '\0'), std::nullopt},
        {"a tag larger than the file", flv(pairs).replace(14, 3, big_endian(0xffffff, 3)),
         std::nullopt},
        {"a header that runs to the file's end",
         std::string("FLV\x01\x05", 5) + big_endian(13, 4) + std::string(4, '\0'), std::nullopt},
        {"objects in objects without end", flv(amf_string("a") + std::string(2000, '\x03'), 3),
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playback::flv_length_ms(c.file), c.ms) << c.what;
}

TEST(MediaLength, AnF4vSaysItsDurationInItsMovieHeader) {
    const std::string ftyp = box("ftyp", "f4v \0\0\0\0isom");
    const std::string mdat = box("mdat", std::string(1000, 'x'));
    struct Case {
        const char* what;
        std::string file;
        std::optional<std::int64_t> ms;
    } cases[] = {
        {"the movie after the data", ftyp + mdat + box("moov", mvhd(false, 1000, 7500)), 7500},
        {"64-bit times", ftyp + box("moov", box("trak", "") + mvhd(true, 90000, 900000)), 10000},
        {"no movie header", ftyp + box("moov", box("trak", "")), std::nullopt},
        {"a time scale of 0", ftyp + box("moov", mvhd(false, 0, 7500)), std::nullopt},
        {"a box larger than the file", ftyp + big_endian(0xffffffff, 4) + "moov", std::nullopt},
        {"a box of no size", ftyp + big_endian(3, 4) + "free" + mdat, std::nullopt},
        {"boxes without end", std::string(100'000, '\0'), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mp4(c.file), c.ms) << c.what;
}

// The demo library's videos.
TEST(MediaLength, TheDemoVideosSayTheirLengths) {
    const std::string folder = std::string(LANMEI_DEMO_LIBRARY) + "/lmwz/";
    EXPECT_EQ(playback::flv_length_ms(testsupport::read_bytes(folder + "小鸭子.flv")), 6050);
    const std::string f4v = testsupport::read_bytes(folder + "晚安小熊.f4v");
    EXPECT_EQ(mp4(f4v), 6047);
}

} // namespace
