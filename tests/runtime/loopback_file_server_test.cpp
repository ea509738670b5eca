// The loopback file server against a plain socket client: what each kind of request gets,
// files larger than any socket buffer, readers that misbehave, a neighbour that holds hundreds
// of connections open, files that are opened below their folder without following links, and
// files with a second name that are refused where the handler asks so.
#include "../../runtime/src/os/loopback_file_server.h"
#include "../../runtime/src/os/open_beneath.h"
#include "support/temp_dir.h"

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using rt::os::FileAnswer;
using rt::os::LoopbackFileServer;

// A connected socket, or -1 when nothing listens there.
int connect_to(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the request and reads until the server closes the connection.
std::string exchange_with(int port, const std::string& request) {
    int fd = connect_to(port);
    EXPECT_GE(fd, 0) << "nothing listens on " << port;
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    std::string reply;
    char buffer[65536];
    ssize_t got;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        reply.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    return reply;
}

std::string body_of(const std::string& reply) {
    size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

class LoopbackFileServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        big = std::string(3 * 1024 * 1024 + 17, '\0');
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>(i * 131 % 251);
        files.write("big.wasm", big);
        files.write("folder/small.txt", "hello");
        files.write("outside/secret.ini", "secret");
        std::filesystem::create_symlink(files.path() / "big.wasm", files.path() / "link.wasm");
        std::filesystem::create_directory_symlink(files.path() / "outside",
                                                  files.path() / "linked");
        // A second name of a file elsewhere: a hard link is no symbolic link to refuse.
        std::filesystem::create_hard_link(files.path() / "outside" / "secret.ini",
                                          files.path() / "folder" / "hard.ini");
    }

    // "/name" answers that file below the temp folder; "/public/name" the same, readable by
    // pages of any origin; "/one-name/name" the same, if the file has no other name;
    // "/refused" is refused by the handler.
    FileAnswer answer(std::string_view target) {
        ++calls;
        std::string name(target.substr(1));
        if (name == "refused")
            return {};
        bool public_file = name.starts_with("public/");
        if (public_file)
            name = name.substr(7);
        bool one_name = name.starts_with("one-name/");
        if (one_name)
            name = name.substr(9);
        return {200, "application/wasm", files.native(), name, public_file, one_name};
    }

    std::string request(const std::string& line, const std::string& extra = "") {
        return line + "\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n" + extra +
               "\r\n";
    }

    testsupport::TempDir files;
    std::string big;
    std::atomic<int> calls{0};
    LoopbackFileServer server{
        [this](std::string_view, std::string_view target) { return answer(target); }};
};

TEST_F(LoopbackFileServerTest, GetSendsTheWholeFileAndHeadOnlyItsLength) {
    ASSERT_TRUE(server.listening());
    std::string reply = exchange_with(server.port(), request("GET /big.wasm HTTP/1.1"));
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(reply.find("\r\nContent-Type: application/wasm\r\n"), std::string::npos);
    EXPECT_NE(reply.find("\r\nContent-Length: " + std::to_string(big.size()) + "\r\n"),
              std::string::npos);
    EXPECT_TRUE(body_of(reply) == big) << "body of " << body_of(reply).size() << " bytes";

    reply = exchange_with(server.port(), request("HEAD /big.wasm HTTP/1.1"));
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(reply.find("Content-Length: " + std::to_string(big.size())), std::string::npos);
    EXPECT_EQ(body_of(reply), "");
}

TEST_F(LoopbackFileServerTest, OnlyPublicFilesAreGrantedToOtherOrigins) {
    std::string own = exchange_with(server.port(), request("GET /folder/small.txt HTTP/1.1"));
    std::string open =
        exchange_with(server.port(), request("GET /public/folder/small.txt HTTP/1.1"));
    EXPECT_EQ(body_of(own), "hello");
    EXPECT_EQ(own.find("Access-Control-Allow-Origin"), std::string::npos);
    EXPECT_NE(open.find("\r\nAccess-Control-Allow-Origin: *\r\n"), std::string::npos);
}

TEST_F(LoopbackFileServerTest, WhatCannotBeServedGetsAnEmptyRefusal) {
    const std::string port = std::to_string(server.port());
    struct Case {
        std::string request;
        const char* status_line;
    } cases[] = {
        {request("GET /refused HTTP/1.1"), "HTTP/1.1 404 Not Found\r\n"},
        {request("GET /missing HTTP/1.1"), "HTTP/1.1 404 Not Found\r\n"},
        {request("GET /folder HTTP/1.1"), "HTTP/1.1 404 Not Found\r\n"},            // not a file
        {request("GET /link.wasm HTTP/1.1"), "HTTP/1.1 404 Not Found\r\n"},         // a link
        {request("GET /linked/secret.ini HTTP/1.1"), "HTTP/1.1 404 Not Found\r\n"}, // through one
        {request("GET /folder/../big.wasm HTTP/1.1"), "HTTP/1.1 404 Not Found\r\n"},
        // A file that has another name somewhere, where the handler wants files of one name.
        {request("GET /one-name/folder/hard.ini HTTP/1.1"), "HTTP/1.1 404 Not Found\r\n"},
        // A name that leads here from elsewhere (DNS rebinding), or none at all.
        {"GET /big.wasm HTTP/1.1\r\nHost: attacker.example:" + port + "\r\n\r\n",
         "HTTP/1.1 403 Forbidden\r\n"},
        {"GET /big.wasm HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n",
         "HTTP/1.1 403 Forbidden\r\n"},
        {"GET /big.wasm HTTP/1.1\r\n\r\n", "HTTP/1.1 403 Forbidden\r\n"},
        // The head ends at the blank line: a Host line after it is not the request's.
        {"GET /big.wasm HTTP/1.1\r\n\r\nHost: 127.0.0.1:" + port + "\r\n\r\n",
         "HTTP/1.1 403 Forbidden\r\n"},
        {request("GET /big.wasm HTTP/1.1", "Host: 127.0.0.1:" + port + "\r\n"),
         "HTTP/1.1 403 Forbidden\r\n"}, // two of them
        {request("POST /big.wasm HTTP/1.1"), "HTTP/1.1 405 Method Not Allowed\r\n"},
        {"\r\n\r\n", "HTTP/1.1 405 Method Not Allowed\r\n"},
    };
    for (const Case& c : cases) {
        std::string reply = exchange_with(server.port(), c.request);
        EXPECT_TRUE(reply.starts_with(c.status_line)) << c.request << " got " << reply;
        EXPECT_NE(reply.find("Content-Length: 0\r\n"), std::string::npos) << c.request;
        EXPECT_EQ(body_of(reply), "") << c.request;
    }
    EXPECT_EQ(calls, 7) << "only GET and HEAD for this server's own name reach the handler";
}

TEST_F(LoopbackFileServerTest, AFileOfOneNameIsServedWhereOnlySuchFilesMayBe) {
    EXPECT_EQ(
        body_of(exchange_with(server.port(), request("GET /one-name/folder/small.txt HTTP/1.1"))),
        "hello");
    EXPECT_EQ(body_of(exchange_with(server.port(), request("GET /folder/hard.ini HTTP/1.1"))),
              "secret")
        << "a handler that does not ask gets the file whatever its names";
}

TEST_F(LoopbackFileServerTest, MisbehavingReadersLeaveTheServerAnswering) {
    // A head that never ends is cut off unanswered.
    std::string endless = "GET /big.wasm HTTP/1.1\r\nX: " + std::string(20000, 'a');
    EXPECT_EQ(exchange_with(server.port(), endless), "");
    // A reader that goes away in the middle of a large file: the process must not end on the
    // broken connection.
    for (int i = 0; i < 3; ++i) {
        int fd = connect_to(server.port());
        ASSERT_GE(fd, 0);
        std::string head = request("GET /big.wasm HTTP/1.1");
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        char buffer[1000];
        EXPECT_GT(::recv(fd, buffer, sizeof buffer, 0), 0);
        ::close(fd);
    }
    EXPECT_EQ(body_of(exchange_with(server.port(), request("GET /folder/small.txt HTTP/1.1"))),
              "hello");
}

TEST_F(LoopbackFileServerTest, HundredsOfIdleConnectionsDoNotKeepARealRequestOut) {
    std::vector<int> idle;
    for (int i = 0; i < 500; ++i) {
        int fd = connect_to(server.port());
        ASSERT_GE(fd, 0) << "connection " << i;
        ::send(fd, "GET /", 5, MSG_NOSIGNAL); // a head begun, never finished
        idle.push_back(fd);
    }
    EXPECT_EQ(body_of(exchange_with(server.port(), request("GET /folder/small.txt HTTP/1.1"))),
              "hello");
    // The oldest of them were closed to make room.
    char byte;
    EXPECT_EQ(::recv(idle.front(), &byte, 1, MSG_DONTWAIT), 0);
    for (int fd : idle)
        ::close(fd);
}

TEST(LoopbackFileServer, AHeadThatDribblesInIsClosedAtOneDeadline) {
    testsupport::TempDir files;
    rt::os::LoopbackServerLimits limits;
    limits.head_deadline_ms = 300;
    LoopbackFileServer server([](std::string_view, std::string_view) { return FileAnswer{}; },
                              limits);
    int fd = connect_to(server.port());
    ASSERT_GE(fd, 0);
    // A byte every 50 ms would keep a per-read time-out from ever firing.
    const std::string head = "GET /a-long-way-to-a-file-that-never-arrives HTTP/1.1\r\n";
    bool closed = false;
    for (std::size_t i = 0; i < head.size() * 4 && !closed; ++i) {
        ::send(fd, &head[i % head.size()], 1, MSG_NOSIGNAL);
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 50) == 1) {
            char byte;
            closed = ::recv(fd, &byte, 1, 0) <= 0;
        }
    }
    EXPECT_TRUE(closed) << "the slow head was never closed";
    ::close(fd);
}

TEST(LoopbackFileServer, EndsItsListenerWhenDestroyed) {
    int port;
    {
        LoopbackFileServer server([](std::string_view, std::string_view) { return FileAnswer{}; });
        ASSERT_TRUE(server.listening());
        port = server.port();
        std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
        EXPECT_TRUE(exchange_with(port, head).starts_with("HTTP/1.1 404"));
    }
    EXPECT_EQ(connect_to(port), -1);
}

// Both ways of opening below a folder refuse a link anywhere on the way.
TEST(OpenFileBeneath, NoLinkIsFollowedInAnyComponent) {
    testsupport::TempDir files;
    files.write("root/sub/file.txt", "inside");
    files.write("root/plain.txt", "plain");
    files.write("elsewhere/secret.txt", "secret");
    namespace fs = std::filesystem;
    const fs::path root = files.path() / "root";
    fs::create_directory_symlink(files.path() / "elsewhere", root / "linked");
    fs::create_directory_symlink(root / "sub", root / "sub-link");
    fs::create_symlink(root / "plain.txt", root / "plain-link.txt");
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);

    struct Case {
        const char* relative;
        const char* content; // null: refused
    } cases[] = {
        {"plain.txt", "plain"},
        {"sub/file.txt", "inside"},
        {"linked/secret.txt", nullptr}, // a link in the middle, leading out
        {"sub-link/file.txt", nullptr}, // a link in the middle, leading in
        {"plain-link.txt", nullptr},    // a link at the end
        {"../elsewhere/secret.txt", nullptr},
        {"sub/../plain.txt", nullptr},
        {"/etc/passwd", nullptr},
        {"sub", nullptr},  // a folder
        {"pipe", nullptr}, // not a regular file, and opening it must not hang
        {"", nullptr},
        {"missing.txt", nullptr},
    };
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (auto way : {rt::os::BeneathWay::best, rt::os::BeneathWay::walk_only}) {
        for (const Case& c : cases) {
            int fd = rt::os::open_file_beneath(folder, c.relative, way);
            if (!c.content) {
                EXPECT_LT(fd, 0) << c.relative << " was opened";
            } else {
                ASSERT_GE(fd, 0) << c.relative;
                char buffer[32] = {};
                EXPECT_EQ(
                    std::string(buffer, static_cast<size_t>(::read(fd, buffer, sizeof buffer))),
                    c.content);
            }
            if (fd >= 0)
                ::close(fd);
        }
    }
    ::close(folder);
}

} // namespace
