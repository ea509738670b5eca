// A child's double-click: a category's list shown (as its button would show it) with one entry
// whose copy is in "data", and the double-click on it.
#pragma once

#include "temp_dir.h"

#include <string>

namespace rt {
class Window;
}

namespace testsupport {

// `list_path_utf8` as the program names lists ("\data\儿童故事.ini", "\cy.txt").
void play_from_list(rt::Window& window, const TempDir& program_dir,
                    const std::string& list_path_utf8, const std::string& name_utf8,
                    const std::string& bytes = "words");

} // namespace testsupport
