/*
 * Serialises a movie as a stream of tags, each prefixed with its code and length. Timeline appends
 * a tag as soon as a method is called, and until the first show_frame() it also mirrors placements
 * in a display list for frame 1. Movie numbers its definitions and writes them into its own
 * timeline, keeping copies of shapes and sprite first frames for lookup. A sprite's timeline must
 * be complete before define_sprite(), which copies its tags at that moment. Movie::bytes() puts
 * the file header in front of the finished stream and changes nothing, so it can be called again.
 */
#include "swf_writer.h"

#include <cmath>
#include <stdexcept>

namespace lanmei::swf {

namespace {

// Each flag announces an optional field of the tag. A new character with a matrix and a name gets
// 0x02 | 0x04 | 0x20 = 0x26.
constexpr std::uint8_t place_has_name = 0x20;
constexpr std::uint8_t place_has_color_transform = 0x08;
constexpr std::uint8_t place_has_matrix = 0x04;
constexpr std::uint8_t place_has_character = 0x02;
constexpr std::uint8_t place_move = 0x01;

// Button condition bit for "pressed while the pointer is over it"; children react best to
// the press itself rather than the release.
constexpr std::uint16_t button_condition_over_up_to_over_down = 0x0004;

Bytes place_object(std::uint8_t flags, std::uint16_t depth, std::uint16_t character,
                   const Placement& placement) {
    if (placement.matrix)
        flags |= place_has_matrix;
    if (placement.color)
        flags |= place_has_color_transform;
    if (!placement.name.empty())
        flags |= place_has_name;
    // The fields carry no markers of their own, so a reader relies on the flags and on this fixed
    // order: character, matrix, colour, name.
    ByteWriter out;
    out.u8(flags);
    out.u16(depth);
    if (flags & place_has_character)
        out.u16(character);
    if (placement.matrix)
        write_matrix(out, *placement.matrix);
    if (placement.color)
        write_color_transform_with_alpha(out, *placement.color);
    if (!placement.name.empty())
        out.string(placement.name);
    return out.take();
}

std::uint8_t sound_rate_code(SampleRate rate) {
    switch (rate) {
    case SampleRate::hz5512:
        return 0;
    case SampleRate::hz11025:
        return 1;
    case SampleRate::hz22050:
        return 2;
    case SampleRate::hz44100:
        return 3;
    }
    // Reached only if a number outside the enumerators was cast to SampleRate.
    throw std::invalid_argument("unsupported sample rate");
}

} // namespace

void append_tag(Bytes& out, TagCode code, const Bytes& body) {
    ByteWriter header;
    // The code fills the upper ten bits and the length the lower six. A background colour tag with
    // its 3-byte body becomes 9 * 64 + 3 = 0x0243.
    auto code_bits = static_cast<std::uint16_t>(static_cast<std::uint16_t>(code) << 6);
    if (body.size() < 0x3F) {
        header.u16(static_cast<std::uint16_t>(code_bits | body.size()));
    } else {
        // A length of 63 is the marker for a 32-bit length that follows, so a body of exactly 63
        // bytes needs the long form too.
        header.u16(static_cast<std::uint16_t>(code_bits | 0x3F));
        header.u32(static_cast<std::uint32_t>(body.size()));
    }
    out.insert(out.end(), header.data().begin(), header.data().end());
    out.insert(out.end(), body.begin(), body.end());
}

Timeline& Timeline::tag(TagCode code, const Bytes& body) {
    append_tag(tags_, code, body);
    return *this;
}

Timeline& Timeline::place(std::uint16_t depth, std::uint16_t character,
                          const Placement& placement) {
    // No frame shown yet means frame 1 is still being built. Placing at a depth already in the
    // list replaces its entry.
    if (frames_ == 0)
        first_frame_[depth] = {character, placement.matrix.value_or(Matrix{}), placement.color};
    return tag(TagCode::place_object2,
               place_object(place_has_character, depth, character, placement));
}

Timeline& Timeline::move(std::uint16_t depth, const Placement& placement) {
    // Only the parts that are set overwrite the recorded ones, matching what the tag does. A depth
    // with no entry still gets its tag.
    if (auto placed = first_frame_.find(depth); frames_ == 0 && placed != first_frame_.end()) {
        if (placement.matrix)
            placed->second.matrix = *placement.matrix;
        if (placement.color)
            placed->second.color = placement.color;
    }
    // The character argument 0 is never written, because place_has_character is not among the
    // flags.
    return tag(TagCode::place_object2, place_object(place_move, depth, 0, placement));
}

Timeline& Timeline::remove(std::uint16_t depth) {
    // Later removals leave the list alone, so it keeps describing frame 1.
    if (frames_ == 0)
        first_frame_.erase(depth);
    ByteWriter out;
    out.u16(depth);
    return tag(TagCode::remove_object2, out.data());
}

Timeline& Timeline::action(const ActionAssembler& code) {
    return tag(TagCode::do_action, code.finish());
}

Timeline& Timeline::start_sound(std::uint16_t sound, std::uint16_t loops) {
    ByteWriter out;
    out.u16(sound);
    // Both 0 and 1 are written without a count, and the sound plays once.
    if (loops > 1) {
        out.u8(0x04); // has a loop count
        out.u16(loops);
    } else {
        out.u8(0);
    }
    return tag(TagCode::start_sound, out.data());
}

Timeline& Timeline::label(const std::string& name) {
    ByteWriter out;
    out.string(name);
    return tag(TagCode::frame_label, out.data());
}

Timeline& Timeline::show_frame() {
    // The file stores the count in 16 bits. Wrapping to 0 would also make later placements count
    // as frame 1 again.
    if (frames_ == 0xFFFF)
        throw std::length_error("too many frames");
    ++frames_;
    return tag(TagCode::show_frame, {});
}

Bytes Timeline::finish() const {
    // Works on a copy, so the End tag never lands in the middle of a timeline that goes on
    // growing.
    Bytes out = tags_;
    append_tag(out, TagCode::end, {});
    return out;
}

Movie::Movie(const MovieHeader& header) : header_(header) {
    // The attributes have to be the first tag in the file, which holds because the constructor
    // writes them before any caller can reach the timeline.
    if (header.version >= 8) {
        ByteWriter attributes;
        attributes.u32(0); // AVM1, no metadata, local files only
        timeline_.tag(TagCode::file_attributes, attributes.data());
    }
    ByteWriter background;
    write_rgb(background, header.background);
    timeline_.tag(TagCode::set_background_color, background.data());
}

std::uint16_t Movie::define_shape(const Shape& shape) {
    std::uint16_t id = next_id();
    timeline_.tag(TagCode::define_shape3, shape.define_shape3(id));
    shapes_.emplace(id, shape);
    return id;
}

std::uint16_t Movie::define_sprite(const Timeline& sprite) {
    std::uint16_t id = next_id();
    ByteWriter out;
    out.u16(id);
    // Counts show_frame() calls, so tags added after the last one belong to no counted frame.
    out.u16(sprite.frame_count());
    out.bytes(sprite.finish());
    timeline_.tag(TagCode::define_sprite, out.data());
    sprites_.emplace(id, sprite.first_frame());
    return id;
}

// The pointer stays valid while more shapes are defined, since map nodes do not move, but not
// beyond the movie's life.
const Shape* Movie::shape(std::uint16_t character) const {
    auto found = shapes_.find(character);
    return found == shapes_.end() ? nullptr : &found->second;
}

const DisplayList* Movie::sprite_first_frame(std::uint16_t character) const {
    auto found = sprites_.find(character);
    return found == sprites_.end() ? nullptr : &found->second;
}

// At 22050 Hz the format byte is 48 + 8 + 2 = 0x3A.
std::uint16_t Movie::define_sound(const Pcm& pcm) {
    std::uint16_t id = next_id();
    ByteWriter out;
    out.u16(id);
    // Format 3 (uncompressed, little-endian), the rate code, 16-bit samples, mono.
    out.u8(static_cast<std::uint8_t>((3 << 4) | (sound_rate_code(pcm.rate) << 2) | (1 << 1)));
    out.u32(static_cast<std::uint32_t>(pcm.samples.size()));
    for (std::int16_t sample : pcm.samples)
        out.i16(sample);
    timeline_.tag(TagCode::define_sound, out.data());
    return id;
}

std::uint16_t Movie::define_button(const Button& button) {
    std::uint16_t id = next_id();
    ByteWriter out;
    out.u16(id);
    out.u8(0); // a push button, not a menu
    // The offset is known only once the layers are written, so its place is remembered and filled
    // with 0 for now.
    std::size_t action_offset_position = out.size();
    out.u16(0);
    for (const ButtonLayer& layer : button.layers) {
        // A layer needs at least one state, because a zero byte here ends the list.
        out.u8(static_cast<std::uint8_t>((layer.hit ? 8 : 0) | (layer.down ? 4 : 0) |
                                         (layer.over ? 2 : 0) | (layer.up ? 1 : 0)));
        out.u16(layer.character);
        out.u16(layer.depth);
        write_matrix(out, layer.matrix);
        write_color_transform_with_alpha(out, {});
    }
    out.u8(0); // end of the layers
    // The distance is counted from the offset field itself to the condition below. With no layers
    // the field sits at byte 3 and the condition at byte 6, giving 3.
    out.patch_u16(action_offset_position,
                  static_cast<std::uint16_t>(out.size() - action_offset_position));
    out.u16(0); // the only (so the last) condition
    out.u16(button_condition_over_up_to_over_down);
    out.bytes(button.on_press.finish());
    timeline_.tag(TagCode::define_button2, out.data());
    return id;
}

std::uint16_t Movie::define_video(int width, int height) {
    std::uint16_t id = next_id();
    ByteWriter out;
    out.u16(id);
    out.u16(0); // no embedded frames
    out.u16(static_cast<std::uint16_t>(width));
    out.u16(static_cast<std::uint16_t>(height));
    out.u8(1); // smoothing on, so scaled video looks soft rather than blocky
    out.u8(0);
    timeline_.tag(TagCode::define_video_stream, out.data());
    return id;
}

void Movie::export_as(std::uint16_t character, const std::string& name) {
    ByteWriter out;
    // One name per tag, so the count is fixed.
    out.u16(1);
    out.u16(character);
    out.string(name);
    timeline_.tag(TagCode::export_assets, out.data());
}

// At 24 frames per second the rate field holds 24 * 256 = 6144.
Bytes Movie::bytes() const {
    ByteWriter out;
    out.u8('F');
    out.u8('W');
    out.u8('S');
    out.u8(header_.version);
    std::size_t length_position = out.size();
    out.u32(0);
    write_rect(out,
               Rect{0, 0, static_cast<double>(header_.width), static_cast<double>(header_.height)});
    // The frame rate is 8.8 fixed point.
    out.u16(static_cast<std::uint16_t>(std::lround(header_.frames_per_second * 256)));
    out.u16(timeline_.frame_count());
    out.bytes(timeline_.finish());
    // The length covers the whole file, header included, so it can be filled in only after
    // everything else.
    out.patch_u32(length_position, static_cast<std::uint32_t>(out.size()));
    return out.take();
}

} // namespace lanmei::swf
