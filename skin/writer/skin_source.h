// A skin as its author writes it, and its ".SHE" resource. The readable source:
//
//   # a comment
//   [colours]
//   sky = #7ec8f5          a colour the adjustments turn
//   paper = #ffffff fixed   one they leave alone
//   [kind super_button:hover]
//   border-color = @sky     "@name" is a colour of the table
//   [control 超级按钮1]     one control, by its layout name
//   background-color = @sky
//
// and optionally a [lock] section with "password = ...".
#pragma once

#include "she_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skin {

struct SkinColour {
    std::string name;
    std::uint8_t red = 0, green = 0, blue = 0;
    bool fixed = false;
};

struct SkinRule {
    she_target target = SHE_TARGET_KIND;
    std::string selector; // a kind with its part, or a control name in GBK
    std::string property;
    std::string value;
};

struct SkinSource {
    std::vector<SkinColour> colours;
    std::vector<SkinRule> rules;
    std::string password; // empty: an open resource
};

// Reads the source text (UTF-8). On a mistake, nullopt and a message naming its line.
std::optional<SkinSource> parse_skin_source(std::string_view utf8_text, std::string& error);

// The resource: header, colour table, rules and their texts, each text stored once.
std::vector<unsigned char> write_she(const SkinSource& skin);

} // namespace skin
