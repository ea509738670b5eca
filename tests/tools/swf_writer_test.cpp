// Reads back what the SWF writer produces with a small reader of its own: the header, the tag
// stream, and the bit-packed records inside (rectangles, matrices, shape edges, actions).
#include "action_assembler.h"
#include "animation.h"
#include "movies.h"
#include "shape.h"
#include "sound_synth.h"
#include "swf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace lanmei::swf;

// A cursor made of a byte position and a bit within that byte, reading the highest bit first as
// SWF packs its records. It keeps a reference, so the bytes must outlive the reader. Reading past
// the end throws, which turns a truncated record into a test failure.
class BitReader {
  public:
    BitReader(const Bytes& bytes, std::size_t position) : bytes_(bytes), position_(position) {}

    std::uint32_t unsigned_bits(int count) {
        std::uint32_t value = 0;
        for (int index = 0; index < count; ++index) {
            if (position_ >= bytes_.size())
                throw std::out_of_range("read past the end");
            // Each bit is appended at the low end. In the byte 0x78, which is 01111000, the first
            // five bits give 01111, or 15.
            value = (value << 1) | ((bytes_[position_] >> (7 - bit_)) & 1u);
            if (++bit_ == 8) {
                bit_ = 0;
                ++position_;
            }
        }
        return value;
    }
    // Reads a two's complement field by copying its top bit into the bits above it: five bits
    // 11110 are 30 unsigned and become -2. A count of 0 reads nothing and gives 0. The count must
    // stay below 32 for the shift; the widths used here come from fields that hold at most 31.
    std::int32_t signed_bits(int count) {
        std::uint32_t value = unsigned_bits(count);
        if (count > 0 && (value >> (count - 1)) & 1u)
            value |= ~0u << count;
        return static_cast<std::int32_t>(value);
    }
    // Fixed point with 16 fraction bits: the raw value 0x8000 reads as 0.5.
    double fixed_bits(int count) { return signed_bits(count) / 65536.0; }
    // Drops the rest of a byte that has been started, and does nothing on a byte boundary.
    // Byte-sized fields that follow bit fields need this first, or they would be read across two
    // bytes.
    void align() {
        if (bit_ != 0) {
            bit_ = 0;
            ++position_;
        }
    }
    std::size_t position() const { return position_; }
    // Moves without a bounds check; a position past the end shows at the next read. The bit offset
    // is kept, so the reader should be aligned before the call.
    void skip_bytes(std::size_t count) { position_ += count; }
    std::uint8_t byte() { return static_cast<std::uint8_t>(unsigned_bits(8)); }
    std::uint16_t u16() {
        // The low byte comes first. It is read in a statement of its own because C++ does not fix
        // which operand of | is evaluated first; u32() does the same with its low half.
        std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | (byte() << 8));
    }
    std::uint32_t u32() {
        std::uint32_t low = u16();
        return low | (static_cast<std::uint32_t>(u16()) << 16);
    }

  private:
    const Bytes& bytes_;
    std::size_t position_;
    int bit_ = 0;
};

// Edges in twips, twenty to a pixel, in the order the file stores them.
struct RectTwips {
    std::int32_t left, right, top, bottom;
};

RectTwips read_rect(BitReader& in) {
    int width = static_cast<int>(in.unsigned_bits(5));
    // The braces matter: their initialisers run from left to right, so the four reads meet left,
    // right, top and bottom in file order. Function arguments would give no such promise.
    RectTwips rect{in.signed_bits(width), in.signed_bits(width), in.signed_bits(width),
                   in.signed_bits(width)};
    in.align();
    return rect;
}

// Reads the optional scale pair, the optional rotate and skew pair, and the translation, which has
// no presence bit. A pair that is left out keeps the value a new Matrix has. Translations are
// whole twips, so 250 reads as 12.5 pixels. The reader ends on a byte boundary, ready for the
// field after the matrix.
Matrix read_matrix(BitReader& in) {
    Matrix matrix;
    if (in.unsigned_bits(1)) {
        int width = static_cast<int>(in.unsigned_bits(5));
        matrix.a = in.fixed_bits(width);
        matrix.d = in.fixed_bits(width);
    }
    if (in.unsigned_bits(1)) {
        int width = static_cast<int>(in.unsigned_bits(5));
        matrix.b = in.fixed_bits(width);
        matrix.c = in.fixed_bits(width);
    }
    int width = static_cast<int>(in.unsigned_bits(5));
    matrix.translate_x = in.signed_bits(width) / 20.0;
    matrix.translate_y = in.signed_bits(width) / 20.0;
    in.align();
    return matrix;
}

struct Tag {
    std::uint16_t code;
    std::size_t body; // position of the body in the file
    std::uint32_t length;
};

// Reads tags up to and including End; throws if the stream runs past `end` first.
std::vector<Tag> read_tags(const Bytes& bytes, std::size_t position, std::size_t end) {
    std::vector<Tag> tags;
    while (true) {
        if (position + 2 > end)
            throw std::runtime_error("tag stream ends without an End tag");
        BitReader in(bytes, position);
        std::uint16_t header = in.u16();
        // A tag header packs the code into its upper ten bits and the length into its lower six:
        // 0x0243 is code 9 with 3 bytes. A length of 0x3F means that the real one follows as 32
        // bits, so the body position is taken after that read.
        std::uint32_t length = header & 0x3F;
        if (length == 0x3F)
            length = in.u32();
        Tag tag{static_cast<std::uint16_t>(header >> 6), in.position(), length};
        // Checked before the tag is kept, so the tags handed back lie wholly inside their
        // container.
        if (tag.body + length > end)
            throw std::runtime_error("tag runs past its container");
        tags.push_back(tag);
        position = tag.body + length;
        // Bytes left after End are not noticed here; parse() records where the tags ended so that
        // tests can compare that with the file size.
        if (tag.code == 0)
            return tags;
    }
}

// What the header claims stands beside what the tag stream holds, so that tests can compare the
// two: frame_count is the header's number, while show_frames() counts the ShowFrame tags, code 1,
// at the top level.
struct ParsedMovie {
    std::string signature;
    int version = 0;
    std::uint32_t declared_length = 0;
    RectTwips stage{};
    double frames_per_second = 0;
    int frame_count = 0;
    std::vector<Tag> tags;
    std::size_t end_of_tags = 0;

    std::vector<std::uint16_t> codes() const {
        std::vector<std::uint16_t> result;
        for (const Tag& tag : tags)
            result.push_back(tag.code);
        return result;
    }
    int show_frames() const {
        int count = 0;
        for (const Tag& tag : tags)
            count += tag.code == 1;
        return count;
    }
};

// Reads the fields in file order, since the stage rectangle has no fixed size and the position of
// everything after it follows from it. The input must hold at least the three signature bytes. The
// frame rate has eight fraction bits: 24 is stored as 0x1800.
ParsedMovie parse(const Bytes& bytes) {
    ParsedMovie movie;
    movie.signature.assign(bytes.begin(), bytes.begin() + 3);
    movie.version = bytes.at(3);
    BitReader in(bytes, 4);
    movie.declared_length = in.u32();
    movie.stage = read_rect(in);
    movie.frames_per_second = in.u16() / 256.0;
    movie.frame_count = in.u16();
    movie.tags = read_tags(bytes, in.position(), bytes.size());
    // There is a last tag to look at, because read_tags() either returns a list that ends with End
    // or throws.
    movie.end_of_tags = movie.tags.back().body + movie.tags.back().length;
    return movie;
}

// Lists the tags inside a DefineSprite body, which is a sprite id, a frame count and a tag stream
// with an End of its own. The stream is bounded by the sprite's length, so a missing inner End
// cannot run on into the main timeline.
std::vector<std::uint16_t> sprite_codes(const Bytes& bytes, const Tag& sprite, int* frame_count) {
    BitReader in(bytes, sprite.body);
    // The sprite's id.
    in.u16();
    *frame_count = in.u16();
    std::vector<std::uint16_t> codes;
    for (const Tag& tag : read_tags(bytes, in.position(), sprite.body + sprite.length))
        codes.push_back(tag.code);
    return codes;
}

Shape square() {
    Shape shape;
    shape.fill(Fill::solid(Color::rgb(0x3366CC))).rectangle(0, 0, 10, 10);
    return shape;
}

Pcm short_beep() {
    return Synth(SampleRate::hz11025).tone(440, 0.1, 0.5).take();
}

// A movie to build and the top-level tags it must give. The codes are SWF's: 69 FileAttributes, 9
// SetBackgroundColor, 32 DefineShape3, 26 PlaceObject2, 1 ShowFrame, 39 DefineSprite, 14
// DefineSound, 15 StartSound, 34 DefineButton2, 12 DoAction and 0 End.
struct SmallMovieCase {
    const char* name;
    std::function<void(Movie&)> build;
    std::vector<std::uint16_t> codes;
    int frames;
};

TEST(SwfWriter, SmallMoviesHaveTheExpectedTagStream) {
    const std::vector<SmallMovieCase> cases = {
        {"empty", [](Movie&) {}, {69, 9, 0}, 0},
        {"one shape",
         [](Movie& movie) { movie.timeline().place(1, movie.define_shape(square())).show_frame(); },
         {69, 9, 32, 26, 1, 0},
         1},
        {"moved over two frames",
         [](Movie& movie) {
             // The shape is defined once; the move is a second PlaceObject2, so code 26 appears
             // twice and code 32 once.
             movie.timeline()
                 .place(1, movie.define_shape(square()), Placement::at(5, 5))
                 .show_frame()
                 .move(1, Placement::at(50, 5))
                 .show_frame();
         },
         {69, 9, 32, 26, 1, 26, 1, 0},
         2},
        {"sprite",
         [](Movie& movie) {
             // The inner placement and ShowFrame sit in the sprite's body, so the outer list shows
             // just 39 for them and the movie still counts one frame.
             Timeline inner;
             inner.place(1, movie.define_shape(square())).show_frame();
             movie.timeline()
                 .place(1, movie.define_sprite(inner), Placement::named("box", 0, 0))
                 .show_frame();
         },
         {69, 9, 32, 39, 26, 1, 0},
         1},
        {"sound",
         [](Movie& movie) {
             movie.timeline().start_sound(movie.define_sound(short_beep())).show_frame();
         },
         {69, 9, 14, 15, 1, 0},
         1},
        {"button with an action",
         [](Movie& movie) {
             Button button;
             button.layers.push_back({movie.define_shape(square()), 1, {}, true, true, true, true});
             // The button's own action is stored inside its tag; the 12 in the expected list comes
             // from the timeline's action.
             button.on_press.op(Op::play);
             movie.timeline()
                 .place(1, movie.define_button(button))
                 .action(stop_here())
                 .show_frame();
         },
         {69, 9, 32, 34, 26, 12, 1, 0},
         1},
    };
    for (const SmallMovieCase& test : cases) {
        SCOPED_TRACE(test.name);
        Movie movie({});
        test.build(movie);
        Bytes bytes = movie.bytes();
        ParsedMovie parsed = parse(bytes);
        EXPECT_EQ(parsed.signature, "FWS");
        // Both checks are needed: the declared length must be the real one, and the End tag must
        // be the last thing in the file.
        EXPECT_EQ(parsed.declared_length, bytes.size());
        EXPECT_EQ(parsed.end_of_tags, bytes.size());
        EXPECT_EQ(parsed.codes(), test.codes);
        EXPECT_EQ(parsed.frame_count, test.frames);
        EXPECT_EQ(parsed.show_frames(), test.frames);
    }
}

TEST(SwfWriter, HeaderHoldsStageRateAndVersion) {
    Movie movie({550, 400, 24, 6, Color::rgb(0x102030)});
    Bytes bytes = movie.bytes();
    // The well-known encoding of a 550 x 400 stage: 15-bit fields.
    const Bytes stage_rect{0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00};
    // The rectangle starts at byte 8, after the signature (3), the version (1) and the length (4).
    // Its first five bits, 01111, give 15-bit fields, and the maxima are 550 * 20 = 11000 and 400
    // * 20 = 8000 twips. That makes 5 + 4 * 15 = 65 bits, padded to nine bytes.
    EXPECT_TRUE(std::equal(stage_rect.begin(), stage_rect.end(), bytes.begin() + 8));
    ParsedMovie parsed = parse(bytes);
    EXPECT_EQ(parsed.version, 6);
    EXPECT_DOUBLE_EQ(parsed.frames_per_second, 24);
    // FileAttributes exists from version 8; an older movie starts with its background.
    ASSERT_EQ(parsed.codes(), (std::vector<std::uint16_t>{9, 0}));
    // The background is stored as red, green, blue, so bytes 0 and 2 also show that the order is
    // not reversed.
    EXPECT_EQ(bytes[parsed.tags[0].body], 0x10);
    EXPECT_EQ(bytes[parsed.tags[0].body + 2], 0x30);
}

TEST(SwfWriter, PlacementMatricesReadBackAsWritten) {
    const std::vector<Matrix> matrices = {
        Matrix::translation(0, 0),
        Matrix::translation(12.5, -40),
        Matrix::placed(275, 330, 0.2, 0.2),
        Matrix::placed(-90, 60, 1.5, 0.75, 30),
        Matrix::placed(3000, 3000, 10, 10, -135),
    };
    for (const Matrix& matrix : matrices) {
        Movie movie({});
        movie.timeline().place(1, movie.define_shape(square()), {matrix, {}, "named"});
        Bytes bytes = movie.bytes();
        ParsedMovie parsed = parse(bytes);
        // The tags before it are FileAttributes, the background and the shape's definition.
        const Tag& place = parsed.tags[3];
        ASSERT_EQ(place.code, 26);
        // The placement has a default colour transform, so the exact flag value below also checks
        // that no transform is written for it.
        BitReader in(bytes, place.body);
        EXPECT_EQ(in.byte(), 0x02 | 0x04 | 0x20); // character, matrix, name
        EXPECT_EQ(in.u16(), 1);                   // depth
        EXPECT_EQ(in.u16(), 1);                   // character
        Matrix read = read_matrix(in);
        // The tolerances follow from the storage: scale and skew are kept to 1/65536, about
        // 0.000015, and translations to one twip, 0.05 pixel.
        EXPECT_NEAR(read.a, matrix.a, 1e-4);
        EXPECT_NEAR(read.b, matrix.b, 1e-4);
        EXPECT_NEAR(read.c, matrix.c, 1e-4);
        EXPECT_NEAR(read.d, matrix.d, 1e-4);
        EXPECT_NEAR(read.translate_x, matrix.translate_x, 0.05);
        EXPECT_NEAR(read.translate_y, matrix.translate_y, 0.05);
        // read_matrix() has aligned the reader, so its position is the first character of the
        // zero-terminated name.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[in.position()])), "named");
    }
}

// What walk_shape() finds: layers counts the records that bring new styles, the other two count
// edges.
struct EdgeCount {
    int layers = 0;
    int straight = 0;
    int curved = 0;
};

// Walks the shape records of a DefineShape3 as the player would, counting what it finds.
EdgeCount walk_shape(const Bytes& bytes, const Tag& tag, RectTwips* bounds) {
    // Every field must be read with its right width, because the records have no lengths of their
    // own: one wrong width shifts all that follows, and the position check at the end then fails.
    BitReader in(bytes, tag.body);
    in.u16();
    *bounds = read_rect(in);
    EXPECT_EQ(in.byte(), 0); // no initial fill styles
    EXPECT_EQ(in.byte(), 0); // no initial line styles
    // Widths of the style indexes in the records to come; each record with new styles replaces
    // them.
    int fill_bits = static_cast<int>(in.unsigned_bits(4));
    int line_bits = static_cast<int>(in.unsigned_bits(4));
    EdgeCount count;
    while (true) {
        // The first bit tells an edge (1) from a style change or the end (0).
        if (in.unsigned_bits(1)) {
            bool straight = in.unsigned_bits(1);
            // The field holds the width less two, so 0 stands for two-bit deltas and 15 for 17-bit
            // ones.
            int width = static_cast<int>(in.unsigned_bits(4)) + 2;
            if (straight) {
                bool general = in.unsigned_bits(1);
                // A general line has two deltas. A horizontal or vertical one has an extra bit
                // that tells which, and one delta; the comma expression reads that bit and yields
                // 1.
                int fields = general ? 2 : (in.unsigned_bits(1), 1);
                for (int field = 0; field < fields; ++field)
                    in.signed_bits(width);
                ++count.straight;
            } else {
                // The control point's x and y, then the end point's x and y, each relative to the
                // point before.
                for (int field = 0; field < 4; ++field)
                    in.signed_bits(width);
                ++count.curved;
            }
            continue;
        }
        // Five zero flags end the shape. Otherwise each flag announces a part, and the parts
        // follow in the order tested below, from the lowest flag to the highest.
        std::uint32_t flags = in.unsigned_bits(5);
        if (flags == 0)
            break;
        if (flags & 0x01) {
            int width = static_cast<int>(in.unsigned_bits(5));
            in.signed_bits(width);
            in.signed_bits(width);
        }
        // These indexes still use the old widths, even when the same record brings new styles, so
        // they must be read before the widths change.
        if (flags & 0x02)
            in.unsigned_bits(fill_bits);
        if (flags & 0x04)
            in.unsigned_bits(fill_bits);
        if (flags & 0x08)
            in.unsigned_bits(line_bits);
        if (flags & 0x10) {
            ++count.layers;
            // Style arrays start on a byte boundary.
            in.align();
            int fills = in.byte();
            for (int fill = 0; fill < fills; ++fill) {
                std::uint8_t kind = in.byte();
                if (kind == 0x00) {
                    // A solid fill is four bytes, RGBA. Any other kind is read as a gradient: a
                    // matrix, then a count in the low four bits, then five bytes for each stop,
                    // its ratio and RGBA.
                    in.skip_bytes(4);
                } else {
                    read_matrix(in);
                    int stops = in.byte() & 0x0F;
                    in.skip_bytes(static_cast<std::size_t>(stops) * 5);
                }
            }
            int lines = in.byte();
            // A line style is a 16-bit width and four bytes of RGBA.
            in.skip_bytes(static_cast<std::size_t>(lines) * 6);
            fill_bits = static_cast<int>(in.unsigned_bits(4));
            line_bits = static_cast<int>(in.unsigned_bits(4));
        }
    }
    // The last record may end inside a byte; after its padding the reader must stand exactly at
    // the end of the tag.
    in.align();
    EXPECT_EQ(in.position(), tag.body + tag.length) << "shape records do not fill the tag";
    return count;
}

TEST(SwfWriter, ShapesEncodeTheirEdgesAndBounds) {
    struct Case {
        const char* name;
        std::function<void(Shape&)> draw;
        EdgeCount expected;
        std::optional<RectTwips> bounds; // exact, where the drawing has no curves to overshoot
    };
    // Expected bounds are in twips and in the order left, right, top, bottom: the rectangle at 10,
    // 20 of size 30 x 40 spans 200 to 800 and 400 to 1200.
    const std::vector<Case> cases = {
        {"rectangle",
         [](Shape& s) { s.fill(Fill::solid({})).rectangle(10, 20, 30, 40); },
         {1, 4, 0},
         RectTwips{200, 800, 400, 1200}},
        {"ellipse, radial gradient",
         [](Shape& s) {
             s.fill(Fill::radial({0, 0}, 20, 10, {{0, {}}, {1, Color::rgb(0xFFFFFF)}}))
                 .ellipse({0, 0}, 20, 10);
         },
         {1, 0, 8},
         std::nullopt},
        {"rounded rectangle with outline",
         [](Shape& s) {
             // The stroke is 2 wide and half of it lies outside the path, so the bounds grow by 1
             // pixel, or 20 twips, on each side: 0 to 2000 becomes -20 to 2020.
             s.fill(Fill::linear({0, 0}, {0, 50}, {{0, {}}, {1, {}}}), Stroke{2, {}})
                 .rounded_rectangle(0, 0, 100, 50, 10);
         },
         {1, 4, 4},
         RectTwips{-20, 2020, -20, 1020}},
        {"two overlapping circles get a layer each",
         [](Shape& s) {
             // A full ellipse takes eight curves, so two circles give 16.
             s.fill(Fill::solid({})).circle({0, 0}, 5).circle({6, 0}, 5);
         },
         {2, 0, 16},
         std::nullopt},
        {"triangle",
         [](Shape& s) {
             const Point corners[] = {{0, 0}, {10, 0}, {5, 8}};
             s.fill(Fill::solid({})).polygon(corners);
         },
         {1, 3, 0},
         RectTwips{0, 200, 0, 160}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Shape shape;
        test.draw(shape);
        Movie movie({});
        movie.define_shape(shape);
        Bytes bytes = movie.bytes();
        ParsedMovie parsed = parse(bytes);
        RectTwips bounds{};
        // With nothing placed, the tags are FileAttributes, the background, the shape and End.
        EdgeCount count = walk_shape(bytes, parsed.tags[2], &bounds);
        EXPECT_EQ(count.layers, test.expected.layers);
        EXPECT_EQ(count.straight, test.expected.straight);
        EXPECT_EQ(count.curved, test.expected.curved);
        if (test.bounds) {
            EXPECT_EQ(bounds.left, test.bounds->left);
            EXPECT_EQ(bounds.right, test.bounds->right);
            EXPECT_EQ(bounds.top, test.bounds->top);
            EXPECT_EQ(bounds.bottom, test.bounds->bottom);
        }
    }
}

TEST(ActionAssembler, PushEncodesEachValueType) {
    struct Case {
        PushValue value;
        Bytes payload;
    };
    const std::vector<Case> cases = {
        {std::string("ns"), {0, 'n', 's', 0}},
        {std::int32_t{-2}, {7, 0xFE, 0xFF, 0xFF, 0xFF}},
        // 1.5 is 0x3FF8000000000000; AVM1 stores the high word first.
        {1.5, {6, 0x00, 0x00, 0xF8, 0x3F, 0, 0, 0, 0}},
        {true, {5, 1}},
        {Null{}, {2}},
        {Undefined{}, {3}},
        {Register{3}, {4, 3}},
    };
    for (const Case& test : cases) {
        ActionAssembler code;
        code.push({test.value});
        // A Push action is its opcode, a 16-bit length with the low byte first, and the payload.
        // These payloads are far below 256 bytes, so the high length byte is 0. The zero appended
        // afterwards is the End action that finish() adds.
        Bytes expected{0x96, static_cast<std::uint8_t>(test.payload.size()), 0};
        expected.insert(expected.end(), test.payload.begin(), test.payload.end());
        expected.push_back(0);
        EXPECT_EQ(code.finish(), expected) << "value index " << test.value.index();
    }
}

TEST(ActionAssembler, BranchesLandOnTheirLabels) {
    ActionAssembler code;
    auto top = code.new_label();
    auto done = code.new_label();
    code.bind(top).push(true).jump_if(done).op(Op::play).jump(top).bind(done).op(Op::stop);
    Bytes bytes = code.finish();
    // push true (5 bytes) | If (5) | Play (1) | Jump (5) | Stop | End
    ASSERT_EQ(bytes.size(), 18u);
    // The signed 16-bit operand follows the opcode and the two length bytes, low byte first. It
    // counts from the end of the branch, hence the added 5 below: the If at 5 needs 6 to reach 16,
    // and the Jump at 11 needs -16 to reach 0.
    auto offset = [&](std::size_t action) {
        return static_cast<std::int16_t>(bytes[action + 3] | (bytes[action + 4] << 8));
    };
    EXPECT_EQ(bytes[5], 0x9D);
    EXPECT_EQ(5 + 5 + offset(5), 16); // If lands on Stop
    EXPECT_EQ(bytes[11], 0x99);
    EXPECT_EQ(11 + 5 + offset(11), 0); // Jump returns to the start
    EXPECT_EQ(bytes[16], 0x07);

    // A label that is used but not bound has no target, so finish() must refuse it.
    ActionAssembler unbound;
    unbound.jump(unbound.new_label());
    EXPECT_THROW(unbound.finish(), std::logic_error);
}

TEST(ActionAssembler, PathsAndCallsUseMembers) {
    ActionAssembler code;
    code.call_and_drop("_root.ns.play", {value(std::string("a.flv"))});
    // a.flv, 1 argument, _root, GetVariable, ns, GetMember, play, CallMethod, Pop, End
    std::vector<std::uint8_t> opcodes;
    Bytes bytes = code.finish();
    for (std::size_t position = 0; position < bytes.size();) {
        std::uint8_t op = bytes[position];
        opcodes.push_back(op);
        // Opcodes from 0x80 up carry a 16-bit length and that many bytes; those below are a single
        // byte. Stepping by this rule keeps bytes inside the pushed strings from being taken for
        // opcodes.
        position += op >= 0x80 ? 3 + (bytes[position + 1] | (bytes[position + 2] << 8)) : 1;
    }
    EXPECT_EQ(opcodes, (std::vector<std::uint8_t>{0x96, 0x96, 0x96, 0x1C, 0x96, 0x4E, 0x96, 0x52,
                                                  0x17, 0x00}));
}

TEST(SoundSynth, TonesHaveTheirLengthAndFadeAtBothEnds) {
    for (auto rate : {SampleRate::hz11025, SampleRate::hz22050}) {
        Pcm pcm = Synth(rate).tone(523.25, 0.5, 0.8, Timbre::music_box).silence(0.1).take();
        // Each part is rounded by itself, and the halves matter: at 11025 Hz, 0.5 s is 5512.5 and
        // gives 5513 samples, 0.1 s gives 1103, together 6616, whereas 0.6 s rounded at once would
        // be 6615.
        auto samples = [rate](double seconds) {
            return static_cast<std::size_t>(std::lround(seconds * static_cast<double>(rate)));
        };
        EXPECT_EQ(pcm.samples.size(), samples(0.5) + samples(0.1));
        EXPECT_LT(std::abs(pcm.samples.front()), 500);
        // The tone's last sample, just before the silence begins; near zero means the tone ends
        // without a jump.
        std::size_t tone_end = samples(0.5) - 1;
        EXPECT_LT(std::abs(pcm.samples[tone_end]), 500);
    }
}

TEST(SwfWriter, SoundTagDescribesItsSamples) {
    Movie movie({});
    Pcm beep = short_beep();
    movie.define_sound(beep);
    Bytes bytes = movie.bytes();
    ParsedMovie parsed = parse(bytes);
    BitReader in(bytes, parsed.tags[2].body);
    // The sound's id.
    in.u16();
    EXPECT_EQ(in.byte(), (3 << 4) | (1 << 2) | (1 << 1)); // PCM little-endian, 11 kHz, 16-bit, mono
    EXPECT_EQ(in.u32(), beep.samples.size());
    // The fixed part is the id (2 bytes), the format (1) and the sample count (4); then come two
    // bytes for each 16-bit mono sample.
    EXPECT_EQ(parsed.tags[2].length, 7 + 2 * beep.samples.size());
}

TEST(ShippedMovies, EachParsesToItsEnd) {
    ASSERT_EQ(movies::catalogue().size(), 6u);
    for (const auto& entry : movies::catalogue()) {
        SCOPED_TRACE(std::string(entry.name));
        Bytes bytes = entry.build();
        ParsedMovie parsed = parse(bytes);
        EXPECT_EQ(parsed.signature, "FWS");
        EXPECT_GE(parsed.version, 6);
        EXPECT_EQ(parsed.declared_length, bytes.size());
        EXPECT_EQ(parsed.end_of_tags, bytes.size());
        EXPECT_EQ(parsed.frame_count, parsed.show_frames());
        EXPECT_GE(parsed.frame_count, 1);
        for (const Tag& tag : parsed.tags) {
            // A sprite's frames are in its own stream and do not enter show_frames(), so its
            // declared count is checked against its inner ShowFrame tags here.
            if (tag.code == 39) {
                int frames = 0;
                std::vector<std::uint16_t> codes = sprite_codes(bytes, tag, &frames);
                EXPECT_EQ(frames, std::count(codes.begin(), codes.end(), 1));
            }
        }
    }
}

TEST(ShippedMovies, AnimationsLastAtLeastThreeSeconds) {
    for (const char* name : {"ks", "star", "hop"}) {
        ParsedMovie parsed = parse(movies::find(name)->build());
        // Frames divided by the rate give seconds: at 24 frames per second, three seconds are 72
        // frames.
        EXPECT_GE(parsed.frame_count / parsed.frames_per_second, 3.0) << name;
    }
    // An unknown name gives a null pointer, so a caller must check before it builds.
    EXPECT_EQ(movies::find("nothing"), nullptr);
}

TEST(ShippedMovies, FlvPlayerHoldsANamedVideoAndItsScript) {
    Bytes bytes = movies::find("flvplayer")->build();
    ParsedMovie parsed = parse(bytes);
    std::vector<std::uint16_t> codes = parsed.codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), 60), codes.end()); // DefineVideoStream
    EXPECT_NE(std::find(codes.begin(), codes.end(), 12), codes.end()); // DoAction
    // The file is uncompressed and holds its names as plain text, so a search over the raw bytes
    // finds them. It shows that a name occurs, not where or how it is used.
    std::string text(bytes.begin(), bytes.end());
    for (const char* needed : {"video", "vcastr_file", "IsAutoPlay", "IsContinue", "BarPosition",
                               "BufferTime", "NetStream", "attachVideo", "onMetaData",
                               // the player bar: play or pause, stop, and the position
                               "toggle_button", "stop_button", "track", "seek"})
        EXPECT_NE(text.find(needed), std::string::npos) << needed;
}

} // namespace
