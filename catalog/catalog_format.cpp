/*
 * Converts between a plain catalog text and its stored form, and splits the plain text into names.
 * Packing joins the names with CR LF, appends "*" and the key, then riffles the bytes and puts a
 * filler after each. Unscrambling drops the fillers, undoes the riffle and checks the key before
 * it hands out the names, so a change to the byte order on one side needs the same change on the
 * other.
 */
#include "catalog_format.h"

#include "runtime/text.h"

#include <algorithm>
#include <random>

namespace catalog {

UnscrambledCatalog unscramble_catalog_text(std::string_view stored, std::string_view key) {
    const size_t n = stored.size();
    if (n <= 3)
        return {std::string(stored.rbegin(), stored.rend()), true};

    // Every other byte, starting with the first, then undo the riffle.
    const size_t m = (n + 1) / 2;
    // For the ten stored bytes "a?c?b?d?e?", m is 5 and k is 2: the loop pairs a with b and c with
    // d, and the odd last byte e follows, giving "abcde".
    const size_t k = m / 2;
    std::string plain;
    plain.reserve(m);
    for (size_t j = 0; j < k; ++j) {
        plain.push_back(stored[2 * j]);
        plain.push_back(stored[2 * (k + j)]);
    }
    if (m % 2 == 1)
        plain.push_back(stored[2 * (m - 1)]);

    // The first "*" ends the names, so a name holding one would be cut there and its rest compared
    // as the key.
    size_t star = plain.find('*');
    if (star == std::string::npos)
        return {std::move(plain), true};
    std::string_view trailer = std::string_view(plain).substr(star + 1);
    // Only the trailer is trimmed, so a key that itself ends in a blank never matches.
    while (!trailer.empty() && (trailer.back() == ' ' || trailer.back() == '\t' ||
                                trailer.back() == '\r' || trailer.back() == '\n'))
        trailer.remove_suffix(1);
    if (trailer != key)
        return {std::string(), false};
    plain.resize(star);
    return {std::move(plain), true};
}

std::string scramble_catalog(std::string_view plain,
                             const std::function<unsigned char()>& next_filler) {
    const size_t m = plain.size();
    if (m <= 1)
        return std::string(plain);
    const size_t k = m / 2;
    std::string riffled(m, '\0');
    for (size_t j = 0; j < k; ++j) {
        riffled[j] = plain[2 * j];
        riffled[k + j] = plain[2 * j + 1];
    }
    if (m % 2 == 1)
        riffled[m - 1] = plain[m - 1];

    std::string stored;
    stored.reserve(2 * m);
    for (char byte : riffled) {
        stored.push_back(byte);
        stored.push_back(static_cast<char>(next_filler()));
    }
    return stored;
}

std::string invalid_catalog_name(std::string_view name) {
    if (name.find('*') != std::string_view::npos)
        return "a name must not contain \"*\"";
    if (name.find_first_of("\r\n") != std::string_view::npos)
        return "a name must not contain a line break";
    if (name.find('\0') != std::string_view::npos)
        return "a name must not contain a zero byte";
    return {};
}

std::string pack_catalog(const std::vector<std::string>& names, std::string_view key) {
    std::string plain;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            plain += "\r\n";
        plain += names[i];
    }
    plain += "*";
    plain += key;
    std::random_device entropy;
    std::mt19937 generator(entropy());
    // The range starts at 1 because a filler must not be 0.
    std::uniform_int_distribution<int> filler(1, 255);
    return scramble_catalog(plain, [&] { return static_cast<unsigned char>(filler(generator)); });
}

// The views point into `text`, which must outlive them. A lone CR or LF does not split, and
// "a\r\n\r\nb" gives an empty middle line.
std::vector<std::string_view> split_list_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string_view content_title(std::string_view file_name) {
    size_t dot = file_name.find('.');
    // A name without "." has no title: the title is cut before a "." that is not there.
    return dot == std::string_view::npos ? std::string_view() : file_name.substr(0, dot);
}

} // namespace catalog
