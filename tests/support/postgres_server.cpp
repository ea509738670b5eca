/*
 * Runs a throwaway PostgreSQL cluster in a temp folder, reachable only through a Unix socket
 * there. The constructor runs initdb to its end, starts the server and polls until it takes
 * connections; the destructor shuts it down. Passwords are random and collected in a passfile,
 * which lets later connections be made from an address without a password. The admin helpers open
 * a connection per call, and load_gateway_database builds on them to create a database and have an
 * external loader fill it.
 */
#include "postgres_server.h"
#include "stop_child.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace testsupport {
namespace {

// The socket's name carries a port number even without TCP; the folder is the test's own.
constexpr int socket_port = 5432;
constexpr auto start_bound = std::chrono::seconds(60);
constexpr auto stop_bound = std::chrono::seconds(30);
constexpr auto poll_interval = std::chrono::milliseconds(20);

// The ids count only when switch_to is set; the default value means that the child keeps the
// test's own user.
struct ServerUser {
    bool switch_to = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// "nobody" when the test runs as root; the test's own user otherwise.
ServerUser server_user() {
    if (geteuid() != 0)
        return {};
    const passwd* nobody = getpwnam("nobody");
    if (!nobody)
        throw std::runtime_error("no user \"nobody\" to run the PostgreSQL server as");
    return {true, nobody->pw_uid, nobody->pw_gid};
}

// Starts a program as the server user, its output appended to `log`. The child gets SIGQUIT
// when the test process dies, which ends a postmaster at once.
pid_t spawn(const std::vector<std::string>& arguments, const fs::path& log,
            const ServerUser& user) {
    // The argument list and the log path are made before the fork because they allocate memory,
    // which a child of a threaded process may not safely do before exec. execv takes non-const
    // pointers but does not change the strings, hence the cast.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string log_path = log.string();
    // Taken before the fork, so that the child can tell later whether its parent is still the same
    // process.
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child != 0)
        return child;
    // Only async-signal-safe calls from here to exec.
    const int output = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The child reads nothing from the test's terminal, and its output and errors share the log.
    // The log is opened before the user change, with the test's own rights, and the descriptor
    // stays usable afterwards.
    const int input = open("/dev/null", O_RDONLY);
    if (output < 0 || input < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0)
        _exit(126);
    // The order matters: after setuid the process has lost the right to change its groups.
    if (user.switch_to &&
        (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0))
        _exit(126);
    // After the user change, which clears it.
    prctl(PR_SET_PDEATHSIG, SIGQUIT);
    // If the test process died between the fork and the prctl call, no signal would ever come. The
    // child then has another parent, and ends here instead of being left running.
    if (getppid() != parent)
        _exit(125);
    execv(argv[0], argv.data());
    _exit(127);
}

// Does nothing when the server runs as the test's own user, who owns the files already.
void hand_over(const fs::path& path, const ServerUser& user) {
    if (user.switch_to && chown(path.c_str(), user.uid, user.gid) != 0)
        throw std::runtime_error("cannot hand " + path.string() + " to the server's user");
}

} // namespace

fs::path PostgresServer::programs() {
    fs::path newest;
    // With an error code instead of an exception, a missing folder gives an empty loop and so an
    // empty path, which the constructor turns into its own message.
    std::error_code error;
    for (const fs::directory_entry& version :
         fs::directory_iterator("/usr/lib/postgresql", error)) {
        const fs::path bin = version.path() / "bin";
        // Versions are compared as numbers, since as text "9" would come after "15". newest ends
        // in "bin", so its parent folder carries the version: for ".../15/bin" that is 15. A
        // version counts only if it has both programs.
        if (fs::exists(bin / "initdb") && fs::exists(bin / "postgres") &&
            (newest.empty() || std::stoi(version.path().filename().string()) >
                                   std::stoi(newest.parent_path().filename().string())))
            newest = bin;
    }
    return newest;
}

std::string random_password() {
    std::ifstream random("/dev/urandom", std::ios::binary);
    unsigned char bytes[16] = {};
    random.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    static const char digits[] = "0123456789abcdef";
    std::string password;
    // Each byte gives two digits, high half first: 0x3c becomes "3c", and 16 bytes become 32
    // characters. Hex digits need no escaping in a connection address or in the passfile.
    for (unsigned char byte : bytes) {
        password += digits[byte >> 4];
        password += digits[byte & 15];
    }
    return password;
}

PostgresServer::PostgresServer() {
    const fs::path bin = programs();
    if (bin.empty())
        throw std::runtime_error("PostgreSQL's server programs are not installed");
    const ServerUser user = server_user();
    const fs::path folder = folder_.path();
    const fs::path log = folder / "server.log";
    passfile_ = folder / "passfile";
    // initdb creates the data folder in here and the server its socket, so their user must own the
    // folder before either starts.
    hand_over(folder, user);

    const std::string admin_password = random_password();
    const fs::path pwfile = folder / "admin-password";
    // initdb takes the admin password from this file, which keeps it off the command line. It has
    // to be handed over too, since initdb reads it as the server's user.
    write_bytes(pwfile, admin_password + "\n");
    hand_over(pwfile, user);
    remember_password(admin, admin_password);

    auto log_text = [&log] { return read_bytes(log); };
    const pid_t initdb = spawn({(bin / "initdb").string(), "--pgdata=" + (folder / "data").string(),
                                std::string("--username=") + admin, "--pwfile=" + pwfile.string(),
                                "--auth-local=scram-sha-256", "--auth-host=reject",
                                "--encoding=UTF8", "--locale=C", "--no-sync", "--no-instructions"},
                               log, user);
    int status = 0;
    waitpid(initdb, &status, 0);
    // Removed before the status is looked at, so the password file is gone whether or not initdb
    // succeeded.
    fs::remove(pwfile);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("initdb failed:\n" + log_text());

    // An empty listen_addresses turns TCP off, and -k puts the socket into the test's folder, so
    // servers of parallel tests can share one port number. With fsync and full_page_writes off, a
    // crash of the machine could ruin the data, which is acceptable because the cluster lasts no
    // longer than the test.
    postmaster_ =
        spawn({(bin / "postgres").string(), "-D", (folder / "data").string(), "-k", folder.string(),
               "-p", std::to_string(socket_port), "-c", "listen_addresses=", "-c", "fsync=off",
               "-c", "full_page_writes=off", "-c", "max_connections=50",
               // The server writes nothing to its log of its own accord (no vacuum, no standby
               // snapshots), so that a test can tell whether a statement wrote.
               "-c", "autovacuum=off", "-c", "wal_level=minimal", "-c", "max_wal_senders=0"},
              log, user);
    const std::string probe = address(admin, "postgres");
    const auto deadline = std::chrono::steady_clock::now() + start_bound;
    // PQping reports whether the server takes connections and needs no valid login for that, so
    // the loop waits for start-up alone.
    while (PQping(probe.c_str()) != PQPING_OK) {
        if (waitpid(postmaster_, &status, WNOHANG) == postmaster_) {
            // waitpid has already reaped the process, so its number must not be signalled later.
            postmaster_ = -1;
            throw std::runtime_error("the PostgreSQL server ended at start:\n" + log_text());
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // The destructor does not run for a constructor that throws, so the server is stopped
            // here.
            stop();
            throw std::runtime_error("the PostgreSQL server did not answer:\n" + log_text());
        }
        std::this_thread::sleep_for(poll_interval);
    }
}

PostgresServer::~PostgresServer() {
    stop();
}

// May be called again: postmaster_ is -1 after the first stop, and further calls return at once.
void PostgresServer::stop() {
    if (postmaster_ <= 0)
        return;
    // Fast shutdown: open sessions are ended, the cluster is left consistent.
    end_child(postmaster_, SIGINT, stop_bound);
    postmaster_ = -1;
}

std::string PostgresServer::address(const std::string& user, const std::string& database,
                                    const std::string& password) const {
    const std::string where =
        "@/" + database + "?host=" + folder_.native() + "&port=" + std::to_string(socket_port);
    if (!password.empty())
        return "postgresql://" + user + ":" + password + where;
    return "postgresql://" + user + where + "&passfile=" + passfile_.string();
}

bool PostgresServer::run_as_admin(const std::string& database, const std::string& sql) const {
    PGconn* conn = PQconnectdb(address(admin, database).c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    // True only for statements that return no rows, such as create or insert; a select gives false
    // even when it works. A failed connection also ends up as false, because PQexec and
    // PQresultStatus accept it and report an error.
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    PQfinish(conn);
    return ok;
}

std::optional<std::string> PostgresServer::query_as_admin(const std::string& database,
                                                          const std::string& sql) const {
    PGconn* conn = PQconnectdb(address(admin, database).c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    std::optional<std::string> value;
    // Gives the first column of the first row as text. An error or an empty result gives no value,
    // while an SQL null gives an empty string, as PQgetvalue returns it.
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0 && PQnfields(result) > 0)
        value = PQgetvalue(result, 0, 0);
    PQclear(result);
    PQfinish(conn);
    return value;
}

PostgresServer::GatewayDatabase
PostgresServer::load_gateway_database(const fs::path& loader, const fs::path& sqlite_file,
                                      const std::string& database, const std::string& role,
                                      const std::vector<std::string>& loader_options) {
    // The name goes into the statement unquoted, where PostgreSQL folds it to lower case, but into
    // the address as it is: "Lessons" would create "lessons" and then fail to connect. It
    // therefore has to be a plain lower-case identifier.
    if (!run_as_admin("postgres", "create database " + database))
        throw std::runtime_error("cannot create the database " + database);
    // The address leaves the password out and relies on the passfile entry added next; the
    // password is also returned by itself for callers that need it.
    GatewayDatabase loaded{address(role, database), random_password()};
    remember_password(role, loaded.password);
    // The loader reads the role's password from a file, never from its command line.
    const fs::path password_file = folder_.path() / "gateway-password";
    write_bytes(password_file, loaded.password + "\n");
    fs::permissions(password_file, fs::perms::owner_read | fs::perms::owner_write);
    const std::string admin_address = address(admin, database);
    std::vector<std::string> words = {loader.string(),
                                      "--from",
                                      sqlite_file.string(),
                                      "--admin",
                                      admin_address,
                                      "--role",
                                      role,
                                      "--password-file",
                                      password_file.string()};
    // The caller's options come last, after the fixed ones.
    words.insert(words.end(), loader_options.begin(), loader_options.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls from here to exec.
        const int quiet = open("/dev/null", O_WRONLY);
        // Only standard output is silenced; the loader's error messages still reach the test's own
        // error output. Unlike the server, the loader keeps the test's user, who can read the
        // password file.
        if (quiet < 0 || dup2(quiet, 1) < 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The loader has ended by now, and the file is removed before the check so that a failure does
    // not leave it behind.
    fs::remove(password_file);
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("lanmei-load-postgresql failed");
    return loaded;
}

void PostgresServer::remember_password(const std::string& user, const std::string& password) {
    std::ofstream out(passfile_, std::ios::app);
    // The stars match any host, port and database, so the entry depends on the user alone. libpq
    // takes the first line that matches, so a second password added for the same user would not be
    // used.
    out << "*:*:*:" << user << ":" << password << "\n";
    out.close();
    // libpq ignores a password file that group or others can access, so the rights are narrowed to
    // the owner after each write.
    fs::permissions(passfile_, fs::perms::owner_read | fs::perms::owner_write);
}

} // namespace testsupport
