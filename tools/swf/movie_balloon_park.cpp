// The balloon game: balloons of six colours float up over the meadow. Pressing one pops it
// with a bang and a burst of confetti, and a star lights up in the row at the top; ten stars
// bring a big celebration and the row starts again.
#include "animation.h"
#include "movie_art.h"
#include "movies.h"

#include <array>
#include <cmath>
#include <string>

namespace lanmei::swf::movies {

namespace {

constexpr int stage_width = 550;
constexpr int stage_height = 400;
constexpr int stars_for_party = 10;
// The balloon's body reaches 42 above its origin, so its top starts at 428, out of sight below the
// 400-high stage.
constexpr double respawn_y = 470;    // just below the stage
constexpr double gone_above_y = -70; // wholly above the stage, string included

// The number of colours sets the number of balloons, and rise_speeds is read with the same index,
// so the two arrays need the same length.
const std::array<Color, 6> balloon_colours{Color::rgb(0xFF4D6D), Color::rgb(0xFF9F1C),
                                           Color::rgb(0xFFD23F), Color::rgb(0x5CCB5F),
                                           Color::rgb(0x3FA7F5), Color::rgb(0x9B6BFF)};
// Pixels a frame; each balloon has its own pace.
const std::array<double, 6> rise_speeds{1.6, 2.2, 1.9, 2.6, 1.4, 2.0};

// The script and the placements on the main timeline both take their instance names from here,
// because they have to agree.
std::string balloon_name(std::size_t index) {
    return "balloon" + std::to_string(index);
}

Pcm pop_sound() {
    return Synth(SampleRate::hz22050).burst(0.18, 0.9).take();
}

Pcm cheer_sound() {
    auto note = [](int semitones, double seconds) {
        return Note{semitone_frequency(semitones), seconds};
    };
    return Synth(SampleRate::hz22050)
        .melody({note(12, 0.1), note(16, 0.1), note(19, 0.1), note(24, 0.1), note(19, 0.1),
                 note(24, 0.1), note(28, 0.45)},
                0.4, Timbre::chirp)
        .take();
}

// A balloon sprite: frame 1 floats and waits; frames 2.. burst it, then it returns to the
// bottom of the stage and waits again.
Timeline balloon_timeline(std::uint16_t balloon, std::uint16_t confetti, std::uint16_t pop) {
    Timeline timeline;
    timeline.place(1, balloon).action(stop_here()).show_frame();
    constexpr int burst_frames = 10;
    for (int frame = 0; frame < burst_frames; ++frame) {
        double t = static_cast<double>(frame) / (burst_frames - 1);
        double scale = 0.4 + 1.2 * t;
        // t runs from 0 to 1 over the ten frames while the confetti grows from 0.4 to 1.6 times
        // its size. 1 - t * t keeps it strong at first, about 0.69 at frame 5, and brings it to 0
        // on the last frame.
        Placement placement{
            Matrix::placed(0, 0, scale, scale, 40 * t), ColorTransform::faded(1 - t * t), {}};
        if (frame == 0) {
            timeline.remove(1).place(2, confetti, placement).start_sound(pop);
        } else {
            timeline.move(2, placement);
        }
        if (frame == burst_frames - 1) {
            // Runs when the confetti has faded out, so the jump to the bottom isn't seen. Clearing
            // popped lets the frame script move the balloon again and lets a press count; going to
            // frame 0 brings the balloon shape back.
            ActionAssembler respawn;
            respawn.set("this.popped", false);
            respawn.set("this._y", respawn_y);
            respawn.set("this._x", [](ActionAssembler& code) {
                // Op::random_number gives 0 to 469 for 470, so x falls between 40 and 509. With a
                // body 34 wide to each side, the balloon stays within the stage.
                code.push(stage_width - 80).op(Op::random_number).push(40).op(Op::add);
            });
            respawn.goto_frame(0).op(Op::stop);
            timeline.action(respawn);
        }
        timeline.show_frame();
    }
    return timeline;
}

// A row of stars: frame n + 1 shows n of them.
Timeline star_row_timeline(std::uint16_t star) {
    Timeline timeline;
    timeline.action(stop_here()).show_frame();
    // Each star gets its own depth and is not removed, so the row grows: frame 5 shows four stars,
    // 34 apart.
    for (int count = 1; count <= stars_for_party; ++count)
        timeline.place(static_cast<std::uint16_t>(count), star, Placement::at(count * 34.0, 0))
            .show_frame();
    return timeline;
}

ActionAssembler game_script() {
    ActionAssembler code;
    code.set("points", 0);
    // Called with `this` as the balloon that was pressed.
    code.function("popBalloon", {}, [](ActionAssembler& f) {
        // The burst belongs to the same sprite and can be pressed too; the flag makes one pop
        // count once, until the last burst frame clears it.
        f.when([](ActionAssembler& a) { a.get("this.popped").op(Op::logical_not); },
               [](ActionAssembler& a) {
                   a.set("this.popped", true);
                   a.call_and_drop("this.gotoAndPlay", {value(2)});
                   a.call_and_drop("_root.addPoint");
               });
    });
    code.function("addPoint", {}, [](ActionAssembler& f) {
        f.set("_root.points", [](ActionAssembler& a) { a.get("_root.points").op(Op::increment); });
        // The reset comes before the row is updated, so a full score shows an empty row. From 3
        // points: 4, row frame 5, four stars. From 9: 10 is greater than 9, points go to 0, the
        // party plays and the row goes to frame 1.
        f.when(
            [](ActionAssembler& a) {
                a.get("_root.points").push(stars_for_party - 1).op(Op::greater);
            },
            [](ActionAssembler& a) {
                a.set("_root.points", 0);
                a.call_and_drop("_root.party.gotoAndPlay", {value(2)});
            });
        f.call_and_drop("_root.stars.gotoAndStop",
                        {[](ActionAssembler& a) { a.get("_root.points").op(Op::increment); }});
    });
    // This loop runs while the movie is built, so the script holds separate steps for each
    // balloon. popBalloon is assigned here and so has to be defined above.
    for (std::size_t index = 0; index < balloon_colours.size(); ++index) {
        std::string balloon = balloon_name(index);
        code.set(balloon + ".popped", false);
        code.set(balloon + ".speed", rise_speeds[index]);
        code.set(balloon + ".onPress", path("popBalloon"));
    }
    // Every frame each whole balloon rises; one that has left the top comes back at the bottom.
    code.set("onEnterFrame", [](ActionAssembler& c) {
        c.function("", {}, [](ActionAssembler& f) {
            for (std::size_t index = 0; index < balloon_colours.size(); ++index) {
                std::string balloon = "_root." + balloon_name(index);
                // A popped balloon is skipped, so its burst stays where it was pressed. Y falls as
                // a balloon rises; at 1.6 a frame the way from 470 to -70 takes about 338 frames.
                f.when([&](ActionAssembler& a) { a.get(balloon + ".popped").op(Op::logical_not); },
                       [&](ActionAssembler& a) {
                           a.set(balloon + "._y", [&](ActionAssembler& v) {
                               v.get(balloon + "._y").get(balloon + ".speed").op(Op::subtract);
                           });
                           a.when(
                               [&](ActionAssembler& v) {
                                   v.get(balloon + "._y").push(gone_above_y).op(Op::less);
                               },
                               [&](ActionAssembler& v) {
                                   v.set(balloon + "._y", respawn_y);
                                   v.set(balloon + "._x", [](ActionAssembler& x) {
                                       x.push(stage_width - 80)
                                           .op(Op::random_number)
                                           .push(40)
                                           .op(Op::add);
                                   });
                               });
                       });
            }
        });
    });
    return code;
}

} // namespace

Bytes balloon_park() {
    Movie movie({stage_width, stage_height, 24, 8, Color::rgb(0xBFE6FF)});
    std::uint16_t sky = movie.define_shape(
        art::sky(stage_width, stage_height, Color::rgb(0x7FD0FF), Color::rgb(0xF0FAFF)));
    std::uint16_t cloud_shape = movie.define_shape(art::cloud(120));
    // x starts at 125 and covers 750 pixels in 480 frames. The jump from 650 back to -100 comes
    // near frame 336, where the cloud, 60 to each side, is off the stage; the last frame leads
    // evenly into the first.
    std::uint16_t cloud = movie.define_sprite(animated(cloud_shape, 480, [](int frame, int count) {
        return Placement::at(-100 + (stage_width + 200) *
                                        std::fmod(0.3 + static_cast<double>(frame) / count, 1.0),
                             0);
    }));
    std::uint16_t meadow = movie.define_shape(art::meadow(stage_width, stage_height, 340));
    std::uint16_t confetti = movie.define_shape(art::confetti(40));
    std::uint16_t pop = movie.define_sound(pop_sound());
    std::vector<std::uint16_t> balloons;
    for (Color colour : balloon_colours)
        balloons.push_back(movie.define_sprite(
            balloon_timeline(movie.define_shape(art::balloon(colour)), confetti, pop)));

    std::uint16_t small_star =
        movie.define_shape(art::twinkle_star(13, Color::rgb(0xFFF7B0), art::sunshine));
    std::uint16_t stars = movie.define_sprite(star_row_timeline(small_star));

    std::uint16_t big_confetti = movie.define_shape(art::confetti(120));
    std::uint16_t cheer = movie.define_sound(cheer_sound());
    std::uint16_t party = movie.define_sprite(
        waiting_effect({big_confetti, 36,
                        [](int frame, int count) {
                            double t = static_cast<double>(frame) / (count - 1);
                            // The sine ends close to its peak, so the scale swells quickly from
                            // 0.3 and settles at about 1.7. The pose itself centres the burst at
                            // (275, 200), which is why the party sprite is placed at (0, 0).
                            double scale = 0.3 + 1.4 * std::sin(t * 1.6);
                            return Placement{Matrix::placed(stage_width / 2.0, stage_height / 2.0,
                                                            scale, scale, 120 * t),
                                             ColorTransform::faded(1 - t * t * t),
                                             {}};
                        },
                        cheer, std::nullopt}));

    Timeline& main = movie.timeline();
    // Depths set what covers what: meadow over cloud, balloons from 10 up over the meadow, the
    // stars and the party on top.
    main.place(1, sky).place(2, cloud, Placement::at(0, 70)).place(3, meadow);
    for (std::size_t index = 0; index < balloons.size(); ++index) {
        double x = 60 + static_cast<double>(index) * 86;
        // Scatters the start heights in a repeatable way: 180, 317, 194, 331, 208 and 345.
        double y = 180 + static_cast<double>((index * 137) % 260);
        main.place(static_cast<std::uint16_t>(10 + index), balloons[index],
                   Placement::named(balloon_name(index), x, y));
    }
    // The sprites that the script names are placed in the same frame, so they exist when it runs.
    main.place(30, stars, Placement::named("stars", 0, 26))
        .place(31, party, Placement::named("party", 0, 0))
        .action(game_script())
        .show_frame();
    return movie.bytes();
}

} // namespace lanmei::swf::movies
