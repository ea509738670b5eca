// The FLV player movie. The page that embeds it passes its settings as FlashVars, which AVM1
// turns into variables of the main timeline:
//   vcastr_file  the video's address (the player has already percent-decoded it); a relative
//                address resolves against this movie's folder
//   IsAutoPlay   "0" or "false" starts paused (a press starts it); anything else plays
//   IsContinue   "1" or "true" starts the video again when it ends
//   BarPosition  "1" puts the progress bar at the top; anything else at the bottom
//   BufferTime   seconds of video to buffer before playing
// A click anywhere pauses or goes on.
#include "movie_art.h"
#include "movies.h"
#include "swf_writer.h"

#include <array>

namespace lanmei::swf::movies {

namespace {

constexpr int stage_width = 480;
constexpr int stage_height = 360;
constexpr double bar_height = 4;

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
    code.set("togglePause", [](ActionAssembler& c) {
        c.function("", {}, [](ActionAssembler& f) {
            f.set("_root.paused",
                  [](ActionAssembler& a) { a.get("_root.paused").op(Op::logical_not); });
            f.call_and_drop("_root.ns.pause", {path("_root.paused")});
            f.set("_root.paused_sign._visible", [](ActionAssembler& a) { a.get("_root.paused"); });
        });
    });
    code.set("onEnterFrame", [](ActionAssembler& c) {
        c.function("", {}, [](ActionAssembler& f) {
            f.when([](ActionAssembler& a) { a.get("_root.duration").push(0).op(Op::greater); },
                   [](ActionAssembler& a) {
                       a.set("_root.progress.fill._xscale", [](ActionAssembler& v) {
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
    code.when(flag_is("BarPosition", "1", "top"),
              [](ActionAssembler& c) { c.set("progress._y", 0); });
    code.set("progress.fill._xscale", 0);
    code.set("paused", false);
    code.set("paused_sign._visible", false);
    code.call_and_drop("ns.play", {path("vcastr_file")});
    code.when(flag_is("IsAutoPlay", "0", "false"),
              [](ActionAssembler& c) { c.call_and_drop("togglePause"); });
    code.op(Op::stop);
    return code;
}

} // namespace

Bytes flv_player() {
    Movie movie({stage_width, stage_height, 24, 8, Color::rgb(0x000000)});
    std::uint16_t video = movie.define_video(stage_width, stage_height);

    // The whole stage is one clear sprite that takes the press: a press anywhere pauses or
    // goes on.
    Shape stage_area;
    stage_area.fill(Fill::solid(Color::rgb(0x000000, 0)))
        .rectangle(0, 0, stage_width, stage_height);
    Timeline click_area_timeline;
    click_area_timeline.place(1, movie.define_shape(stage_area)).show_frame();
    std::uint16_t click_area = movie.define_sprite(click_area_timeline);

    Shape sign;
    sign.fill(Fill::solid(Color::rgb(0x000000, 110))).circle({0, 0}, 40);
    sign.fill(Fill::solid(Color::rgb(0xFFFFFF, 220)))
        .polygon(std::array<Point, 3>{{{-13, -20}, {22, 0}, {-13, 20}}});
    std::uint16_t sign_shape = movie.define_shape(sign);

    Shape track;
    track.fill(Fill::solid(Color::rgb(0x000000, 120))).rectangle(0, 0, stage_width, bar_height);
    Shape done;
    done.fill(Fill::linear({0, 0}, {stage_width, 0},
                           {{0, art::blueberry_light}, {1, art::blueberry}}))
        .rectangle(0, 0, stage_width, bar_height);
    Timeline fill_timeline;
    fill_timeline.place(1, movie.define_shape(done)).show_frame();
    std::uint16_t fill = movie.define_sprite(fill_timeline);
    Timeline bar_timeline;
    bar_timeline.place(1, movie.define_shape(track))
        .place(2, fill, Placement::named("fill", 0, 0))
        .show_frame();
    std::uint16_t bar = movie.define_sprite(bar_timeline);

    Timeline sign_timeline;
    sign_timeline.place(1, sign_shape).show_frame();
    std::uint16_t paused_sign = movie.define_sprite(sign_timeline);

    Placement hidden_sign = Placement::named("paused_sign", stage_width / 2.0, stage_height / 2.0);
    movie.timeline()
        .place(1, video, Placement::named("video", 0, 0))
        .place(2, click_area, Placement::named("click_area", 0, 0))
        .place(3, bar, Placement::named("progress", 0, stage_height - bar_height))
        .place(4, paused_sign, hidden_sign)
        .action(player_script())
        .show_frame();
    return movie.bytes();
}

} // namespace lanmei::swf::movies
