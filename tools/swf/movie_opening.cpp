// The opening animation: the blueberry house on its meadow, with drifting clouds, a smiling
// sun, smoke from the chimney and berries bouncing in the grass, to a short jingle.
#include "animation.h"
#include "movie_art.h"
#include "movies.h"

#include <array>
#include <cmath>
#include <numbers>

namespace lanmei::swf::movies {

namespace {

constexpr double pi = std::numbers::pi;
constexpr int stage_width = 550;
constexpr int stage_height = 400;
constexpr int intro_frames = 12; // the house pops up once
// This must stay above intro_frames: the closing action is added inside the loop that runs from
// intro_frames to total_frames, so a shorter timeline would get none.
constexpr int total_frames = 72; // three seconds at 24 frames a second

// Each call to fill starts a new layer painted over the earlier ones, so the order here is the
// stacking order. The chimney comes before the roof because the roof has to cover its lower part.
Shape house() {
    Shape shape;
    // The path to the door.
    shape.fill(Fill::solid(Color::rgb(0xE8C98F)))
        .polygon(std::array<Point, 4>{{{252, 330}, {298, 330}, {330, 400}, {220, 400}}});
    shape
        .fill(Fill::linear({0, 140}, {0, 215},
                           {{0, Color::rgb(0xD9534F)}, {1, Color::rgb(0x9E2B2B)}}))
        .rectangle(332, 140, 30, 75);
    shape.fill(Fill::solid(Color::rgb(0x7A1F1F))).rectangle(327, 134, 40, 10);
    // A linear gradient changes only along the line between its two points. Both have y 0, so the
    // colour runs from x 190 to x 360 and is the same at every height, although y 0 lies outside
    // the wall.
    shape
        .fill(Fill::linear({190, 0}, {360, 0},
                           {{0, Color::rgb(0xB9C6FF)},
                            {0.5, Color::rgb(0x93A6FF)},
                            {1, Color::rgb(0x6C7FE8)}}),
              Stroke{3, Color::rgb(0x3B3F9E)})
        .rounded_rectangle(190, 198, 170, 132, 14);
    shape
        .fill(Fill::linear({0, 108}, {0, 215},
                           {{0, Color::rgb(0x7B5CD6)}, {1, Color::rgb(0x3B2A85)}}),
              Stroke{3, Color::rgb(0x2A1E66)})
        .move_to({160, 212})
        .curve_to({220, 150}, {275, 108})
        .curve_to({330, 150}, {390, 212})
        .curve_to({275, 200}, {160, 212});
    // Windows glowing warm yellow, with white frames and cross bars.
    for (double centre_x : {226.0, 324.0}) {
        shape
            .fill(Fill::radial({centre_x, 248}, 20, 20,
                               {{0, Color::rgb(0xFFF8C4)}, {1, Color::rgb(0xFFC94A)}}),
                  Stroke{4, Color::rgb(0xFFFFFF)})
            .circle({centre_x, 248}, 19);
        // The second rectangle starts a path of its own and so gets its own layer with the same
        // fill. Sharing one even-odd layer would leave a hole where the bars cross.
        shape.fill(Fill::solid(Color::rgb(0xFFFFFF)))
            .rectangle(centre_x - 1.5, 230, 3, 36)
            .rectangle(centre_x - 18, 246.5, 36, 3);
    }
    shape
        .fill(Fill::linear({250, 0}, {300, 0},
                           {{0, Color::rgb(0xB86F3C)}, {1, Color::rgb(0x8A4A22)}}),
              Stroke{2.5, Color::rgb(0x5E2F12)})
        .move_to({250, 330})
        .line_to({250, 285})
        .curve_to({250, 262}, {275, 262})
        .curve_to({300, 262}, {300, 285})
        .line_to({300, 330})
        .line_to({250, 330});
    shape.fill(Fill::solid(art::sunshine)).circle({291, 300}, 3.5);
    // A little heart over the door.
    shape.fill(Fill::solid(Color::rgb(0xFF6F91)))
        .move_to({275, 252})
        .curve_to({262, 240}, {268, 233})
        .curve_to({274, 228}, {275, 236})
        .curve_to({276, 228}, {282, 233})
        .curve_to({288, 240}, {275, 252});
    return shape;
}

// The house grows out of the meadow during the intro, overshoots a little and settles.
double intro_scale(int frame) {
    // Dividing by intro_frames - 1 makes the last intro frame reach t = 1. The scale starts at 1 +
    // 0 - 0.8 = 0.2, peaks near 1.04 at frame 9 and ends at 1, where it has to rest because
    // nothing moves the house afterwards.
    double t = static_cast<double>(frame) / (intro_frames - 1);
    return 1 + 0.12 * std::sin(pi * t) - (1 - t) * (1 - t) * 0.8;
}

// The house is drawn in stage coordinates, so it scales about the middle of its base.
constexpr Point house_base{275, 330};
// Measured upward from house_base, this puts the berry's origin at y 330 - 226 = 104 at full
// scale, just above the roof's peak at 108.
constexpr double roof_top_height = 226;

Placement house_at(double scale) {
    // Moving by base * (1 - scale) cancels the shift that scaling about the stage origin causes.
    // At scale 0.2 the move is (220, 264), and the base lands on 275 * 0.2 + 220 = 275 and 330 *
    // 0.2 + 264 = 330.
    return {Matrix::placed(house_base.x * (1 - scale), house_base.y * (1 - scale), scale, scale),
            {},
            {}};
}

Placement roof_berry_at(double scale) {
    // The berry is drawn around its own origin, so the move is simply its target point. Only the
    // height is scaled, which keeps it on the roof as long as house_at gets the same scale.
    return {
        Matrix::placed(house_base.x, house_base.y - roof_top_height * scale, scale, scale), {}, {}};
}

Shape smoke_puff() {
    Shape shape;
    // The last stop has alpha 0 exactly at the circle's radius, so the puff fades out with no
    // visible rim.
    shape
        .fill(Fill::radial({0, 0}, 16, 16,
                           {{0, Color::rgb(0xFFFFFF, 230)},
                            {0.7, Color::rgb(0xEDEFF7, 200)},
                            {1, Color::rgb(0xE0E4F0, 0)}}))
        .circle({0, 0}, 16);
    return shape;
}

Pcm jingle() {
    auto note = [](int semitones, double seconds) {
        return Note{semitone_frequency(semitones), seconds};
    };
    return Synth(SampleRate::hz22050)
        .melody({note(12, 0.14), note(16, 0.14), note(19, 0.14), note(24, 0.28), note(19, 0.14),
                 note(24, 0.5)},
                0.45, Timbre::music_box)
        .take();
}

} // namespace

// Characters are defined first, and the ids returned are then placed by depth, where a higher
// depth is drawn in front. Moving parts are sprites with timelines of their own, so the main
// timeline has to move only the house and its roof berry.
Movie opening_movie() {
    Movie movie({stage_width, stage_height, 24, 8, Color::rgb(0xBFE6FF)});

    std::uint16_t sky = movie.define_shape(
        art::sky(stage_width, stage_height, Color::rgb(0x6EC6FF), Color::rgb(0xE3F6FF)));
    std::uint16_t sun_shape = movie.define_shape(art::sun(34));
    std::uint16_t sun = movie.define_sprite(animated(sun_shape, 48, [](int frame, int count) {
        // One whole sine turn spans count frames, so the step from the last frame back to frame 0
        // is as smooth as the others.
        double swell = 1 + 0.06 * std::sin(2 * pi * frame / count);
        return Placement{Matrix::placed(0, 0, swell, swell), {}, {}};
    }));
    std::uint16_t cloud_shape = movie.define_shape(art::cloud(110));
    auto drifting_cloud = [&](int frame_count, double start) {
        return movie.define_sprite(
            animated(cloud_shape, frame_count, [start](int frame, int count) {
                // The cast avoids integer division, which would give 0 for each frame below count.
                // The start offset is wrapped into 0..1, so 0.2 begins at x = -90 + 0.2 * 730 =
                // 56.
                double progress = std::fmod(start + static_cast<double>(frame) / count, 1.0);
                return Placement::at(-90 + progress * (stage_width + 180), 0);
            }));
    };
    std::uint16_t slow_cloud = drifting_cloud(360, 0.2);
    std::uint16_t quick_cloud = drifting_cloud(240, 0.65);
    std::uint16_t meadow = movie.define_shape(art::meadow(stage_width, stage_height, 300));
    std::uint16_t house_shape = movie.define_shape(house());
    std::uint16_t roof_berry_shape = movie.define_shape(art::blueberry_fruit(20));
    std::uint16_t roof_berry =
        movie.define_sprite(animated(roof_berry_shape, 36, [](int frame, int count) {
            return Placement{
                Matrix::placed(0, 0, 1, 1, 10 * std::sin(2 * pi * frame / count)), {}, {}};
        }));
    std::uint16_t puff_shape = movie.define_shape(smoke_puff());
    auto smoke = [&](double phase) {
        return movie.define_sprite(animated(puff_shape, 48, [phase](int frame, int count) {
            // As t runs from 0 to 1 the puff rises 95 pixels, grows from 0.4 to 1.5 and sways once
            // to each side. Its alpha nears 0 at the end, which hides the jump back to the
            // chimney.
            double t = std::fmod(phase + static_cast<double>(frame) / count, 1.0);
            double scale = 0.4 + 1.1 * t;
            Placement placement{
                Matrix::placed(10 * std::sin(t * 2 * pi), -95 * t, scale, scale), {}, {}};
            placement.color = ColorTransform::faded(1 - t);
            return placement;
        }));
    };
    std::uint16_t berry_shape = movie.define_shape(art::blueberry_fruit(16));
    auto bouncing_berry = [&](int frame_count, double height, double phase) {
        return movie.define_sprite(animated(berry_shape, frame_count, [=](int frame, int count) {
            // Half a sine wave per cycle gives no lift at either end, so the wrap from 1 to 0 is
            // the moment the berry meets the ground.
            double t = std::fmod(phase + static_cast<double>(frame) / count, 1.0);
            double lift = height * std::sin(pi * t);
            // Squashed on the ground, round in the air.
            double squash = lift < height * 0.1 ? 0.88 : 1.0;
            // The drawing is centred on its origin, so it is raised by its squashed radius to keep
            // its underside on the ground line. With squash 0.88 it is raised 14.08 pixels and
            // widened to 1.12.
            return Placement{Matrix::placed(0, -lift - 16 * squash, 2 - squash, squash), {}, {}};
        }));
    };
    std::uint16_t jingle_sound = movie.define_sound(jingle());

    Timeline& main = movie.timeline();
    main.place(1, sky)
        .place(2, sun, Placement::at(470, 72))
        .place(3, slow_cloud, Placement::at(0, 60))
        .place(4, quick_cloud, Placement{Matrix::placed(0, 130, 0.7, 0.7), {}, {}})
        .place(5, meadow);
    // Phases of 0, 1/3 and 2/3 space the puffs 16 frames apart in their 48-frame cycle. Depths 6
    // to 8 keep them behind the house at 10, and x 347 is the middle of the chimney cap.
    for (int index = 0; index < 3; ++index)
        main.place(static_cast<std::uint16_t>(6 + index), smoke(index / 3.0),
                   Placement::at(347, 130));
    main.place(10, house_shape, house_at(intro_scale(0)))
        .place(11, roof_berry, roof_berry_at(intro_scale(0)));
    const std::array<std::array<double, 4>, 4> berries{{
        // x, ground y, hop height, phase
        {70, 372, 46, 0.0},
        {125, 385, 30, 0.4},
        {430, 380, 40, 0.7},
        {490, 368, 52, 0.2},
    }};
    for (std::size_t index = 0; index < berries.size(); ++index) {
        const auto& berry = berries[index];
        // Cycles of 20, 23, 26 and 29 frames keep the berries from hopping in step.
        int frames = 20 + static_cast<int>(index) * 3;
        main.place(static_cast<std::uint16_t>(20 + index),
                   bouncing_berry(frames, berry[2], berry[3]), Placement::at(berry[0], berry[1]));
    }
    // The sound belongs to the first frame, which the closing jump skips, so the jingle plays
    // once.
    main.start_sound(jingle_sound);
    main.show_frame();

    // Frame 0 was shown above with scale 0.2, so this adds frames 1 to 11. Each move changes what
    // already sits at that depth.
    for (int frame = 1; frame < intro_frames; ++frame) {
        double scale = intro_scale(frame);
        main.move(10, house_at(scale)).move(11, roof_berry_at(scale)).show_frame();
    }
    for (int frame = intro_frames; frame < total_frames; ++frame) {
        if (frame == total_frames - 1) {
            // Loop without the intro and the jingle.
            ActionAssembler loop;
            // Frame numbers count from 0 here, so 12 is the first frame after the intro. The jump
            // alone would leave the timeline stopped, hence the play; both must be added before
            // the last show_frame to belong to that frame.
            loop.goto_frame(intro_frames).op(Op::play);
            main.action(loop);
        }
        main.show_frame();
    }
    return movie;
}

Bytes opening_animation() {
    return opening_movie().bytes();
}

} // namespace lanmei::swf::movies
