// The content service as a process: it says where it serves, logs each request on one line
// and stops cleanly on SIGTERM.
#include "support/gateway_request.h"
#include "support/stop_child.h"
#include "support/temp_dir.h"
#include "support/test_service.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <httplib.h>
#include <regex>
#include <sys/wait.h>
#include <thread>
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
    // Time, client, method, path, status, duration.
    const std::regex request_line(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ 127\.0\.0\.1 (GET /lmxw\.asp 200|GET /lmwz/missing 404) \d+\.\dms\n)");
    std::string line = read_line(lines);
    EXPECT_TRUE(std::regex_match(line, request_line)) << line;
    EXPECT_NE(line.find("GET /lmxw.asp 200"), std::string::npos) << line;
    ASSERT_TRUE(client.Get("/lmwz/missing"));
    line = read_line(lines);
    EXPECT_TRUE(std::regex_match(line, request_line)) << line;
    EXPECT_NE(line.find("GET /lmwz/missing 404"), std::string::npos) << line;

    kill(child, SIGTERM);
    EXPECT_EQ(read_line(lines), "lanmei-service: stopped\n");
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::fclose(lines);
}

namespace {

// Whether `file` comes to hold `text` within a few seconds: request lines are written just
// after their answer leaves.
bool comes_to_hold(const std::filesystem::path& file, const std::string& text) {
    const auto give_up_at = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (testsupport::read_bytes(file).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > give_up_at)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

// As operators run it: request lines in a log file that SIGHUP reopens after logrotate moved
// it, a health answer for balancers, a metrics page on an address of its own, and a password
// credential that cannot be read ends the start with a line saying why.
TEST(ServiceProcess, RunsAsOperatorsNeed) {
    testsupport::TempDir root;
    root.write("lmwz/gy.htm", "<p>about</p>");
    const std::filesystem::path log = root.path() / "requests.log";
    const int port = testsupport::unused_loopback_port();
    const int metrics_port = testsupport::unused_loopback_port();
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        const std::string listen = "127.0.0.1:" + std::to_string(port);
        const std::string metrics = "127.0.0.1:" + std::to_string(metrics_port);
        execl(LANMEI_SERVICE, LANMEI_SERVICE, "--root", root.native().c_str(), "--listen",
              listen.c_str(), "--log", log.c_str(), "--metrics-listen", metrics.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    testsupport::StopChild stop_child{child};
    FILE* lines = fdopen(output[0], "r");
    EXPECT_NE(read_line(lines).find("serving"), std::string::npos);
    EXPECT_EQ(read_line(lines), "lanmei-service: metrics at http://127.0.0.1:" +
                                    std::to_string(metrics_port) + "/metrics\n");

    httplib::Client client("127.0.0.1", port);
    auto health = client.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(health->body, "ok");
    ASSERT_TRUE(client.Get("/lmwz/gy.htm"));
    ASSERT_TRUE(client.Get("/lmwz/missing"));
    ASSERT_TRUE(client.Post(testsupport::gateway_time_target()));
    EXPECT_TRUE(comes_to_hold(log, "GET /lmwz/missing 404"));

    // logrotate's way: the file is moved away, then the service is told.
    const std::filesystem::path rotated = root.path() / "requests.log.1";
    std::filesystem::rename(log, rotated);
    kill(child, SIGHUP);
    // The signal is taken on its own thread: a request after it may still race the reopening,
    // so requests are made until one lands in the new file.
    const auto give_up_at = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (testsupport::read_bytes(log).find("GET /lmxw.asp 200") == std::string::npos &&
           std::chrono::steady_clock::now() < give_up_at) {
        ASSERT_TRUE(client.Get("/lmxw.asp")) << "the service lives on after SIGHUP";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(testsupport::read_bytes(log).find("GET /lmxw.asp 200"), std::string::npos);
    EXPECT_NE(testsupport::read_bytes(rotated).find("GET /health 200"), std::string::npos);

    httplib::Client metrics_client("127.0.0.1", metrics_port);
    auto metrics = metrics_client.Get("/metrics");
    ASSERT_TRUE(metrics);
    for (const char* expected :
         {"lanmei_requests_total{status=\"200\"} ", "lanmei_requests_total{status=\"404\"} 1\n",
          "# TYPE lanmei_gateway_seconds histogram\n", "lanmei_gateway_seconds_count 1\n",
          "lanmei_gateway_seconds_bucket{le=\"+Inf\"} 1\n"})
        EXPECT_NE(metrics->body.find(expected), std::string::npos) << expected << metrics->body;
    EXPECT_FALSE(client.Get("/metrics")->status == 200) << "not on the families' address";

    kill(child, SIGTERM);
    EXPECT_EQ(read_line(lines), "lanmei-service: stopped\n");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    stop_child.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::fclose(lines);
}

TEST(ServiceProcess, AnUnreadablePasswordCredentialEndsTheStartWithAReason) {
    testsupport::TempDir credentials;
    const int port = testsupport::unused_loopback_port();
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDERR_FILENO);
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        setenv("CREDENTIALS_DIRECTORY", credentials.native().c_str(), 1);
        const std::string listen = "127.0.0.1:" + std::to_string(port);
        execl(LANMEI_SERVICE, LANMEI_SERVICE, "--root", credentials.native().c_str(), "--listen",
              listen.c_str(), "--database", "postgresql://gateway@/lanmei?host=/nowhere",
              "--database-password-credential", "database-password", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    testsupport::StopChild stop_child{child};
    FILE* lines = fdopen(output[0], "r");
    std::string said;
    for (std::string line; !(line = read_line(lines)).empty();)
        said += line;
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    stop_child.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
    EXPECT_NE(said.find("cannot read the database password from the credential database-password"),
              std::string::npos)
        << said;
    std::fclose(lines);
}
