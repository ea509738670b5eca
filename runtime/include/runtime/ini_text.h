// INI text, read and changed as bytes, with the rules every settings file of the program
// follows: a missing section or key reads as nothing; section names and keys are compared
// after trimming the blanks around them; a value is exactly what stands after the first "="
// (never trimmed); a change replaces the key's line in place, else adds the key after its
// section's last line, adding the section at the end when it is missing; lines end in CR LF.
// Free of the toolkit, so that the parents' guard reads the program's settings file by the
// same rules as the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

struct IniEntry {
    std::string section, key, value;
};

// The value of the key in the section; none when the section or the key is missing.
std::optional<std::string> ini_find_in(std::string_view text, std::string_view section,
                                       std::string_view key);
// The text with each entry set in turn.
std::string ini_set_in(std::string_view text, const std::vector<IniEntry>& entries);

} // namespace rt
