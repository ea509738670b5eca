// The FLV player movie. The page that embeds it passes its settings as FlashVars, which AVM1
// turns into variables of the main timeline:
//   vcastr_file  the video's address (the player has already percent-decoded it); a relative
//                address resolves against this movie's folder
//   IsAutoPlay   "0" or "false" starts paused (a press starts it); anything else plays
//   IsContinue   "1" or "true" starts the video again when it ends
//   BarPosition  "1" or "bottom" puts the picture above the player bar; anything else lets the
//                bar stand over the bottom of the picture
//   BufferTime   seconds of video to buffer before playing
// The player bar: play or pause, stop (back to the start, paused), and the position, which a
// press on it moves to. A press on the picture pauses or goes on.
#include "movie_art.h"
#include "movies.h"
#include "swf_writer.h"

#include <array>

namespace lanmei::swf::movies {

namespace {

constexpr int stage_width = 480;
constexpr int stage_height = 360;
constexpr int bar_height = 30;
constexpr int bar_top = stage_height - bar_height;
constexpr int button_size = 24;
constexpr int toggle_left = 6;
constexpr int stop_left = 36;
constexpr int track_left = 70;
constexpr int track_width = stage_width - track_left - 10;
constexpr int track_height = 8;

// Pushes whether the FlashVars variable holds one of two spellings of a switch.
Emit flag_is(std::string variable, std::string spelling, std::string other_spelling) {
    return [=](ActionAssembler& code) {
        code.get(variable).push(spelling).op(Op::equals);
        code.get(variable).push(other_spelling).op(Op::equals);
        // a || b without short-circuit: both are plain comparisons.
        code.op(Op::add).push(0).op(Op::greater);
    };
}

ActionAssembler player_script() {
    ActionAssembler code;
    code.set("nc", [](ActionAssembler& c) { c.construct("NetConnection"); });
    code.call_and_drop("nc.connect", {value(Null{})});
    code.set("ns", [](ActionAssembler& c) { c.construct("NetStream", {path("nc")}); });
    code.when(
        [](ActionAssembler& c) {
            c.get("BufferTime").push(Undefined{}).op(Op::equals).op(Op::logical_not);
        },
        [](ActionAssembler& c) {
            c.call_and_drop("ns.setBufferTime",
                            {[](ActionAssembler& a) { a.get("BufferTime").op(Op::to_number); }});
        });
    code.call_and_drop("video.attachVideo", {path("ns")});

    code.set("duration", 0);
    code.set("ns.onMetaData", [](ActionAssembler& c) {
        c.function("", {"info"}, [](ActionAssembler& f) {
            f.set("_root.duration",
                  [](ActionAssembler& a) { a.get("info.duration").op(Op::to_number); });
        });
    });
    code.set("ns.onStatus", [](ActionAssembler& c) {
        c.function("", {"info"}, [](ActionAssembler& f) {
            f.when(
                [](ActionAssembler& a) {
                    a.get("info.code").push("NetStream.Play.Stop").op(Op::equals);
                    flag_is("_root.IsContinue", "1", "true")(a);
                    a.op(Op::add).push(1).op(Op::greater);
                },
                [](ActionAssembler& a) {
                    a.call_and_drop("_root.ns.play", {path("_root.vcastr_file")});
                });
        });
    });
    // The pause sign over the picture and the bar's play or pause mark follow `paused`.
    code.set("showPaused", [](ActionAssembler& c) {
        c.function("", {}, [](ActionAssembler& f) {
            f.call_and_drop("_root.ns.pause", {path("_root.paused")});
            f.set("_root.paused_sign._visible", [](ActionAssembler& a) { a.get("_root.paused"); });
            f.set("_root.toggle_button.play_mark._visible",
                  [](ActionAssembler& a) { a.get("_root.paused"); });
            f.set("_root.toggle_button.pause_mark._visible",
                  [](ActionAssembler& a) { a.get("_root.paused").op(Op::logical_not); });
        });
    });
    code.set("togglePause", [](ActionAssembler& c) {
        c.function("", {}, [](ActionAssembler& f) {
            f.set("_root.paused",
                  [](ActionAssembler& a) { a.get("_root.paused").op(Op::logical_not); });
            f.call_and_drop("_root.showPaused");
        });
    });
    code.set("stopVideo", [](ActionAssembler& c) {
        c.function("", {}, [](ActionAssembler& f) {
            f.set("_root.paused", true);
            f.call_and_drop("_root.showPaused");
            f.call_and_drop("_root.ns.seek", {value(0)});
        });
    });
    // A press on the position bar moves the video to that share of its length.
    code.set("seekToPress", [](ActionAssembler& c) {
        c.function("", {}, [](ActionAssembler& f) {
            f.when([](ActionAssembler& a) { a.get("_root.duration").push(0).op(Op::greater); },
                   [](ActionAssembler& a) {
                       a.call_and_drop("_root.ns.seek", {[](ActionAssembler& v) {
                                           v.get("_root.track._xmouse")
                                               .push(track_width)
                                               .op(Op::divide)
                                               .get("_root.duration")
                                               .op(Op::multiply);
                                       }});
                   });
        });
    });
    code.set("onEnterFrame", [](ActionAssembler& c) {
        c.function("", {}, [](ActionAssembler& f) {
            f.when([](ActionAssembler& a) { a.get("_root.duration").push(0).op(Op::greater); },
                   [](ActionAssembler& a) {
                       a.set("_root.track.fill._xscale", [](ActionAssembler& v) {
                           v.get("_root.ns.time")
                               .get("_root.duration")
                               .op(Op::divide)
                               .push(100)
                               .op(Op::multiply);
                       });
                   });
        });
    });

    code.set("click_area.onPress", path("togglePause"));
    code.set("toggle_button.onPress", path("togglePause"));
    code.set("stop_button.onPress", path("stopVideo"));
    code.set("track.onPress", path("seekToPress"));
    // Below the picture: the picture shrinks, keeping its shape, to the room above the bar.
    code.when(flag_is("BarPosition", "1", "bottom"), [](ActionAssembler& c) {
        const double scale = 100.0 * bar_top / stage_height;
        c.set("video._xscale", scale);
        c.set("video._yscale", scale);
        c.set("video._x", (stage_width - stage_width * scale / 100) / 2);
    });
    code.set("track.fill._xscale", 0);
    code.set("paused", false);
    code.call_and_drop("ns.play", {path("vcastr_file")});
    code.call_and_drop("showPaused");
    code.when(flag_is("IsAutoPlay", "0", "false"),
              [](ActionAssembler& c) { c.call_and_drop("togglePause"); });
    code.op(Op::stop);
    return code;
}

} // namespace

// A sprite of one frame that holds these characters, each at its place.
std::uint16_t sprite_of(Movie& movie,
                        std::initializer_list<std::pair<std::uint16_t, Placement>> parts) {
    Timeline timeline;
    std::uint16_t depth = 1;
    for (const auto& [character, placement] : parts)
        timeline.place(depth++, character, placement);
    timeline.show_frame();
    return movie.define_sprite(timeline);
}

// A clear square that takes presses, so that a button answers anywhere on it.
std::uint16_t press_area(Movie& movie, double width, double height) {
    Shape area;
    area.fill(Fill::solid(Color::rgb(0x000000, 0))).rectangle(0, 0, width, height);
    return movie.define_shape(area);
}

Bytes flv_player() {
    Movie movie({stage_width, stage_height, 24, 8, Color::rgb(0x000000)});
    std::uint16_t video = movie.define_video(stage_width, stage_height);

    // The picture is one clear sprite that takes the press: a press on it pauses or goes on.
    std::uint16_t click_area =
        sprite_of(movie, {{press_area(movie, stage_width, bar_top), Placement::at(0, 0)}});

    Shape sign;
    sign.fill(Fill::solid(Color::rgb(0x000000, 110))).circle({0, 0}, 40);
    sign.fill(Fill::solid(Color::rgb(0xFFFFFF, 220)))
        .polygon(std::array<Point, 3>{{{-13, -20}, {22, 0}, {-13, 20}}});
    std::uint16_t paused_sign = sprite_of(movie, {{movie.define_shape(sign), Placement::at(0, 0)}});

    // The bar: its ground, play or pause, stop, and the position.
    const Color mark = Color::rgb(0xFFFFFF, 230);
    Shape ground;
    ground.fill(Fill::solid(Color::rgb(0x000000, 160))).rectangle(0, 0, stage_width, bar_height);
    Shape play_shape;
    play_shape.fill(Fill::solid(mark)).polygon(std::array<Point, 3>{{{7, 4}, {20, 12}, {7, 20}}});
    Shape pause_shape;
    pause_shape.fill(Fill::solid(mark)).rectangle(6, 5, 4, 14).rectangle(14, 5, 4, 14);
    Shape stop_shape;
    stop_shape.fill(Fill::solid(mark)).rectangle(6, 6, 12, 12);
    std::uint16_t press = press_area(movie, button_size, button_size);
    std::uint16_t toggle_button = sprite_of(
        movie, {{press, Placement::at(0, 0)},
                {sprite_of(movie, {{movie.define_shape(play_shape), Placement::at(0, 0)}}),
                 Placement::named("play_mark", 0, 0)},
                {sprite_of(movie, {{movie.define_shape(pause_shape), Placement::at(0, 0)}}),
                 Placement::named("pause_mark", 0, 0)}});
    std::uint16_t stop_button =
        sprite_of(movie, {{press, Placement::at(0, 0)},
                          {movie.define_shape(stop_shape), Placement::at(0, 0)}});

    // A clear strip taller than the track takes the presses; the track itself is thin.
    Shape track_ground;
    track_ground.fill(Fill::solid(Color::rgb(0x000000, 0)))
        .rectangle(0, -8, track_width, track_height + 16);
    track_ground.fill(Fill::solid(Color::rgb(0xFFFFFF, 70)))
        .rounded_rectangle(0, 0, track_width, track_height, track_height / 2.0);
    Shape done;
    done.fill(Fill::linear({0, 0}, {track_width, 0},
                           {{0, art::blueberry_light}, {1, art::blueberry}}))
        .rectangle(0, 0, track_width, track_height);
    std::uint16_t track =
        sprite_of(movie, {{movie.define_shape(track_ground), Placement::at(0, 0)},
                          {sprite_of(movie, {{movie.define_shape(done), Placement::at(0, 0)}}),
                           Placement::named("fill", 0, 0)}});

    const double button_top = bar_top + (bar_height - button_size) / 2.0;
    Placement hidden_sign = Placement::named("paused_sign", stage_width / 2.0, bar_top / 2.0);
    movie.timeline()
        .place(1, video, Placement::named("video", 0, 0))
        .place(2, click_area, Placement::named("click_area", 0, 0))
        .place(3, movie.define_shape(ground), Placement::at(0, bar_top))
        .place(4, toggle_button, Placement::named("toggle_button", toggle_left, button_top))
        .place(5, stop_button, Placement::named("stop_button", stop_left, button_top))
        .place(6, track,
               Placement::named("track", track_left, bar_top + (bar_height - track_height) / 2.0))
        .place(7, paused_sign, hidden_sign)
        .action(player_script())
        .show_frame();
    return movie.bytes();
}

} // namespace lanmei::swf::movies
