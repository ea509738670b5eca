// The stored catalog format: a list of content file names, riffled and spread with filler
// bytes, ending in "*" and the catalog key.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace catalog {

struct UnscrambledCatalog {
    std::string body;   // the names, lines separated by CR LF
    bool key_ok = true; // false when a trailer was found and its key differs
};

// Undoes the stored form: a stored text of three bytes or fewer comes back reversed, a plain
// text without "*" whole, and a trailer whose key differs gives empty text and key_ok false.
UnscrambledCatalog unscramble_catalog_text(std::string_view stored, std::string_view key);

// The stored form of a plain text. Fillers come from `next_filler`, which must never give 0.
// Plain texts of one byte or less are stored as they are; longer ones always end in a filler,
// so that the stored text is longer than three bytes and reads back unreversed.
std::string scramble_catalog(std::string_view plain,
                             const std::function<unsigned char()>& next_filler);

// A stored catalog listing these GBK names. Names must not hold "*", CR, LF or a zero byte
// (see invalid_catalog_name).
std::string pack_catalog(const std::vector<std::string>& names, std::string_view key);
// Why a name cannot stand in a catalog, or empty when it can.
std::string invalid_catalog_name(std::string_view name);

// The lines of a list text: split at every CR LF; an empty text gives no lines, and a text
// ending in CR LF gives no empty last line.
std::vector<std::string_view> split_list_lines(std::string_view text);

// The title of a content file name: up to, not including, its first "."; empty when the name
// has no ".".
std::string_view content_title(std::string_view file_name);

} // namespace catalog
