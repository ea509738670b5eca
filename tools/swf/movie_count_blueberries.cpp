// The counting game: one to six blueberries lie on a plate, and three big buttons below show
// three numbers in a row, one of them right. Pressing the right one brings a happy tune and
// confetti, then a new round; a wrong one gives a soft "try again" sound.
#include "animation.h"
#include "movie_art.h"
#include "movies.h"

#include <array>
#include <cmath>
#include <string>

namespace lanmei::swf::movies {

namespace {

// Everything is built once in C++: count_blueberries defines shapes, sounds and sprites, places
// them by instance name on one main-timeline frame, and attaches the bytecode from game_script. In
// the player, newRound draws a count, shows that many berries and hands each choice sprite its
// answer. A press passes that answer to choose, which plays the party or the tryAgain sprite, and
// the party's closing action calls newRound again. The shared state sits in _root (count, first,
// busy), and the instance names used when placing must match the paths in the script.
constexpr int stage_width = 550;
constexpr int stage_height = 400;
// Raising this needs more entries in berry_spots. Berries take depths 11 to 16, so a tenth would
// land on depth 20, where the first choice sits, and answers run up to most_berries + 2, which
// must stay a single digit.
constexpr int most_berries = 6;
constexpr int choice_count = 3;
constexpr double button_radius = 52;

// Berry 1 uses the first spot, and berries 1 to count are shown, so the top row fills before the
// bottom: a count of 4 gives the full top row and the lower left spot.
const std::array<Point, most_berries> berry_spots{
    {{185, 118}, {275, 112}, {365, 118}, {185, 190}, {275, 196}, {365, 190}}};
const std::array<Color, choice_count> button_colours{Color::rgb(0xFF6F91), Color::rgb(0xFFA62B),
                                                     Color::rgb(0x4CC38A)};

std::string berry_name(int index) {
    return "berry" + std::to_string(index);
}

std::string choice_name(int index) {
    return "choice" + std::to_string(index);
}

Shape plate() {
    Shape shape;
    // The shadow goes in first so that the plate, slightly up and left of it, paints over all but
    // its edge.
    shape.fill(Fill::solid(Color::rgb(0x000000, 30))).ellipse({279, 162}, 205, 98);
    shape
        .fill(Fill::radial({275, 150}, 210, 100,
                           {{0, Color::rgb(0xFFF4DC)},
                            {0.8, Color::rgb(0xF5D9A8)},
                            {1, Color::rgb(0xD9A86C)}}),
              Stroke{4, Color::rgb(0xB9844A)})
        .ellipse({275, 155}, 200, 95);
    return shape;
}

Shape button_face(Color colour) {
    Shape shape;
    shape.fill(Fill::solid(Color::rgb(0x000000, 40))).circle({3, 5}, button_radius);
    // The lighter centre is clamped because a channel is one byte: red 255 + 60 = 315 would wrap
    // to 59 and leave a dark spot.
    shape
        .fill(Fill::radial(
                  {-15, -20}, button_radius * 1.6, button_radius * 1.6,
                  {{0, Color{static_cast<std::uint8_t>(std::min(255, colour.red + 60)),
                             static_cast<std::uint8_t>(std::min(255, colour.green + 60)),
                             static_cast<std::uint8_t>(std::min(255, colour.blue + 60)), 255}},
                   {0.6, colour},
                   {1, colour}}),
              Stroke{4, Color::rgb(0xFFFFFF)})
        .circle({0, 0}, button_radius);
    return shape;
}

Pcm happy_sound() {
    auto note = [](int semitones, double seconds) {
        return Note{semitone_frequency(semitones), seconds};
    };
    return Synth(SampleRate::hz22050)
        .melody({note(12, 0.12), note(16, 0.12), note(19, 0.12), note(24, 0.2), note(0, 0.05),
                 note(19, 0.12), note(24, 0.5)},
                0.45, Timbre::music_box)
        .take();
}

Pcm try_again_sound() {
    auto note = [](int semitones, double seconds) {
        return Note{semitone_frequency(semitones), seconds};
    };
    return Synth(SampleRate::hz22050)
        .melody({note(7, 0.18), note(4, 0.3)}, 0.35, Timbre::sine)
        .take();
}

// A digit sprite: frame n + 1 shows the digit n.
Timeline digits_timeline(Movie& movie) {
    Timeline timeline;
    for (int digit = 0; digit <= 9; ++digit) {
        // The display list carries over from frame to frame, so the previous digit must leave
        // depth 1 before the next one takes it.
        if (digit > 0)
            timeline.remove(1);
        timeline.place(1, movie.define_shape(art::digit(digit)));
        // Without a stop on the first frame the sprite would run through all the digits by itself;
        // it now rests until newRound sends it to a frame.
        if (digit == 0)
            timeline.action(stop_here());
        timeline.show_frame();
    }
    return timeline;
}

// One answer button: the coloured face, the digit on it and, on top, an invisible button that
// takes the press and glows or darkens under the pointer. Its action runs in this sprite, where
// `answer` holds the number it shows.
Timeline choice_timeline(Movie& movie, Color colour, std::uint16_t digits) {
    Shape hit_area;
    hit_area.fill(Fill::solid(Color::rgb(0xFFFFFF))).circle({0, 0}, button_radius);
    Shape glow;
    glow.fill(Fill::solid(Color::rgb(0xFFFFFF, 60))).circle({0, 0}, button_radius);
    Shape shade;
    shade.fill(Fill::solid(Color::rgb(0x000000, 50))).circle({0, 0}, button_radius);
    Button press;
    // No layer is shown in the resting state, so the face and digit below stay plain. The glow
    // appears under the pointer, the shade while pressed, and the opaque white circle serves only
    // as the area that reacts.
    press.layers.push_back({movie.define_shape(glow), 1, {}, false, true, false, false});
    press.layers.push_back({movie.define_shape(shade), 2, {}, false, false, true, false});
    press.layers.push_back({movie.define_shape(hit_area), 3, {}, false, false, false, true});
    press.on_press.call_and_drop("_root.choose", {path("answer")});

    Timeline timeline;
    timeline.place(1, movie.define_shape(button_face(colour)))
        .place(2, digits, Placement::named("digit", 0, 0))
        .place(3, movie.define_button(press))
        .show_frame();
    return timeline;
}

ActionAssembler game_script() {
    ActionAssembler code;
    code.function("newRound", {}, [](ActionAssembler& f) {
        // The random number is 0 to 5, so the increment makes the count 1 to 6 and the plate is
        // never empty.
        f.set("_root.count", [](ActionAssembler& a) {
            a.push(most_berries).op(Op::random_number).op(Op::increment);
        });
        for (int index = 1; index <= most_berries; ++index) {
            // Visible means not (count < index): with a count of 4, berry 4 stays and berry 5 is
            // hidden.
            f.set("_root." + berry_name(index) + "._visible", [index](ActionAssembler& a) {
                a.get("_root.count").push(index).op(Op::less).op(Op::logical_not);
            });
        }
        // The three numbers run first, first + 1, first + 2 with the right one among them.
        f.set("_root.first", [](ActionAssembler& a) {
            // Subtracting 0, 1 or 2 decides which button is right: count 5 minus 2 gives 3, 4, 5,
            // with the answer on the last.
            a.get("_root.count").push(choice_count).op(Op::random_number).op(Op::subtract);
        });
        // Keeps zero and negative numbers off the buttons. Count 1 minus 2 gives -1, which becomes
        // 1, so the row is 1, 2, 3 and still holds the count.
        f.when([](ActionAssembler& a) { a.get("_root.first").push(1).op(Op::less); },
               [](ActionAssembler& a) { a.set("_root.first", 1); });
        for (int index = 0; index < choice_count; ++index) {
            std::string choice = "_root." + choice_name(index);
            f.set(choice + ".answer",
                  [index](ActionAssembler& a) { a.get("_root.first").push(index).op(Op::add); });
            f.call_and_drop(choice + ".digit.gotoAndStop", {[choice](ActionAssembler& a) {
                                a.get(choice + ".answer").op(Op::increment);
                            }});
        }
        // Unlocks the buttons that a right answer locked.
        f.set("_root.busy", false);
    });
    code.function("choose", {"picked"}, [](ActionAssembler& f) {
        auto done = f.new_label();
        // While the confetti plays, further presses are ignored, so one right answer cannot start
        // the party twice.
        f.get("_root.busy").jump_if(done);
        f.when([](ActionAssembler& a) { a.get("picked").get("_root.count").op(Op::equals); },
               [done](ActionAssembler& a) {
                   // The jump stands in for an else branch: without it a right answer would also
                   // play the "try again" sound. A wrong answer leaves busy alone, so the child
                   // can press again at once.
                   a.set("_root.busy", true);
                   a.call_and_drop("_root.party.gotoAndPlay", {value(2)});
                   a.jump(done);
               });
        f.call_and_drop("_root.tryAgain.gotoAndPlay", {value(2)});
        f.bind(done);
    });
    // Starts the first round, after both functions have been defined.
    code.call_and_drop("newRound");
    return code;
}

} // namespace

Bytes count_blueberries() {
    Movie movie({stage_width, stage_height, 24, 8, Color::rgb(0xFFF4E0)});
    std::uint16_t backdrop = movie.define_shape(
        art::sky(stage_width, stage_height, Color::rgb(0xFFF6D8), Color::rgb(0xFFD9C2)));
    std::uint16_t plate_shape = movie.define_shape(plate());
    // Scripts reach only sprites by name (a named shape is not an object of its own), so each
    // berry that comes and goes is a one-frame sprite.
    Timeline berry_timeline;
    berry_timeline.place(1, movie.define_shape(art::blueberry_fruit(32))).show_frame();
    std::uint16_t berry = movie.define_sprite(berry_timeline);
    // One definition serves all three choices; each placed instance keeps its own current frame.
    std::uint16_t digits = movie.define_sprite(digits_timeline(movie));

    std::uint16_t confetti = movie.define_shape(art::confetti(110));
    std::uint16_t happy = movie.define_sound(happy_sound());
    ActionAssembler next_round;
    // This runs inside the party sprite, hence the _root path. It also clears busy, without which
    // the game would stay locked after the first right answer.
    next_round.call_and_drop("_root.newRound");
    std::uint16_t party = movie.define_sprite(
        waiting_effect({confetti, 40,
                        [](int frame, int count) {
                            // Dividing by count - 1 lets the last of 40 frames reach 39 / 39 = 1,
                            // where the confetti has faded out completely; a count of 1 would
                            // divide by zero.
                            double t = static_cast<double>(frame) / (count - 1);
                            double scale = 0.3 + 1.5 * std::sin(t * 1.5);
                            return Placement{Matrix::placed(275, 155, scale, scale, 150 * t),
                                             ColorTransform::faded(1 - t * t),
                                             {}};
                        },
                        happy, next_round}));

    // The effect takes a shape to place, but here only the sound matters, so it gets a fully
    // transparent one.
    Shape nothing;
    nothing.fill(Fill::solid(Color::rgb(0xFFFFFF, 0))).rectangle(0, 0, 1, 1);
    std::uint16_t try_again = movie.define_sprite(
        waiting_effect({movie.define_shape(nothing), 12, [](int, int) { return Placement{}; },
                        movie.define_sound(try_again_sound()), std::nullopt}));

    Timeline& main = movie.timeline();
    main.place(1, backdrop).place(2, plate_shape);
    for (int index = 1; index <= most_berries; ++index) {
        const Point& spot = berry_spots[static_cast<std::size_t>(index - 1)];
        main.place(static_cast<std::uint16_t>(10 + index), berry,
                   Placement::named(berry_name(index), spot.x, spot.y));
    }
    for (int index = 0; index < choice_count; ++index) {
        std::uint16_t choice = movie.define_sprite(
            choice_timeline(movie, button_colours[static_cast<std::size_t>(index)], digits));
        // The centres fall at 125, 275 and 425, symmetric about the middle of the 550 wide stage.
        main.place(static_cast<std::uint16_t>(20 + index), choice,
                   Placement::named(choice_name(index), 125 + index * 150.0, 322));
    }
    // The party's depth puts the confetti over berries and buttons. The script shares the frame
    // with the named instances it addresses, and since the movie has a single frame it runs once.
    main.place(30, party, Placement::named("party", 0, 0))
        .place(31, try_again, Placement::named("tryAgain", 0, 0))
        .action(game_script())
        .show_frame();
    return movie.bytes();
}

} // namespace lanmei::swf::movies
