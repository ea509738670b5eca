#include "guard_link.h"

#include "build_settings.h"
#include "runtime/local_socket.h"

#include <memory>
#include <sys/stat.h>

namespace parental {
namespace {

// A request waits this long: the guard answers from memory and its own small database.
constexpr int guard_answer_ms = 2000;
// A password it checks or stores takes a memory-hard hash, which a busy computer can stretch
// to seconds: the parent waits for it rather than being told the guard is not there.
constexpr int password_answer_ms = 20000;

struct GuardLink {
    std::optional<std::string> marker_for_tests, socket_for_tests;
    std::unique_ptr<rt::LocalLineClient> client;
    bool answering = false;
};

GuardLink& link() {
    static GuardLink state;
    return state;
}

std::string socket_path() {
    return link().socket_for_tests.value_or(build_settings::guard_socket);
}

} // namespace

bool guard_installed() {
    struct stat marker {};
    return stat(link().marker_for_tests.value_or(build_settings::guard_marker).c_str(), &marker) ==
           0;
}

std::optional<std::string> ask_guard(std::string_view request) {
    GuardLink& state = link();
    if (!state.client)
        state.client = std::make_unique<rt::LocalLineClient>(socket_path());
    if (!state.client->connected() && state.client->ask("LANMEI-GUARD 1", guard_answer_ms) !=
                                          std::optional<std::string>("OK 1")) {
        state.client->disconnect();
        state.answering = false;
        return std::nullopt;
    }
    const bool hashes = request.starts_with("UNLOCK ") || request.starts_with("PASSWORD ");
    std::optional<std::string> reply =
        state.client->ask(request, hashes ? password_answer_ms : guard_answer_ms);
    state.answering = reply.has_value();
    return reply;
}

bool guard_answering() {
    return link().answering;
}

void disconnect_guard() {
    if (link().client)
        link().client->disconnect();
}

namespace testing {
void set_guard_paths(std::optional<std::string> marker, std::optional<std::string> socket) {
    GuardLink& state = link();
    state.marker_for_tests = std::move(marker);
    state.socket_for_tests = std::move(socket);
    state.client.reset();
    state.answering = false;
}
} // namespace testing

} // namespace parental
