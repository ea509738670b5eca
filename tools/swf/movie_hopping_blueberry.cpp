// The hopping blueberry: the blueberry friend hops across the meadow from left to right,
// crouching before each jump and squashing when it lands, with a boing for every hop.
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
constexpr int hops = 4;
constexpr int frames_per_hop = 24;
constexpr int crouch_frames = 4;
constexpr double hop_height = 95;
constexpr double ground_y = 345;
constexpr double friend_radius = 34;
// From the friend's centre down to the soles of its feet.
constexpr double feet_below_centre = friend_radius * 1.11;

Pcm boing() {
    Synth synth(SampleRate::hz22050);
    synth.glide(160, 520, 0.12, 0.55).glide(520, 300, 0.28, 0.45, 16);
    return synth.take();
}

Shape shadow() {
    Shape shape;
    shape
        .fill(Fill::radial({0, 0}, 36, 8,
                           {{0, Color::rgb(0x1F4D1A, 110)}, {1, Color::rgb(0x1F4D1A, 0)}}))
        .ellipse({0, 0}, 36, 8);
    return shape;
}

struct HopPose {
    double lift = 0;
    double stretch = 1; // above 1 tall and thin, below 1 squashed
};

HopPose pose_in_hop(int frame_in_hop) {
    if (frame_in_hop < crouch_frames) {
        // Crouch deepest in the middle of the crouch, as if gathering strength.
        double depth = std::sin(pi * (frame_in_hop + 0.5) / crouch_frames);
        return {0, 1 - 0.22 * depth};
    }
    double t = static_cast<double>(frame_in_hop - crouch_frames) / (frames_per_hop - crouch_frames);
    double lift = hop_height * std::sin(pi * t);
    // Stretched while rising fast, round at the top.
    return {lift, 1 + 0.12 * std::cos(pi * t) * (t < 0.5 ? 1 : 0.3)};
}

} // namespace

Bytes hopping_blueberry() {
    Movie movie({stage_width, stage_height, 24, 8, Color::rgb(0xBFE6FF)});
    std::uint16_t sky = movie.define_shape(
        art::sky(stage_width, stage_height, Color::rgb(0x86D3FF), Color::rgb(0xE8F8FF)));
    std::uint16_t sun = movie.define_shape(art::sun(30));
    std::uint16_t cloud_shape = movie.define_shape(art::cloud(90));
    std::uint16_t cloud = movie.define_sprite(animated(cloud_shape, 300, [](int frame, int count) {
        return Placement::at(-80 + (stage_width + 160) *
                                       std::fmod(0.5 + static_cast<double>(frame) / count, 1.0),
                             0);
    }));
    std::uint16_t meadow = movie.define_shape(art::meadow(stage_width, stage_height, 290));
    std::uint16_t shadow_shape = movie.define_shape(shadow());
    std::uint16_t friend_shape = movie.define_shape(art::blueberry_friend(friend_radius));
    std::uint16_t boing_sound = movie.define_sound(boing());

    Timeline& main = movie.timeline();
    main.place(1, sky)
        .place(2, sun, Placement::at(80, 70))
        .place(3, cloud, Placement::at(0, 80))
        .place(4, meadow);
    constexpr int frame_count = hops * frames_per_hop;
    for (int frame = 0; frame < frame_count; ++frame) {
        int frame_in_hop = frame % frames_per_hop;
        HopPose pose = pose_in_hop(frame_in_hop);
        // Moves only while in the air, so the feet never slide on the grass.
        double airborne_frames = hops * (frames_per_hop - crouch_frames);
        double flown = (frame / frames_per_hop) * (frames_per_hop - crouch_frames) +
                       std::max(0, frame_in_hop - crouch_frames);
        double x = -50 + (stage_width + 100) * flown / airborne_frames;
        double width = 1 / std::sqrt(pose.stretch); // keeps the berry's size while it squashes
        Placement body{Matrix::placed(x, ground_y - pose.lift - feet_below_centre * pose.stretch,
                                      width, pose.stretch),
                       {},
                       {}};
        double shadow_scale = 1 - 0.5 * pose.lift / hop_height;
        Placement under{Matrix::placed(x, ground_y, shadow_scale, shadow_scale), {}, {}};
        if (frame == 0) {
            main.place(10, shadow_shape, under).place(11, friend_shape, body);
        } else {
            main.move(10, under).move(11, body);
        }
        if (frame_in_hop == crouch_frames)
            main.start_sound(boing_sound);
        main.show_frame();
    }
    return movie.bytes();
}

} // namespace lanmei::swf::movies
