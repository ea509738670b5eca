// The little star song: a smiling star glides over the night sky in an arc, twinkling, while
// the tune plays on a music box. Small stars blink around it and a moon watches.
#include "animation.h"
#include "movie_art.h"
#include "movies.h"

#include <cmath>
#include <numbers>

namespace lanmei::swf::movies {

namespace {

constexpr double pi = std::numbers::pi;
constexpr int stage_width = 550;
constexpr int stage_height = 400;
constexpr double frames_per_second = 24;
constexpr double beat_seconds = 0.42;

// The old nursery tune, two lines: do do so so la la so, fa fa mi mi re re do.
std::vector<Note> tune() {
    const int line_one[] = {0, 0, 7, 7, 9, 9, 7};
    const int line_two[] = {5, 5, 4, 4, 2, 2, 0};
    std::vector<Note> notes;
    for (const auto* line : {line_one, line_two}) {
        for (int index = 0; index < 7; ++index) {
            double beats = index == 6 ? 2 : 1;
            notes.push_back({semitone_frequency(line[index] + 12), beats * beat_seconds});
        }
    }
    notes.push_back({0, beat_seconds});
    return notes;
}

Shape moon() {
    Shape shape;
    shape
        .fill(Fill::radial({0, 0}, 60, 60,
                           {{0, Color::rgb(0xFFF6C8, 90)}, {1, Color::rgb(0xFFF6C8, 0)}}))
        .circle({0, 0}, 60);
    // A crescent: the outer arc, then back along a flatter inner arc.
    shape
        .fill(
            Fill::linear({-30, 0}, {20, 0}, {{0, Color::rgb(0xFFF3B5)}, {1, Color::rgb(0xF5D76E)}}))
        .move_to({6, -34})
        .curve_to({-44, -30}, {-36, 4})
        .curve_to({-28, 38}, {10, 32})
        .curve_to({-16, 20}, {-14, 0})
        .curve_to({-12, -22}, {6, -34});
    return shape;
}

Shape hills() {
    Shape shape;
    shape
        .fill(Fill::linear({0, 320}, {0, stage_height},
                           {{0, Color::rgb(0x1E3A5F)}, {1, Color::rgb(0x0E1E33)}}))
        .move_to({0, 340})
        .curve_to({120, 290}, {260, 335})
        .curve_to({400, 375}, {550, 310})
        .line_to({550, stage_height})
        .line_to({0, stage_height})
        .line_to({0, 340});
    return shape;
}

// A small star blinking; each has its own pace so the sky never blinks in step.
Timeline blink(std::uint16_t star, int frame_count, double phase) {
    return animated(star, frame_count, [phase](int frame, int count) {
        double glow = 0.5 + 0.5 * std::sin(2 * pi * (phase + static_cast<double>(frame) / count));
        double scale = 0.6 + 0.4 * glow;
        return Placement{
            Matrix::placed(0, 0, scale, scale), ColorTransform::faded(0.3 + 0.7 * glow), {}};
    });
}

} // namespace

Bytes little_star() {
    Movie movie({stage_width, stage_height, frames_per_second, 8, Color::rgb(0x0B1530)});
    std::uint16_t sky = movie.define_shape(
        art::sky(stage_width, stage_height, Color::rgb(0x081230), Color::rgb(0x3B2A6B)));
    std::uint16_t moon_shape = movie.define_shape(moon());
    std::uint16_t hills_shape = movie.define_shape(hills());
    std::uint16_t tiny_star =
        movie.define_shape(art::twinkle_star(6, Color::rgb(0xFFFFFF), Color::rgb(0xBFD4FF)));
    std::uint16_t blinks[] = {movie.define_sprite(blink(tiny_star, 30, 0)),
                              movie.define_sprite(blink(tiny_star, 42, 0.3)),
                              movie.define_sprite(blink(tiny_star, 54, 0.7))};

    Shape face;
    face.fill(Fill::solid(Color::rgb(0x5A3A10)))
        .circle({-9, -4}, 3.2)
        .circle({9, -4}, 3.2)
        .move_to({-8, 6})
        .curve_to({0, 14}, {8, 6})
        .curve_to({0, 10}, {-8, 6});
    std::uint16_t star_shape =
        movie.define_shape(art::twinkle_star(46, Color::rgb(0xFFFBD6), Color::rgb(0xFFC21A)));
    std::uint16_t face_shape = movie.define_shape(face);
    Timeline star_body;
    star_body.place(1, star_shape).place(2, face_shape).show_frame();
    std::uint16_t smiling_star = movie.define_sprite(star_body);
    std::uint16_t twinkling_star =
        movie.define_sprite(animated(smiling_star, 24, [](int frame, int count) {
            double swell = 1 + 0.08 * std::sin(2 * pi * frame / count);
            return Placement{
                Matrix::placed(0, 0, swell, swell, 8 * std::sin(2 * pi * frame / count)),
                ColorTransform::brightened(0.15 * (1 + std::sin(2 * pi * frame / count)) / 2),
                {}};
        }));

    Pcm song = Synth(SampleRate::hz11025).melody(tune(), 0.5, Timbre::music_box).take();
    std::uint16_t song_sound = movie.define_sound(song);
    int frame_count = static_cast<int>(std::ceil(song.seconds() * frames_per_second));

    Timeline& main = movie.timeline();
    main.place(1, sky).place(2, moon_shape, Placement::at(470, 70));
    // Scatter the small stars with a fixed pseudo-random walk, the same every build.
    std::uint32_t seed = 12345;
    auto next = [&seed](int limit) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(limit));
    };
    for (int index = 0; index < 24; ++index) {
        double x = 15 + next(stage_width - 30);
        double y = 12 + next(280);
        main.place(static_cast<std::uint16_t>(10 + index), blinks[index % 3], Placement::at(x, y));
    }
    main.place(40, hills_shape);
    main.start_sound(song_sound);
    // The big star crosses the sky once per song, rising and setting in a gentle arc.
    for (int frame = 0; frame < frame_count; ++frame) {
        double t = static_cast<double>(frame) / (frame_count - 1);
        Placement placement = Placement::at(70 + 410 * t, 250 - 150 * std::sin(pi * t));
        if (frame == 0)
            main.place(50, twinkling_star, placement);
        else
            main.move(50, placement);
        main.show_frame();
    }
    return movie.bytes();
}

} // namespace lanmei::swf::movies
