// What the program's views may show and where their pages may take themselves.
#pragma once

#include <string>
#include <string_view>

namespace rt {

// The content service's site: the origin of this address (GBK). A page a view shows may
// navigate itself only there and among the program's own pages; a link elsewhere does nothing.
// An address that is not an absolute http or https address names no site.
void set_web_site(std::string_view base_address);

// How the views and players take an address: web addresses go to the network, program paths
// (below the program directory, no ".." part) are served from disk, anything else (another
// scheme such as "file:", "javascript:" or "data:", a path elsewhere) is refused.
enum class AddressKind { web, program_file, refused };
AddressKind address_kind(std::string_view address);

} // namespace rt
