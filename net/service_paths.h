// The names of the content service's addresses, shared by the program and the service.
#pragma once

namespace net::service_paths {

// The entry page; its body is the service's base address.
inline constexpr const char* entry_page = "lmxw.asp";
// Catalogs and content files, under the base address.
inline constexpr const char* content_folder = "lmwz/";
// The database gateway's folder and script, under the base address.
inline constexpr const char* gateway_folder = "db/";
inline constexpr const char* gateway_script = "miro2.asp";

} // namespace net::service_paths
