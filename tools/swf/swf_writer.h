// Writes SWF movies: a header, definitions (shapes, sprites, sounds, buttons, video) and a
// timeline of frames that place, move and remove characters, run scripts and start sounds.
//
// Definitions go into the tag stream at the moment they are made, so a character is always
// defined before the first frame that uses it.
#pragma once

#include "action_assembler.h"
#include "byte_writer.h"
#include "records.h"
#include "shape.h"
#include "sound_synth.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lanmei::swf {

enum class TagCode : std::uint16_t {
    end = 0,
    show_frame = 1,
    set_background_color = 9,
    do_action = 12,
    define_sound = 14,
    start_sound = 15,
    place_object2 = 26,
    remove_object2 = 28,
    define_shape3 = 32,
    define_button2 = 34,
    define_sprite = 39,
    frame_label = 43,
    export_assets = 56,
    define_video_stream = 60,
    file_attributes = 69,
};

// What a PlaceObject2 sets; unset parts keep their current values when moving.
struct Placement {
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> color;
    std::string name;

    static Placement at(double x, double y) { return {Matrix::translation(x, y), {}, {}}; }
    static Placement named(std::string name, double x, double y) {
        return {Matrix::translation(x, y), {}, std::move(name)};
    }
};

// A character as frame 1 of a timeline shows it.
struct PlacedCharacter {
    std::uint16_t character = 0;
    Matrix matrix;
    std::optional<ColorTransform> color;
};
// Frame 1's display list, by depth (lowest drawn first).
using DisplayList = std::map<std::uint16_t, PlacedCharacter>;

// A sequence of frames: the main timeline or a sprite's own.
class Timeline {
  public:
    Timeline& place(std::uint16_t depth, std::uint16_t character, const Placement& placement = {});
    Timeline& move(std::uint16_t depth, const Placement& placement);
    Timeline& remove(std::uint16_t depth);
    Timeline& action(const ActionAssembler& code);
    Timeline& start_sound(std::uint16_t sound, std::uint16_t loops = 1);
    Timeline& label(const std::string& name);
    Timeline& show_frame();
    // Adds a tag of any kind; used by the movie for its definitions.
    Timeline& tag(TagCode code, const Bytes& body);

    std::uint16_t frame_count() const { return frames_; }
    // What the timeline shows before anything has played: the poster of a movie is drawn
    // from it.
    const DisplayList& first_frame() const { return first_frame_; }
    // The tags, closed with End.
    Bytes finish() const;

  private:
    Bytes tags_;
    std::uint16_t frames_ = 0;
    DisplayList first_frame_;
};

// One state image of a button: a character placed inside the button.
struct ButtonLayer {
    std::uint16_t character = 0;
    std::uint16_t depth = 1;
    Matrix matrix;
    bool up = true, over = true, down = true, hit = true;
};

struct Button {
    std::vector<ButtonLayer> layers;
    // Runs when the pointer is pressed on the button, in the timeline that holds the button.
    ActionAssembler on_press;
};

struct MovieHeader {
    int width = 550;
    int height = 400;
    double frames_per_second = 24;
    std::uint8_t version = 8;
    Color background = Color::rgb(0xFFFFFF);
};

class Movie {
  public:
    explicit Movie(const MovieHeader& header);

    std::uint16_t define_shape(const Shape& shape);
    std::uint16_t define_sprite(const Timeline& timeline);
    std::uint16_t define_sound(const Pcm& pcm);
    std::uint16_t define_button(const Button& button);
    // An embedded-video character that NetStream video is drawn into (codec 0: none of its own).
    std::uint16_t define_video(int width, int height);
    // Gives a character a name that scripts can use (Sound.attachSound, attachMovie).
    void export_as(std::uint16_t character, const std::string& name);

    Timeline& timeline() { return timeline_; }
    const Timeline& timeline() const { return timeline_; }
    const MovieHeader& header() const { return header_; }
    Bytes bytes() const;

    // The definitions kept for drawing frame 1: null for another kind of character.
    const Shape* shape(std::uint16_t character) const;
    const DisplayList* sprite_first_frame(std::uint16_t character) const;

  private:
    std::uint16_t next_id() { return next_character_++; }

    MovieHeader header_;
    Timeline timeline_;
    std::map<std::uint16_t, Shape> shapes_;
    std::map<std::uint16_t, DisplayList> sprites_;
    std::uint16_t next_character_ = 1;
};

// Appends one tag with its header, using the long form when the body needs it.
void append_tag(Bytes& out, TagCode code, const Bytes& body);

} // namespace lanmei::swf
