/*
 * Lower-cases and searches GBK names by stepping a whole character at a time, so a second byte is
 * never taken for a letter or a match start.
 */
#include "name_match.h"

#include "runtime/text.h"

namespace catalog {
using rt::character_length;

std::string lower_ascii_letters(std::string_view gbk) {
    std::string lowered(gbk);
    for (size_t i = 0; i < lowered.size(); i += character_length(lowered, i))
        if (lowered[i] >= 'A' && lowered[i] <= 'Z')
            lowered[i] = static_cast<char>(lowered[i] - 'A' + 'a');
    return lowered;
}

bool contains_at_character_start(std::string_view name, std::string_view part) {
    if (part.empty())
        return true;
    // The bound is a sum because name.size() - part.size() would wrap around for a longer part.
    for (size_t i = 0; i + part.size() <= name.size(); i += character_length(name, i))
        if (name[i] == part[0] && name.compare(i, part.size(), part) == 0)
            return true;
    return false;
}

} // namespace catalog
