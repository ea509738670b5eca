// The recent list "cy.txt": names of played files, most recent first, shown in the content list.
#pragma once

namespace catalog {

// Hides the topic panel and fills the content list from "cy.txt" (a missing file leaves the
// list as it is).
void show_recent_list();

} // namespace catalog
