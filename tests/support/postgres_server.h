// A PostgreSQL server of the test's own: a fresh cluster in a temp folder, writing to its
// write-ahead log only what its clients make it write, reached only through
// a Unix socket in that folder (no TCP), so that it never meets a cluster the machine runs
// already. initdb and postgres refuse to run as root, so under root they run as "nobody". The
// test process stays the server's parent: the server is stopped and its folder removed at the
// end, and if the test dies the server gets SIGQUIT and stops at once.
#pragma once

#include "temp_dir.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class PostgresServer {
  public:
    // The folder of the server's programs (initdb, postgres); empty when they are not
    // installed.
    static std::filesystem::path programs();

    // Throws std::runtime_error, with the server's log, when the server cannot start.
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;
    // The postmaster; each session's backend is its child.
    pid_t pid() const { return postmaster_; }

    // The superuser's name.
    static constexpr const char* admin = "lanmei_admin";
    // "postgresql://USER@/DATABASE?host=…&port=…&passfile=…": the socket folder, and the
    // password file that remember_password() fills; with a password, that password in the
    // address instead of the file.
    std::string address(const std::string& user, const std::string& database,
                        const std::string& password = "") const;
    const std::filesystem::path& socket_folder() const { return folder_.path(); }
    // Lets address() sign in as `user` with `password`.
    void remember_password(const std::string& user, const std::string& password);
    // Runs statements as the superuser in `database`; true when they succeeded.
    bool run_as_admin(const std::string& database, const std::string& sql) const;
    // The first value of a query run as the superuser in `database`; nothing when it fails.
    std::optional<std::string> query_as_admin(const std::string& database,
                                              const std::string& sql) const;

    // The gateway's database as operators make it: `database` created, then filled from
    // `sqlite_file` by lanmei-load-postgresql (at `loader`), which sets up `role` with a fresh
    // random password that address() remembers. Throws when a step fails.
    struct GatewayDatabase {
        std::string address; // the role's, through the password file
        std::string password;
    };
    // `loader_options` are passed on to the loader (--copies, --pool).
    GatewayDatabase load_gateway_database(const std::filesystem::path& loader,
                                          const std::filesystem::path& sqlite_file,
                                          const std::string& database, const std::string& role,
                                          const std::vector<std::string>& loader_options = {});

  private:
    void stop();

    TempDir folder_;
    std::filesystem::path passfile_;
    pid_t postmaster_ = -1;
};

// A random password of 32 hexadecimal digits.
std::string random_password();

} // namespace testsupport
