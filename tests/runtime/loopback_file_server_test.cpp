// The loopback file server against a plain socket client: what each kind of request gets,
// files larger than any socket buffer, and readers that misbehave.
#include "../../runtime/src/os/loopback_file_server.h"
#include "support/temp_dir.h"

#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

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
std::string exchange(int port, const std::string& request) {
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
        std::filesystem::create_symlink(files.path() / "big.wasm", files.path() / "link.wasm");
    }

    // "/name" answers that file below the temp folder; "/missing" names nothing on disk.
    FileAnswer answer(std::string_view target) {
        ++calls;
        std::string name(target.substr(1));
        if (name == "refused")
            return {};
        return {200, "application/wasm", (files.path() / name).string()};
    }

    testsupport::TempDir files;
    std::string big;
    std::atomic<int> calls{0};
    LoopbackFileServer server{
        [this](std::string_view, std::string_view target) { return answer(target); }};
};

TEST_F(LoopbackFileServerTest, GetSendsTheWholeFileAndHeadOnlyItsLength) {
    ASSERT_TRUE(server.listening());
    std::string reply = exchange(server.port(), "GET /big.wasm HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(reply.find("\r\nContent-Type: application/wasm\r\n"), std::string::npos);
    EXPECT_NE(reply.find("\r\nContent-Length: " + std::to_string(big.size()) + "\r\n"),
              std::string::npos);
    EXPECT_TRUE(body_of(reply) == big) << "body of " << body_of(reply).size() << " bytes";

    reply = exchange(server.port(), "HEAD /big.wasm HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(reply.find("Content-Length: " + std::to_string(big.size())), std::string::npos);
    EXPECT_EQ(body_of(reply), "");
}

TEST_F(LoopbackFileServerTest, WhatCannotBeServedGetsAnEmptyRefusal) {
    struct Case {
        const char* request;
        const char* status_line;
    } cases[] = {
        {"GET /refused HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n"},
        {"GET /missing HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n"},
        {"GET /folder HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n"},    // not a file
        {"GET /link.wasm HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n"}, // a link
        {"POST /big.wasm HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed\r\n"},
        {"\r\n\r\n", "HTTP/1.1 405 Method Not Allowed\r\n"},
    };
    for (const Case& c : cases) {
        std::string reply = exchange(server.port(), c.request);
        EXPECT_TRUE(reply.starts_with(c.status_line)) << c.request << " got " << reply;
        EXPECT_NE(reply.find("Content-Length: 0\r\n"), std::string::npos) << c.request;
        EXPECT_EQ(body_of(reply), "") << c.request;
    }
    EXPECT_EQ(calls, 4) << "a method other than GET and HEAD never reaches the handler";
}

TEST_F(LoopbackFileServerTest, MisbehavingReadersLeaveTheServerAnswering) {
    // A head that never ends is cut off unanswered.
    std::string endless = "GET /big.wasm HTTP/1.1\r\nX: " + std::string(20000, 'a');
    EXPECT_EQ(exchange(server.port(), endless), "");
    // A reader that goes away in the middle of a large file: the process must not end on the
    // broken connection.
    for (int i = 0; i < 3; ++i) {
        int fd = connect_to(server.port());
        ASSERT_GE(fd, 0);
        std::string request = "GET /big.wasm HTTP/1.1\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[1000];
        EXPECT_GT(::recv(fd, buffer, sizeof buffer, 0), 0);
        ::close(fd);
    }
    EXPECT_EQ(body_of(exchange(server.port(), "GET /folder/small.txt HTTP/1.1\r\n\r\n")), "hello");
}

TEST(LoopbackFileServer, EndsItsListenerWhenDestroyed) {
    int port;
    {
        LoopbackFileServer server([](std::string_view, std::string_view) { return FileAnswer{}; });
        ASSERT_TRUE(server.listening());
        port = server.port();
        EXPECT_TRUE(exchange(port, "GET / HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 404"));
    }
    EXPECT_EQ(connect_to(port), -1);
}

} // namespace
