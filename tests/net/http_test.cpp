// The HTTP transport against the real content service and small servers on loopback.
#include "net/http.h"
#include "net/http_deadline.h"
#include "net/http_post.h"
#include "net/service_address.h"
#include "runtime/events.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "support/test_service.h"

#include <chrono>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <thread>

using namespace rt::literals;
using testsupport::TestService;

namespace {

// Records what POST clients really sent; answers "ok".
class RecordingServer {
  public:
    // The handlers are registered first and the port is bound on the caller's thread, so port() is
    // valid as soon as the constructor returns and a test can build its address at once. Only the
    // accepting loop runs on the other thread.
    RecordingServer() {
        server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            // Handlers run on the server's threads while the test reads the records from its own,
            // so both sides take the mutex.
            std::lock_guard lock(mutex_);
            // The target is the request line's address with its query string, so a test can see
            // whether "?AC=3A&SQL=1A" arrived unaltered.
            targets_.push_back(request.target);
            user_agent_ = request.get_header_value("User-Agent");
            response.set_content("ok", "text/plain");
        });
        // A chunked answer carries its length in the chunks and has no Content-Length header,
        // which RemoteSize needs for its result of 0.
        server_.Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain",
                                                  [](size_t, httplib::DataSink& sink) {
                                                      sink.write("abc", 3);
                                                      // Ends the stream after the three bytes. Without it
                                                      // the provider would be called again and the answer
                                                      // would go on.
                                                      sink.done();
                                                      return true;
                                                  });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        // Started in the body, not in the initialiser list: the mutex and the records are declared
        // after the thread, and by now they exist for the handlers to use.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // stop() makes the listening loop return, so that join() can finish. The join has to come
    // before the members go: the loop uses them, and destroying a thread that is still joinable
    // terminates the program.
    ~RecordingServer() {
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    // Returns a copy made under the lock, so the caller can compare it while the server goes on
    // recording.
    std::vector<std::string> targets() {
        std::lock_guard lock(mutex_);
        return targets_;
    }
    std::string user_agent() {
        std::lock_guard lock(mutex_);
        return user_agent_;
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> targets_;
    std::string user_agent_;
};

} // namespace

// Three results are kept apart: the size, 0 for a successful answer that names no size, and -1 for
// a failure, be it a 404 or no connection.
TEST(Http, RemoteSize) {
    TestService service;
    // Stored under its UTF-8 name but requested below in GBK bytes, so the size is found only if
    // the service maps the one to the other.
    service.put("小熊.swf", std::string(1234, 'x'));
    RecordingServer chunked;
    EXPECT_EQ(net::http_remote_size(service.content_address() + "小熊.swf"_gbk), 1234);
    EXPECT_EQ(net::http_remote_size(service.content_address() + "missing.swf"), -1);
    EXPECT_EQ(
        net::http_remote_size("http://127.0.0.1:" + std::to_string(chunked.port()) + "/chunked"), 0)
        << "a 200 without Content-Length";
    EXPECT_EQ(net::http_remote_size(
                  "http://127.0.0.1:" + std::to_string(testsupport::unused_loopback_port()) + "/x"),
              -1)
        << "server down";
}

TEST(Http, GetTextEndsAtTheFirstZeroByteAndKeepsErrorPages) {
    TestService service;
    // The explicit length 7 counts "abc", the zero byte and "def". Built from the literal alone,
    // the string would stop at the zero and the test would prove nothing.
    service.put("zero.txt", std::string("abc\0def", 7));
    service.put("故事.txt", "从前"_gbk);
    EXPECT_EQ(net::http_get_text(service.content_address() + "zero.txt"), "abc");
    EXPECT_EQ(net::http_get_text(service.content_address() + "故事.txt"_gbk), "从前"_gbk);
    // The text of a 404 page is returned like any other body, so a caller can't tell a missing
    // file by an empty result. http_read_bytes differs: it gives "" for a missing file.
    EXPECT_EQ(net::http_get_text(service.content_address() + "missing.txt"), "not found");
    EXPECT_EQ(net::http_get_text(
                  "http://127.0.0.1:" + std::to_string(testsupport::unused_loopback_port()) + "/"),
              "");
}

TEST(Http, ReadBytesOfTheEntryPage) {
    TestService service;
    // The entry page's whole body is the service's base address, with nothing around it.
    EXPECT_EQ(net::http_read_bytes(service.base_address() + "lmxw.asp"), service.base_address());
    EXPECT_EQ(net::http_read_bytes(service.content_address() + "missing"), "");
}

// The entry page's body is believed only as an absolute http(s) base: the views and players take
// every service address from it.
TEST(ServiceBase, OnlyAnAbsoluteHttpBaseEndingInASlashIsBelieved) {
    struct Case {
        const char* body;
        bool believed;
    } cases[] = {
        {"http://127.0.0.1:8765/", true},
        {"https://content.example/lanmei/", true},
        {"http://127.0.0.1:8765", false}, // no final "/"
        {"http:///", false},
        {"file:///home/child/", false},
        {"javascript:alert(document.cookie)//", false},
        {"data:text/html,<script>x</script>/", false},
        {"ftp://example.org/", false},
        {"//example.org/", false},
        {"lmwz/", false},
        {"http://127.0.0.1@evil.example/", false},
        {"http://example.org/a b/", false},
        {"http://example.org/x?y=/", false},
        {"http://example.org/\\x/", false},
        {"http://example.org/\r\n/", false},
        {"http://example.org/\"onload=\"x/", false},
        {"", false},
    };
    // A believed body comes back unchanged, a refused one as the empty string.
    for (const Case& c : cases)
        EXPECT_EQ(net::accepted_service_base(c.body), c.believed ? c.body : "") << c.body;
}

TEST(HttpPost, AddressParts) {
    struct Case {
        const char* address;
        const char* host;
        const char* path;
        int port;
    } cases[] = {
        {"http://Example.COM/db/miro2.asp?AC=3A", "example.com", "/db/miro2.asp?AC=3A", 80},
        {"example.com/db/x", "example.com", "/db/x", 80},
        {"http://127.0.0.1:8080/a", "127.0.0.1", "/a", 8080},
        {"http://host", "host", "/", 80},
        {"http://host:81", "host", "/", 81},
        {"x http://host/p", "host", "/p", 80},
    };
    for (const Case& c : cases) {
        net::AddressParts parts = net::address_parts(c.address);
        EXPECT_EQ(parts.host, c.host) << c.address;
        EXPECT_EQ(parts.path, c.path) << c.address;
        EXPECT_EQ(parts.port, c.port) << c.address;
    }
}

TEST(HttpPost, SendsWhatTheAddressSays) {
    RecordingServer server;
    const std::string host_and_port = "127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(net::http_post_request("http://" + host_and_port + "/db/miro2.asp?AC=3A&SQL=1A"),
              "ok");
    EXPECT_EQ(net::http_post_request(host_and_port + "/plain"), "ok") << "without http://";
    EXPECT_EQ(net::http_post_request("http://" + host_and_port), "ok") << "no path";
    // The requests ran one after the other, so their order is fixed. An address without a path
    // must still ask for "/".
    EXPECT_EQ(server.targets(),
              (std::vector<std::string>{"/db/miro2.asp?AC=3A&SQL=1A", "/plain", "/"}));
    EXPECT_EQ(server.user_agent(), net::post_user_agent);
    EXPECT_EQ(net::http_post_request(
                  "http://127.0.0.1:" + std::to_string(testsupport::unused_loopback_port()) + "/"),
              "");
}

// The server accepts no end by itself: only the time-out of 1 passed below can finish the request,
// and the window's timer has to run meanwhile on the same thread.
TEST(HttpPost, TimeOutCountsFromTheStartWhileTimersKeepTicking) {
    testsupport::SilentServer silent;
    rt::WindowSpec spec;
    spec.name = "w";
    rt::ControlSpec timer;
    timer.name = "tick";
    timer.kind = rt::ControlKind::Timer;
    // At 50 ms about 20 ticks fit into one second, so asking for more than 5 leaves room for a
    // slow machine.
    timer.interval_ms = 50;
    spec.controls.push_back(timer);
    rt::Window window(spec);
    int ticks = 0;
    window.bind("tick", rt::ControlEvent::Tick, [&] { ++ticks; });

    auto started = std::chrono::steady_clock::now();
    std::string body =
        net::http_post_request("http://127.0.0.1:" + std::to_string(silent.port()) + "/db", 1);
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(body, "");
    EXPECT_GT(ticks, 5) << "window events ran during the wait";
    // The ticks arrive every 50 ms; a time-out restarted by each of them would never end.
    EXPECT_LT(waited, std::chrono::seconds(5));
    // A request that failed at once would return "" as well; the lower bound shows that it really
    // waited, with 100 ms of tolerance.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
}

TEST(Service, NamesAreMappedAndNothingOutsideTheRootIsServed) {
    TestService service;
    service.put("儿童故事.ini", "catalog");
    // Written beside the served folder "lmwz", not into it. Its text "outside" is what no answer
    // may contain.
    service.root().write("secret.txt", "outside");
    // The link's own name lies within the served folder and only its destination lies outside, so
    // a check of the name alone would let it through.
    std::filesystem::create_symlink(service.root().path() / "secret.txt",
                                    service.root().path() / "lmwz" / "link.txt");
    httplib::Client client("127.0.0.1", service.port());

    // The 404 rows reach for the same places in several spellings: "%2E%2E%2F" decodes to "../",
    // "%5C" to a backslash, and "%2Fetc" after "/lmwz/" to the same double slash as "//etc". The
    // double slash before the catalog's name must still work.
    struct Case {
        std::string target;
        int status;
    } cases[] = {
        {"/lmwz/" + "儿童故事.ini"_gbk, 200},                    // raw GBK bytes
        {"/lmwz/%B6%F9%CD%AF%B9%CA%CA%C2.ini", 200},             // GBK, percent-encoded
        {"/lmwz/%E5%84%BF%E7%AB%A5%E6%95%85%E4%BA%8B.ini", 200}, // UTF-8, percent-encoded
        {"/lmwz//" + "儿童故事.ini"_gbk, 200},                   // a named file's two slashes
        {"/lmwz/../secret.txt", 404},
        {"/lmwz/%2e%2e/secret.txt", 404},
        {"/lmwz/%2E%2E%2Fsecret.txt", 404},
        {"/lmwz//etc/passwd", 404},
        {"/lmwz/%2Fetc%2Fpasswd", 404},
        {"/lmwz/link.txt", 404},
        {"/lmwz/..%5Csecret.txt", 404},
        {"/lmwz/missing.ini", 404},
    };
    for (const Case& c : cases) {
        auto result = client.Get(c.target.c_str());
        // Stops the test when no response came, since the lines below dereference the result.
        ASSERT_TRUE(result) << c.target;
        EXPECT_EQ(result->status, c.status) << c.target;
        if (c.status == 200) {
            EXPECT_EQ(result->body, "catalog");
            // The Flash runtime reads content from pages of another origin.
            EXPECT_EQ(result->get_header_value("Access-Control-Allow-Origin"), "*");
        } else {
            EXPECT_EQ(result->body.find("outside"), std::string::npos);
        }
    }
    auto head = client.Head("/lmwz/%B6%F9%CD%AF%B9%CA%CA%C2.ini");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    // "catalog" has 7 bytes: HEAD reports the size GET would send, but sends no body.
    EXPECT_EQ(head->get_header_value("Content-Length"), "7");
    EXPECT_EQ(head->body, "");
}

TEST(Http, SynchronousRequestsToAServerThatNeverAnswersEndInTheirFailureResults) {
    testsupport::SilentServer silent;
    const std::string address = "http://127.0.0.1:" + std::to_string(silent.port()) + "/lmwz/a";
    // Each row leaves the other bound at 0, so the end of the request has to come from the bound
    // it names.
    struct Case {
        const char* bound;
        rt::HttpLimits limits;
    } cases[] = {
        {"total time", {1000, 0, 0}},
        {"low speed", {0, 1, 1}},
    };
    for (const Case& c : cases) {
        // The limits stay in force for later requests too, so they are taken back after the loop.
        // The checks inside are EXPECT, not ASSERT, so a failed one does not skip that step.
        net::testing::set_sync_request_limits(c.limits);
        EXPECT_EQ(net::http_get_text(address), "") << c.bound;
        EXPECT_EQ(net::http_remote_size(address), -1) << c.bound;
        EXPECT_EQ(net::http_read_bytes(address), "") << c.bound;
    }
    net::testing::set_sync_request_limits(std::nullopt);
}

TEST(Http, ADeadlineThatHasPassedEndsRequestsAtOnce) {
    TestService service;
    service.put("a.txt", "text");
    // The file exists and the server answers, so the failure results below can come only from the
    // deadline. They are the same ones a dead server gives: "" and -1.
    const net::RequestDeadline passed(std::chrono::milliseconds(0));
    EXPECT_EQ(net::http_read_bytes(service.content_address() + "a.txt", passed), "");
    EXPECT_EQ(net::http_remote_size(service.content_address() + "a.txt", passed), -1);
    EXPECT_EQ(net::http_post_request(service.base_address() + "db/miro2.asp", passed), "");
    // The counterpart: with time left, the same address yields its 4 bytes, which shows that the
    // address was not at fault.
    const net::RequestDeadline later(std::chrono::minutes(1));
    EXPECT_EQ(net::http_read_bytes(service.content_address() + "a.txt", later), "text");
    EXPECT_EQ(net::http_remote_size(service.content_address() + "a.txt", later), 4);
}

TEST(Http, OnlyHttpAddressesAreFetched) {
    TestService service;
    service.put("a.txt", "text");
    const std::string host = "127.0.0.1:" + std::to_string(service.port());
    // The rows with a host name a file that this running service does hold, so a client that
    // fetched one of them in spite of its scheme could bring back "text" instead of failing.
    const std::string refused[] = {
        "file:///etc/hostname",
        "FILE:///etc/hostname",
        "ftp://" + host + "/lmwz/a.txt",
        "dict://" + host + "/lmwz/a.txt",
        "gopher://" + host + "/lmwz/a.txt",
        host + "/lmwz/a.txt", // without a scheme a client would guess http
        "lmwz/a.txt",         // what is left when the service was unreachable at start-up
        "",
    };
    for (const std::string& address : refused) {
        EXPECT_EQ(net::http_get_text(address), "") << address;
        EXPECT_EQ(net::http_read_bytes(address), "") << address;
        EXPECT_EQ(net::http_remote_size(address), -1) << address;
    }
    // The scheme is compared without regard to case, so capitals do not make an HTTP address a
    // refused one.
    EXPECT_EQ(net::http_get_text("HTTP://" + host + "/lmwz/a.txt"), "text");
}
