// The gateway's text forms, shared by the client and the service: the scrambler, the request
// prefix and the reply separators.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// "23,07,61" -> {23, 7, 61}; each part read as a whole number (leading zeros allowed).
std::vector<int> parse_scrambler_keys(std::string_view key_list);

// Each GBK character (a byte 0x81-0xFE starts a two-byte one) becomes its code XOR the next
// key, in decimal, followed by "A". A two-byte character's code is its signed 16-bit value.
std::string scramble_text(std::string_view gbk, const std::vector<int>& keys);
// The inverse; nothing when the text is not a well-formed scrambled text for these keys.
std::optional<std::string> unscramble_text(std::string_view scrambled,
                                           const std::vector<int>& keys);

// Splits at every occurrence of the separator; a text without it is one element and an empty
// text has none.
std::vector<std::string> split_text(std::string_view text, std::string_view separator);

// GBK texts of the protocol.
std::string element_separator(); // "々☆", between reply elements
std::string column_separator();  // "々", between the columns of an element
std::string prefix_marker();     // "☆々☆", after the time at the start of a statement

// "h:m:s" + prefix_marker(), numbers without leading zeros.
std::string statement_prefix(int hour, int minute, int second);

} // namespace net
