// The browser engine's cache that later starts reuse: the Flash runtime's files as the engine
// fetched them and the code it compiled from them, so that a later start neither fetches nor
// compiles them again. It lives in the temporary directory, private to the user, and one
// program at a time holds it; the others keep their caches in memory.
#pragma once

#include <QString>
#include <cstdint>

namespace rt::detail {

// The folder's native path, held by this process from the first call on; empty when another
// program holds it or the name is taken by anything but this user's private folder.
QString web_cache_folder();

// The local web server's port at the last start, so that the engine finds what it cached
// under the same address; 0 when none is known. Kept in the cache folder.
std::uint16_t remembered_server_port();
void remember_server_port(std::uint16_t port);

} // namespace rt::detail
