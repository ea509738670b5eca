// The skin engine as the program loads it: from memory, found by its export, refused whole
// when anything about it or its resource is wrong.
#include "app/startup.h"
#include "carried_skin.h"
#include "runtime/memory_library.h"
#include "runtime/style_testing.h"
#include "she_format.h"
#include "skin_engine.h"
#include "skin_source.h"

#include <elf.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace skin {
// Images of two engines that must be refused: one exports SkinH_Attach instead of SkinH_AttachRes,
// the other calls a style function the runtime lacks.
std::span<const unsigned char> engine_without_entry_image();
std::span<const unsigned char> engine_with_missing_import_image();
} // namespace skin

namespace {

// The kernel shows this name in the memory map, so it serves both to load the engine and to find
// it again. The first test goes through the program's own loader and spells the name out, so all
// of them must agree.
constexpr const char* memory_name = "lanmei-skin-engine";

// The lines of this process's memory map that belong to the engine.
std::vector<std::string> engine_mappings() {
    // Linux lists one mapping per line here, and a memory file appears as "/memfd:", its name and
    // " (deleted)".
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> lines;
    // The second name catches an engine mapped from an ordinary file, which would otherwise go
    // unseen and let the checks below pass.
    for (std::string line; std::getline(maps, line);)
        if (line.find(memory_name) != std::string::npos ||
            line.find("lanmei_skin_engine.so") != std::string::npos)
            lines.push_back(line);
    return lines;
}

std::vector<unsigned char> copy_of(std::span<const unsigned char> bytes) {
    return {bytes.begin(), bytes.end()};
}

// Overwrites bytes in place, so the size stays the same; offset plus patch must lie within the
// image.
std::vector<unsigned char> carried_engine_with(size_t offset, std::vector<unsigned char> patch) {
    auto image = copy_of(skin::carried_skin_engine());
    std::copy(patch.begin(), patch.end(), image.begin() + static_cast<long>(offset));
    return image;
}

// Unloads after each test, even one that an ASSERT ended early, so no engine stays mapped for the
// next. The first test has already unloaded by then, so a second unload must do no harm.
class SkinEngineTest : public ::testing::Test {
  protected:
    void TearDown() override { app::testing::unload_skin_engine(); }
};

TEST_F(SkinEngineTest, TheCarriedEngineRunsFromMemoryAndSkinsTheApplication) {
    ASSERT_TRUE(app::testing::load_skin_engine_from(skin::carried_skin_engine()));
    const std::vector<std::string> mappings = engine_mappings();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(mappings.empty());
    for (const std::string& line : mappings)
        EXPECT_NE(line.find("/memfd:lanmei-skin-engine (deleted)"), std::string::npos)
            << "mapped from something other than a memory file: " << line;

    app::attach_skin(skin::carried_skin_resource());
    const std::string sheet = rt::testing::applied_style_sheet();
    EXPECT_NE(sheet.find("QToolButton[lanmeiKind=\"super_button\"]"), std::string::npos);
    EXPECT_NE(sheet.find("QWidget[objectName=\"超级按钮1\"][lanmeiNamedRules=\"true\"] { "
                         "background-color: #e53935;"),
              std::string::npos)
        << sheet;

    // Released, nothing of it stays mapped.
    app::testing::unload_skin_engine();
    EXPECT_TRUE(engine_mappings().empty());
}

TEST_F(SkinEngineTest, TheEntryIsFoundInTheEnginesOwnExportTable) {
    auto library = rt::MemoryLibrary::load(skin::carried_skin_engine(), memory_name);
    ASSERT_TRUE(library);
    EXPECT_NE(library->find_export("SkinH_AttachRes"), nullptr);
    // The near misses demand a comparison of the whole name. The last three demand that only
    // defined exports count: an ELF symbol table begins with an undefined entry whose name is
    // empty, which a careless lookup would return for "".
    const char* not_exported[] = {
        "SkinH_AttachRe",     // a prefix
        "SkinH_AttachRes2",   // longer
        "skinh_attachres",    // another case
        "she_open",           // linked in, not exported
        "lanmei_style_apply", // imported, not defined here
        "",
    };
    for (const char* name : not_exported)
        EXPECT_EQ(library->find_export(name), nullptr) << name;
}

// The program image itself is loaded from a memory file too, whose descriptor is closed
// again: the engine's memory file often gets the same number, and must still be loaded as
// itself rather than be mistaken for the library loaded under that path before.
TEST_F(SkinEngineTest, LoadsBesideAnotherLibraryFromMemory) {
    // Held until the test ends, so both libraries are mapped at the same time.
    auto earlier = rt::MemoryLibrary::load(skin::engine_without_entry_image(), "earlier");
    ASSERT_TRUE(earlier);
    ASSERT_TRUE(app::testing::load_skin_engine_from(skin::carried_skin_engine()));
    // The earlier handle must go on answering for its own image and not for the engine loaded
    // after it.
    EXPECT_NE(earlier->find_export("SkinH_Attach"), nullptr);
    EXPECT_EQ(earlier->find_export("SkinH_AttachRes"), nullptr);
}

TEST_F(SkinEngineTest, ABadEngineLeavesTheProgramUnskinnedAndNothingMapped) {
    const auto& carried = skin::carried_skin_engine();
    // The offsets are those of the ELF header: byte 1 is in the magic, 16 holds the two-byte file
    // type and 18 the two-byte machine, low byte first. A 64-bit header takes 64 bytes, so 40 cut
    // it short. The last two images are well formed and fail only on what they export or import.
    const struct {
        const char* fault;
        std::vector<unsigned char> image;
    } cases[] = {
        {"empty", {}},
        {"header cut short", copy_of(carried.first(40))},
        {"damaged magic", carried_engine_with(1, {'X'})},
        {"another class", carried_engine_with(EI_CLASS, {ELFCLASS32})},
        {"another machine", carried_engine_with(18, {EM_AARCH64 & 0xFF, EM_AARCH64 >> 8})},
        {"an executable", carried_engine_with(16, {ET_EXEC, 0})},
        {"sections cut off", copy_of(carried.first(carried.size() / 2))},
        {"no attach entry", copy_of(skin::engine_without_entry_image())},
        {"missing import", copy_of(skin::engine_with_missing_import_image())},
    };
    // Tests that ran earlier in this process may have left a sheet applied, so the comparison is
    // with whatever is there now, not with an empty one.
    const std::string sheet_before = rt::testing::applied_style_sheet();
    for (const auto& c : cases) {
        EXPECT_FALSE(app::testing::load_skin_engine_from(c.image)) << c.fault;
        EXPECT_TRUE(engine_mappings().empty()) << c.fault << ": left mapped";
        // The resource is good but no engine is loaded, so this call must return quietly and leave
        // the sheet alone.
        app::attach_skin(skin::carried_skin_resource());
        EXPECT_EQ(rt::testing::applied_style_sheet(), sheet_before) << c.fault;
    }
}

// Loads the real engine and hands it resources directly.
class SkinAttachTest : public SkinEngineTest {
  protected:
    // A failed ASSERT in here keeps the test body from running, so the tests can call attach
    // without checking it.
    void SetUp() override {
        library = rt::MemoryLibrary::load(skin::carried_skin_engine(), memory_name);
        ASSERT_TRUE(library);
        attach = reinterpret_cast<skin_attach_entry>(library->find_export("SkinH_AttachRes"));
        ASSERT_TRUE(attach);
    }
    // Returns the engine's own answer, 1 for accepted and 0 for refused. The defaults stand for no
    // password and unchanged colours.
    int attach_resource(const std::vector<unsigned char>& bytes, const char* password = "",
                        int hue = 0, int saturation = 0, int brightness = 0) {
        return attach(bytes.data(), static_cast<int>(bytes.size()), password, hue, saturation,
                      brightness);
    }
    // Owns the mapping that attach points into, so it must live as long as attach is called.
    std::unique_ptr<rt::MemoryLibrary> library;
    skin_attach_entry attach = nullptr;
};

// A single colour used by a single label rule, so the applied sheet is one line that shows the
// colour after adjustment.
skin::SkinSource one_colour_skin(uint8_t r, uint8_t g, uint8_t b, bool fixed = false) {
    return {{{"c", r, g, b, fixed}}, {{SHE_TARGET_KIND, "label", "color", "@c"}}, ""};
}

TEST_F(SkinAttachTest, AdjustmentsTurnTheColourTable) {
    // Hue turns in degrees: red by 120 gives green, by -120 blue, by 180 cyan. Saturation -100
    // leaves the grey midway between red's highest and lowest channel, 255 and 0, rounded up to
    // 0x80. Brightness moves towards white or black: at 50 the zero channels go half way to 255,
    // which is 0x80 again. A fixed colour ignores all three.
    const struct {
        skin::SkinSource skin;
        int hue, saturation, brightness;
        const char* colour;
    } cases[] = {
        {one_colour_skin(0xff, 0, 0), 0, 0, 0, "#ff0000"},
        {one_colour_skin(0x29, 0xb6, 0xf6), 0, 0, 0, "#29b6f6"},
        {one_colour_skin(0xff, 0, 0), 120, 0, 0, "#00ff00"},
        {one_colour_skin(0xff, 0, 0), -120, 0, 0, "#0000ff"},
        {one_colour_skin(0xff, 0, 0), 180, 0, 0, "#00ffff"},
        {one_colour_skin(0xff, 0, 0), 0, -100, 0, "#808080"},
        {one_colour_skin(0xff, 0, 0), 0, 0, 100, "#ffffff"},
        {one_colour_skin(0xff, 0, 0), 0, 0, -100, "#000000"},
        {one_colour_skin(0xff, 0, 0), 0, 0, 50, "#ff8080"},
        {one_colour_skin(0xff, 0, 0, true), 120, -50, 30, "#ff0000"},
    };
    for (const auto& c : cases) {
        // Stops at a refusal, since the sheet would then still be the one from the case before.
        ASSERT_EQ(attach_resource(skin::write_she(c.skin), "", c.hue, c.saturation, c.brightness),
                  1);
        // Comparing the whole text also shows that each attach replaces the sheet before it
        // instead of adding to it.
        EXPECT_EQ(rt::testing::applied_style_sheet(),
                  std::string("QLabel[lanmeiKind=\"label\"] { color: ") + c.colour + "; }\n")
            << c.hue << " " << c.saturation << " " << c.brightness;
    }
}

TEST_F(SkinAttachTest, ARefusedResourceChangesNothing) {
    // This sheet carries #010203 while the resources refused below are built on 9, 9, 9, so
    // anything that leaked from them would show.
    ASSERT_EQ(attach_resource(skin::write_she(one_colour_skin(1, 2, 3))), 1);
    const std::string sheet = rt::testing::applied_style_sheet();
    auto with_rules = [](std::vector<skin::SkinRule> rules) {
        skin::SkinSource skin = one_colour_skin(9, 9, 9);
        // A good rule first: it must not reach the windows either.
        skin.rules.insert(skin.rules.end(), rules.begin(), rules.end());
        return skin::write_she(skin);
    };
    // Flips one bit and leaves the checksum as it was. The case below turns a red of 9 into 8,
    // still a valid colour, so only the checksum can tell.
    auto damaged = [](size_t at) {
        auto bytes = skin::write_she(one_colour_skin(9, 9, 9));
        bytes[at] ^= 1;
        return bytes;
    };
    auto locked = [] {
        skin::SkinSource skin = one_colour_skin(9, 9, 9);
        skin.password = "parent";
        return skin::write_she(skin);
    };
    // Selectors and values end up inside style sheet text, where a brace, semicolon or quote could
    // close the rule and start another; those cases must be refused, not escaped. Hue 181 is one
    // past the half turn that the adjustment test accepts.
    const struct {
        const char* fault;
        std::vector<unsigned char> bytes;
        const char* password;
        int hue;
    } cases[] = {
        {"damaged colour", damaged(SHE_HEADER_SIZE + 4), "", 0},
        {"cut short",
         [] {
             auto b = skin::write_she(one_colour_skin(9, 9, 9));
             // Now one byte shorter than the total size its header states.
             b.pop_back();
             return b;
         }(),
         "", 0},
        {"unknown colour", with_rules({{SHE_TARGET_KIND, "button", "color", "@nosuch"}}), "", 0},
        {"unknown kind", with_rules({{SHE_TARGET_KIND, "window_frame", "color", "@c"}}), "", 0},
        {"unknown property", with_rules({{SHE_TARGET_KIND, "button", "image", "url(x)"}}), "", 0},
        {"value breaking out",
         with_rules({{SHE_TARGET_KIND, "button", "color", "red; } * { color: red"}}), "", 0},
        {"selector breaking out", with_rules({{SHE_TARGET_KIND, "button {", "color", "red"}}), "",
         0},
        {"quoted control name", with_rules({{SHE_TARGET_CONTROL, "a\"]", "color", "red"}}), "", 0},
        {"wrong password", locked(), "child", 0},
        {"hue out of range", skin::write_she(one_colour_skin(9, 9, 9)), "", 181},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(attach_resource(c.bytes, c.password, c.hue), 0) << c.fault;
        EXPECT_EQ(rt::testing::applied_style_sheet(), sheet) << c.fault;
    }
    // The same resource opens with its own password, so the refusal above was due to the password
    // alone.
    EXPECT_EQ(attach_resource(locked(), "parent"), 1) << "the right password opens it";
}

} // namespace
