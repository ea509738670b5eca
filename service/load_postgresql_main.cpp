// lanmei-load-postgresql --from FILE.sqlite --admin ADDRESS [--role NAME] [--password-file FILE]
//                        [--copies C] [--pool N]
// Loads the published tables of the gateway's SQLite database into the PostgreSQL database at
// ADDRESS (a superuser's connection) and sets up the read-only role the gateway connects as,
// with the password on the first line of FILE (none without it), for C copies of the service
// that each keep N sessions (lanmei-service --database-pool N).
#include "postgres_loader.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

constexpr const char* usage = "usage: lanmei-load-postgresql --from FILE.sqlite --admin ADDRESS "
                              "[--role NAME] [--password-file FILE] [--copies C] [--pool N]\n";

// A whole number from 1 to `most`; nothing otherwise.
std::optional<int> count_from(const std::string& text, int most) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > most)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

int main(int argc, char** argv) {
    service::PostgresLoad load;
    std::string password_file;
    if ((argc - 1) % 2 != 0) {
        std::fputs(usage, stderr);
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--from")
            load.sqlite_file = value;
        else if (flag == "--admin")
            load.admin_address = value;
        else if (flag == "--role")
            load.gateway_role = value;
        else if (flag == "--password-file")
            password_file = value;
        else if (flag == "--copies" && count_from(value, 1000))
            load.copies = *count_from(value, 1000);
        else if (flag == "--pool" && count_from(value, 32))
            load.pool = *count_from(value, 32);
        else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (load.sqlite_file.empty() || load.admin_address.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    // The password comes from a file so that it never shows in the process list.
    if (!password_file.empty()) {
        std::ifstream in(password_file);
        if (!in || !std::getline(in, load.gateway_password) || load.gateway_password.empty()) {
            std::fprintf(stderr, "lanmei-load-postgresql: no password in %s\n",
                         password_file.c_str());
            return 2;
        }
    }
    const std::string error = service::load_into_postgres(load);
    if (!error.empty()) {
        std::fprintf(stderr, "lanmei-load-postgresql: %s\n", error.c_str());
        return 1;
    }
    std::printf("lanmei-load-postgresql: loaded; the gateway connects as %s, at most %d "
                "sessions at once (%d copies of %d sessions and a spare each)\n",
                load.gateway_role.c_str(), service::connection_limit(load), load.copies, load.pool);
    return 0;
}
