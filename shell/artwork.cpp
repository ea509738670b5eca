/*
 * Computes a small picture and a short sound from formulas, with no resource files. The icon code
 * walks the pixels row by row, lays translucent shapes over one another with blend and appends
 * four bytes a pixel. The sound code writes a WAVE header through the put_ helpers, then one
 * 16-bit sample at a time. Nothing is shared between calls, so the same input gives the same
 * bytes.
 */
#include "artwork.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace shell {
namespace {

// Shifts fix the low byte first, as RIFF wants it, whatever the machine's own byte order.
void put_le16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_le16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put_le16(out, static_cast<std::uint16_t>(v >> 16));
}
// Reads exactly four characters, so a shorter tag needs padding, as "fmt " has.
void put_tag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Channels run from 0 to 1, and the colour is not multiplied by its alpha.
struct Rgba {
    double r, g, b, a;
};

Rgba blend(Rgba under, Rgba over) {
    double a = over.a + under.a * (1 - over.a);
    // Two fully transparent colours would otherwise divide by zero in mix.
    if (a <= 0)
        return {0, 0, 0, 0};
    auto mix = [&](double u, double o) { return (o * over.a + u * under.a * (1 - over.a)) / a; };
    return {mix(under.r, over.r), mix(under.g, over.g), mix(under.b, over.b), a};
}

} // namespace

std::vector<std::uint8_t> window_icon_rgba() {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(window_icon_size * window_icon_size * 4);
    for (int y = 0; y < window_icon_size; ++y) {
        for (int x = 0; x < window_icon_size; ++x) {
            Rgba colour{0, 0, 0, 0};
            // Distances are measured from the pixel's centre.
            double px = x + 0.5, py = y + 0.5;
            // The berry: a round body, lit from the upper left.
            double berry = std::hypot(px - 7.5, py - 9.0);
            if (berry < 6.5) {
                double light = std::clamp(1.0 - std::hypot(px - 5.5, py - 7.0) / 7.0, 0.0, 1.0);
                // Fades the last pixel of the rim: at distance 6.1 the alpha is 0.4.
                double edge = std::clamp(6.5 - berry, 0.0, 1.0);
                colour = blend(
                    colour, {0.16 + 0.35 * light, 0.22 + 0.35 * light, 0.55 + 0.35 * light, edge});
            }
            // The crown at the top of the berry.
            if (std::hypot(px - 7.5, py - 4.6) < 1.4)
                colour = blend(colour, {0.08, 0.08, 0.30, 1.0});
            // A leaf standing up to the right.
            double lx = px - 11.0, ly = py - 3.5;
            if ((lx * lx) / 6.0 + (ly * ly) / 1.8 < 1.0 && py < 6)
                colour = blend(colour, {0.30, 0.70, 0.25, 1.0});
            pixels.push_back(static_cast<std::uint8_t>(std::lround(colour.r * 255)));
            pixels.push_back(static_cast<std::uint8_t>(std::lround(colour.g * 255)));
            pixels.push_back(static_cast<std::uint8_t>(std::lround(colour.b * 255)));
            pixels.push_back(static_cast<std::uint8_t>(std::lround(colour.a * 255)));
        }
    }
    return pixels;
}

std::vector<std::uint8_t> category_button_sound(int index) {
    constexpr int sample_rate = 22050;
    constexpr double seconds = 0.18;
    constexpr int pentatonic_steps[] = {0, 2, 4, 7, 9, 12, 14, 16, 19, 21, 24, 26, 28, 31, 33};
    // Clamping keeps the table access in range; index 5 gives step 12, one octave up, 1046.5 Hz.
    int step = pentatonic_steps[std::clamp(index, 0, 14)];
    double frequency = 523.25 * std::pow(2.0, step / 12.0); // from C5 upwards

    const int samples = static_cast<int>(sample_rate * seconds);
    std::vector<std::uint8_t> wave;
    wave.reserve(44 + static_cast<size_t>(samples) * 2);
    put_tag(wave, "RIFF");
    // 36 is the header after this field: 4 for "WAVE", 24 for the format chunk, 8 for the data
    // chunk's head.
    put_le32(wave, static_cast<std::uint32_t>(36 + samples * 2));
    put_tag(wave, "WAVE");
    put_tag(wave, "fmt ");
    put_le32(wave, 16);
    put_le16(wave, 1); // PCM
    put_le16(wave, 1); // mono
    put_le32(wave, sample_rate);
    put_le32(wave, sample_rate * 2);
    put_le16(wave, 2);
    put_le16(wave, 16);
    put_tag(wave, "data");
    put_le32(wave, static_cast<std::uint32_t>(samples * 2));
    for (int i = 0; i < samples; ++i) {
        double t = static_cast<double>(i) / sample_rate;
        // Rising from zero over 4 ms avoids a click at the start.
        double attack = std::min(1.0, t / 0.004);
        double decay = std::exp(-t * 22.0);
        double tone = std::sin(2 * std::numbers::pi * frequency * t) +
                      0.25 * std::sin(2 * std::numbers::pi * frequency * 4 * t) * std::exp(-t * 60);
        // The tone stays within 1.25, so the value stays within 0.35 and the clamp below has room
        // to spare.
        double value = 0.28 * attack * decay * tone;
        put_le16(wave, static_cast<std::uint16_t>(static_cast<std::int16_t>(
                           std::lround(std::clamp(value, -1.0, 1.0) * 32767))));
    }
    return wave;
}

} // namespace shell
