// The gateway's address for a statement, as the program sends it: scrambled with the build's
// keys and stamped with the local time, as the program stamps it with the server's.
#pragma once

#include <string>

namespace testsupport {

// "/db/miro2.asp?AC=…&SQL=…" for a query of the statement (UTF-8).
std::string gateway_query_target(const std::string& statement_utf8);

// "/db/miro2.asp?AC=…" for the server's time, the request the program makes twice at start-up.
std::string gateway_time_target();

} // namespace testsupport
