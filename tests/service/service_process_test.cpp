// The content service as a process: it says where it serves, logs each request on one line
// and stops cleanly on SIGTERM.
#include "support/temp_dir.h"
#include "support/test_service.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads one line from the pipe (blocking until it comes).
std::string read_line(FILE* stream) {
    char buffer[512] = {};
    return std::fgets(buffer, sizeof buffer, stream) ? std::string(buffer) : std::string();
}

} // namespace

TEST(ServiceProcess, ServesLogsAndStopsOnSigterm) {
    testsupport::TempDir root;
    root.write("lmwz/gy.htm", "<p>about</p>");
    int port = testsupport::unused_loopback_port();
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        std::string listen = "127.0.0.1:" + std::to_string(port);
        execl(LANMEI_SERVICE, LANMEI_SERVICE, "--root", root.native().c_str(), "--listen",
              listen.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    FILE* lines = fdopen(output[0], "r");
    std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
    EXPECT_EQ(read_line(lines), "lanmei-service: serving " + root.native() + " at " + base + "\n");

    httplib::Client client("127.0.0.1", port);
    auto entry = client.Get("/lmxw.asp");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->body, base);
    EXPECT_EQ(read_line(lines), "GET /lmxw.asp 200\n");
    ASSERT_TRUE(client.Get("/lmwz/missing"));
    EXPECT_EQ(read_line(lines), "GET /lmwz/missing 404\n");

    kill(child, SIGTERM);
    EXPECT_EQ(read_line(lines), "lanmei-service: stopped\n");
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::fclose(lines);
}
