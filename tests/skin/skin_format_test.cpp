// The ".SHE" resource: what the writer puts in is what the reader gives back, and a damaged
// resource is refused as a whole.
#include "she_format.h"
#include "skin_source.h"

#include <gtest/gtest.h>

namespace {

using skin::SkinColour;
using skin::SkinRule;
using skin::SkinSource;

// Turns a skin into text so that two can be compared and a difference read, for example
// "sky=41,182,246". Order counts. The password is left out, because a resource gives back only its
// tag; the tests check it separately.
std::string dump(const SkinSource& skin) {
    std::string text;
    for (const SkinColour& c : skin.colours)
        text += c.name + "=" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
                std::to_string(c.blue) + (c.fixed ? " fixed" : "") + "\n";
    for (const SkinRule& r : skin.rules)
        text += (r.target == SHE_TARGET_CONTROL ? "control " : "kind ") + r.selector + " " +
                r.property + ": " + r.value + "\n";
    return text;
}

// Reads the resource back into the writer's own form.
SkinSource read_back(const std::vector<unsigned char>& bytes, uint32_t& password_tag) {
    she_resource resource{};
    // An ASSERT cannot be used in a function that returns a value. If opening fails, the counts
    // stay zero, the loops do nothing and an empty skin comes back.
    EXPECT_EQ(she_open(bytes.data(), bytes.size(), &resource), 1);
    SkinSource skin;
    for (size_t i = 0; i < resource.colour_count; ++i) {
        she_colour c{};
        she_colour_at(&resource, i, &c);
        // Only the fixed bit is taken from the flags; the source form holds it as a bool.
        skin.colours.push_back({c.name, c.red, c.green, c.blue, (c.flags & SHE_COLOUR_FIXED) != 0});
    }
    for (size_t i = 0; i < resource.rule_count; ++i) {
        she_rule r{};
        she_rule_at(&resource, i, &r);
        skin.rules.push_back({r.target, r.selector, r.property, r.value});
    }
    // Handed out on its own, as the source form has room for a password but not for a tag.
    password_tag = resource.password_tag;
    return skin;
}

TEST(SkinResource, SmallResourcesReadBackAsWritten) {
    // The first skin is empty and must still make a valid resource. The control name is in GBK
    // bytes, and its "1" is a separate literal because the hex escape before it would otherwise
    // swallow the digit. That rule uses @ink though no colour defines it: the format keeps such a
    // name as text, and it is the engine that refuses it.
    const SkinSource cases[] = {
        {},
        {{{"sky", 0x29, 0xb6, 0xf6, false}}, {}, ""},
        {{{"ink", 0x37, 0x47, 0x4f, true}, {"sun", 255, 179, 0, false}},
         {{SHE_TARGET_KIND, "super_button:hover", "border", "2px solid @sun"},
          {SHE_TARGET_KIND, "slider::handle:horizontal", "width", "20px"}},
         ""},
        {{},
         {{SHE_TARGET_CONTROL,
           "\xb3\xac\xbc\xb6\xb0\xb4\xc5\xa5"
           "1",
           "color", "@ink"}},
         ""},
        // The same text three times is stored once and still read three times.
        {{{"a", 1, 2, 3, false}},
         {{SHE_TARGET_KIND, "label", "color", "@a"},
          {SHE_TARGET_KIND, "button", "color", "@a"},
          {SHE_TARGET_CONTROL, "label", "color", "@a"}},
         ""},
        {{}, {}, "secret"},
    };
    for (const SkinSource& skin : cases) {
        const std::vector<unsigned char> bytes = skin::write_she(skin);
        // Must hold before the first four bytes are read below.
        ASSERT_GE(bytes.size(), SHE_HEADER_SIZE);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), ".SHE");
        uint32_t password_tag = 0;
        EXPECT_EQ(dump(read_back(bytes, password_tag)), dump(skin)) << dump(skin);
        // A tag of 0 means no password. The literal has to match the one case above that sets a
        // password.
        EXPECT_EQ(password_tag, skin.password.empty() ? 0u : she_password_tag("secret"));
    }
}

// Overwrites a little-endian field and repairs the checksum, so that only the field is wrong.
std::vector<unsigned char> with_field(std::vector<unsigned char> bytes, size_t at, uint32_t value,
                                      int width) {
    // Low byte first: 28 with a width of 2 is written as 1c 00.
    for (int i = 0; i < width; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    // The checksum lies in bytes 12 to 15 and covers everything from byte 16 on, so bytes must
    // hold at least 16. Changes to the magic, version, header size or total size lie before that
    // range and need checks of their own.
    const uint32_t crc = she_checksum(bytes.data() + 16, bytes.size() - 16);
    for (int i = 0; i < 4; ++i)
        bytes[12 + i] = static_cast<unsigned char>(crc >> (8 * i));
    return bytes;
}

TEST(SkinResource, DamagedResourcesAreRefusedWhole) {
    const SkinSource skin{
        {{"sky", 1, 2, 3, false}}, {{SHE_TARGET_KIND, "label", "color", "@sky"}}, ""};
    const std::vector<unsigned char> good = skin::write_she(skin);
    // The order is header, colour records, rule records, strings. With one colour and one rule,
    // the string area is whatever remains after one record of each.
    const size_t colours_at = SHE_HEADER_SIZE, rules_at = colours_at + SHE_COLOUR_RECORD_SIZE;
    const size_t strings_size = good.size() - rules_at - SHE_RULE_RECORD_SIZE;
    // Leaves the checksum unrepaired, so damage from byte 16 on is caught by it even where the new
    // value would be valid, such as a red of 0x41.
    auto flipped = [&](size_t at) {
        auto bytes = good;
        bytes[at] ^= 0x40;
        return bytes;
    };
    auto truncated = [&](size_t size) {
        return std::vector<unsigned char>(good.begin(), good.begin() + size);
    };
    // Takes the end off the last text. Writing byte 0 back with its own value changes nothing
    // there and is done only to repair the checksum.
    auto unterminated = [&] {
        auto bytes = good;
        bytes.at(bytes.size() - 1) = 'x';
        return with_field(bytes, 0, bytes[0], 1);
    };
    // The with_field cases carry a correct checksum, so each needs its own check. Changed counts
    // or a changed string area size no longer add up to the total size. Offsets into the string
    // area run from 0 to strings_size - 1, so strings_size is the first one outside.
    const struct {
        const char* damage;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", truncated(SHE_HEADER_SIZE)},
        {"last byte missing", truncated(good.size() - 1)},
        {"magic", flipped(1)},
        {"a colour's red", flipped(colours_at + 4)},
        {"a rule's text", flipped(good.size() - 3)},
        {"version", with_field(good, 4, 2, 2)},
        {"header size", with_field(good, 6, 28, 2)},
        {"total size", with_field(good, 8, static_cast<uint32_t>(good.size() + 1), 4)},
        {"colour count", with_field(good, 20, 2, 2)},
        {"rule count", with_field(good, 22, 0, 2)},
        {"string area size", with_field(good, 24, static_cast<uint32_t>(strings_size - 1), 4)},
        {"reserved field", with_field(good, 28, 1, 4)},
        {"colour name past the area", with_field(good, colours_at, 4096, 4)},
        {"unknown colour flag", with_field(good, colours_at + 7, 0x80, 1)},
        {"unknown rule target", with_field(good, rules_at, 2, 1)},
        {"rule padding", with_field(good, rules_at + 1, 1, 1)},
        {"value past the area",
         with_field(good, rules_at + 12, static_cast<uint32_t>(strings_size), 4)},
        {"unterminated last text", unterminated()},
    };
    // The good resource has one rule, so 77 can survive only if a refused open writes nothing to
    // the result.
    she_resource untouched{};
    untouched.rule_count = 77;
    for (const auto& c : cases) {
        she_resource out = untouched;
        EXPECT_EQ(she_open(c.bytes.data(), c.bytes.size(), &out), 0) << c.damage;
        EXPECT_EQ(out.rule_count, 77) << c.damage << ": the result was touched";
    }
    // The undamaged bytes open, so the refusals above come from the damage and not from the
    // resource it was done to.
    she_resource out{};
    EXPECT_EQ(she_open(good.data(), good.size(), &out), 1);
}

TEST(SkinSource, ReadsColoursRulesAndControlNames) {
    std::string error;
    // Covers what the parser must skip or trim: a comment, a blank line, and spaces around names
    // and values. A section header applies to the lines after it until the next header.
    const auto skin = skin::parse_skin_source("# comment\n"
                                              "[colours]\n"
                                              "sky = #29b6f6\n"
                                              "ink = #37474f fixed\n"
                                              "\n"
                                              "[kind list::item:selected]\n"
                                              "background-color = @sky\n"
                                              "[control 超级按钮1]\n"
                                              "  color  =  @ink  \n"
                                              "[lock]\n"
                                              "password = abc\n",
                                              error);
    ASSERT_TRUE(skin) << error;
    // Hex becomes decimal here: 0x29 is 41, 0xb6 is 182 and 0xf6 is 246. The control name goes in
    // as UTF-8 and comes out as GBK, two bytes for each Chinese character.
    EXPECT_EQ(dump(*skin), "sky=41,182,246\n"
                           "ink=55,71,79 fixed\n"
                           "kind list::item:selected background-color: @sky\n"
                           "control \xb3\xac\xbc\xb6\xb0\xb4\xc5\xa5"
                           "1 color: @ink\n");
    EXPECT_EQ(skin->password, "abc");
}

TEST(SkinSource, MistakesNameTheirLine) {
    const struct {
        const char* source;
        const char* error_start;
    } cases[] = {
        {"color = red\n", "line 1:"},
        {"[colours]\nsky = 29b6f6\n", "line 2:"},
        {"[colours]\nsky = #29b6g6\n", "line 2:"},
        {"[colours]\nsky = #29b6f6 bright\n", "line 2:"},
        {"[palette]\n", "line 1:"},
        {"[kind label\n", "line 1:"},
        {"[kind label]\n\ncolor\n", "line 3:"},
        {"[lock]\nkey = 1\n", "line 2:"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(skin::parse_skin_source(c.source, error)) << c.source;
        // rfind from position 0 finds a match only at the very start, so the message must begin
        // with the line and may say anything after it.
        EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << c.source << " gave " << error;
    }
}

} // namespace
