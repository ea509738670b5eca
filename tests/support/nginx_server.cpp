/*
 * Runs nginx as a child process over a static tree, either published here from a library or handed
 * in ready. Both constructors pick a port, then fill the configuration templates into the run
 * folder, start the process and return only once the port accepts connections. The destructor
 * stops the process and waits for it, while the run folder still exists.
 */
#include "nginx_server.h"

#include "loopback.h"
#include "static_tree.h"

#include <chrono>
#include <csignal>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace testsupport {
namespace {

constexpr const char* installed_program = "/usr/sbin/nginx";
constexpr auto start_bound = std::chrono::seconds(10);

// The configuration text with every @PLACE@ replaced by its value.
std::string filled(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& values) {
    // The search resumes at the start of the inserted value, so a value must not contain its own
    // place. Pairs are applied in turn, so a later place that occurs inside an earlier value is
    // filled too.
    for (const auto& [place, value] : values)
        for (size_t at = text.find(place); at != std::string::npos; at = text.find(place, at))
            text.replace(at, place.size(), value);
    return text;
}

} // namespace

std::string NginxServer::program() {
    return access(installed_program, X_OK) == 0 ? installed_program : "";
}

// The port is chosen before anything is published, because write_static_tree is given the base
// address, which contains it.
NginxServer::NginxServer(const fs::path& library_root, int gateway_port)
    : port_(unused_loopback_port()) {
    const fs::path tree = run_dir_.path() / "tree";
    service::PublicationPlan plan = service::plan_publication(library_root / "lmwz");
    if (!plan.problems.empty())
        throw std::runtime_error("the library cannot be published: " + plan.problems.front());
    std::string error = service::write_static_tree(plan, base_address(), tree);
    if (!error.empty())
        throw std::runtime_error(error);
    configure(tree, gateway_port);
}

NginxServer::NginxServer(const PublishedTree& tree, int gateway_port)
    : port_(unused_loopback_port()) {
    configure(tree.root, gateway_port);
}

void NginxServer::configure(const fs::path& tree, int gateway_port) {
    // The main configuration names the site file by its full path, so both can live in the run
    // folder under names of their own.
    const fs::path site = run_dir_.path() / "lanmei-site.conf";
    write_bytes(site, filled(read_bytes(LANMEI_NGINX_CONFIG_DIR "/lanmei-site.conf"),
                             {{"@LISTEN@", "127.0.0.1:" + std::to_string(port_)},
                              {"@TREE@", tree.string()},
                              {"@GATEWAY@", "127.0.0.1:" + std::to_string(gateway_port)},
                              {"@LOG_DIR@", run_dir_.native()}}));
    write_bytes(run_dir_.path() / "nginx.conf",
                filled(read_bytes(LANMEI_NGINX_CONFIG_DIR "/nginx.conf"),
                       {{"@RUN_DIR@", run_dir_.native()}, {"@SITE@", site.string()}}));
    start();
}

void NginxServer::start() {
    const std::string run = run_dir_.native();
    // With "daemon off;" the master stays the direct child of the test, so pid_ is the master
    // itself and waitpid can see it end. The -e option sends errors to the run folder even before
    // the configuration is read, and a failed start is reported from that log.
    std::vector<std::string> words = {program(),           "-p", run + "/",          "-c",
                                      run + "/nginx.conf", "-e", run + "/error.log", "-g",
                                      "daemon off;"};
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which must stay alive and unchanged until
    // execv; the null pointer marks the end of the list.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // As root, nginx runs as "nobody", who then owns the run folder to write its pid, log and
    // temp files there; the published tree is readable by all.
    std::optional<std::pair<uid_t, gid_t>> unprivileged;
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody || chown(run.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            throw std::runtime_error("cannot hand the run folder to the user nobody");
        unprivileged = std::make_pair(nobody->pw_uid, nobody->pw_gid);
    }
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Groups go first, then the group id, then the user id: once the user id is given up, the
        // process may no longer change the other two.
        if (unprivileged && (setgroups(0, nullptr) != 0 || setgid(unprivileged->second) != 0 ||
                             setuid(unprivileged->first) != 0))
            _exit(126);
        // nginx ends with the test program, however that ends (set after the user change,
        // which clears it).
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves out the exit handlers and stdio buffers that
        // the child copied from the test program.
        _exit(127);
    }

    const auto give_up_at = std::chrono::steady_clock::now() + start_bound;
    while (!accepts_connections(port_)) {
        int status = 0;
        // Looking for an ended child in each round reports a bad configuration at once, with its
        // log, instead of after the full ten seconds. This waitpid also reaps the child, so pid_
        // is reset and no longer names it.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("nginx ended at start: " +
                                     read_bytes(run_dir_.path() / "error.log"));
        }
        if (std::chrono::steady_clock::now() > give_up_at) {
            // A constructor that throws gets no destructor call, so the child has to be killed and
            // reaped here.
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            throw std::runtime_error("nginx did not answer in time");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

NginxServer::~NginxServer() {
    // kill treats 0 and negative values as process groups or as every process it may signal, so
    // only a real child's number may get past this check.
    if (pid_ <= 0)
        return;
    // A fast stop: the master ends its workers, then itself.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

} // namespace testsupport
