// The words of the lock's protocol that the program and the guard both write: bytes as hex,
// so that no byte of a name, password or file can end a word or a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lock {

std::string words_hex(std::string_view bytes);
// None unless the text is an even number of hex digits.
std::optional<std::string> from_words_hex(std::string_view hex);
// A decimal whole number that is the whole word ("-1" included); none for anything else.
std::optional<std::int64_t> whole_number(std::string_view word);

} // namespace lock
