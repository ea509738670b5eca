// Matching content file names against a search text, character by character in GBK.
//
// A GBK lead byte (0x81-0xFE) starts a two-byte character whose second byte may fall in the
// ASCII range (0x40-0x7E). Byte-wise rules would lower-case that byte into another character,
// or match the second byte of one character together with the first byte of the next.
#pragma once

#include <string>
#include <string_view>

namespace catalog {

// The text with its single-byte ASCII letters lower-cased; two-byte characters stay whole.
std::string lower_ascii_letters(std::string_view gbk);

// True when `part` occurs in `name` at the start of one of its characters. Case-sensitive.
bool contains_at_character_start(std::string_view name, std::string_view part);

} // namespace catalog
