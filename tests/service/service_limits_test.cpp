// The content service's bounds and its names: request bodies, GBK names and the base address
// the entry page publishes. The gateway's own bounds are in gateway_backends_test.
#include "build_settings.h"
#include "conditional_get.h"
#include "content_service.h"
#include "gateway_service.h"
#include "net/service_paths.h"
#include "runtime/text.h"
#include "support/gateway_request.h"
#include "support/loopback.h"
#include "support/stop_child.h"
#include "support/temp_dir.h"
#include "support/test_service.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The content service with the gateway over a small database, on a free loopback port.
class ServiceWithGateway {
  public:
    explicit ServiceWithGateway(service::GatewayLimits limits = {}, std::string host = "127.0.0.1",
                                std::string public_address = "", service::GuardLimits guard = {}) {
        fs::create_directories(root.path() / "lmwz");
        fs::create_directories(root.path() / "db");
        testsupport::write_version_database(root.path() / "db" / "lanmei.sqlite");
        gateway =
            std::make_unique<service::GatewayService>(root.path() / "db" / "lanmei.sqlite", limits);
        service::ServiceOptions options;
        options.root = root.path();
        options.host = std::move(host);
        options.port = 0;
        options.public_address = std::move(public_address);
        options.limits = std::move(guard);
        content = std::make_unique<service::ContentService>(options);
        content->set_gateway(
            [this](std::string_view ac, std::string_view sql) { return gateway->answer(ac, sql); },
            [this] { gateway->interrupt_all(); });
        if (!content->start())
            throw std::runtime_error("the content service could not start");
    }
    httplib::Client client() const { return httplib::Client("127.0.0.1", content->port()); }
    // The gateway's reply as GBK bytes turned to UTF-8, or a note that none came.
    std::string ask(const std::string& statement) const {
        auto reply = client().Post(testsupport::gateway_query_target(statement));
        return reply ? rt::gbk_to_utf8(reply->body) : "(no answer)";
    }

    testsupport::TempDir root;
    std::unique_ptr<service::GatewayService> gateway;
    std::unique_ptr<service::ContentService> content;
};

// Connections to the service that send the start of a request and then hold it open, sending
// nothing more, until destroyed.
class SlowClients {
  public:
    SlowClients(int port, int count) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const std::string start = "GET /lmxw.asp HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        for (int i = 0; i < count; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                throw std::runtime_error("no socket for a slow client");
            sockets_.push_back(fd);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                send(fd, start.data(), start.size(), MSG_NOSIGNAL) !=
                    static_cast<ssize_t>(start.size()))
                throw std::runtime_error("a slow client could not connect");
        }
    }
    ~SlowClients() {
        for (int fd : sockets_)
            close(fd);
    }
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;

  private:
    std::vector<int> sockets_;
};

// A connection to 127.0.0.1:port from the loopback address `source` (all of 127.0.0.0/8 is
// this machine); -1 when it cannot be made.
int connect_from(const std::string& source, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

// One request on a connection of its own from `source`: the whole answer, empty for none.
std::string exchange_from(const std::string& source, int port, const std::string& request) {
    const int fd = connect_from(source, port);
    if (fd < 0)
        return "";
    timeval bound{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    std::string answer;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return answer;
}

// Whether the server has closed the connection: its end of file (or a reset) is waiting.
bool closed_by_server(int fd) {
    char byte;
    const ssize_t got = recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Clients that send the start of a request and then one more byte of it every 100 ms, never
// ending it, so that no silence bound ever ends them. They come from many loopback addresses,
// `per_address` from each. Each notes when the server closed it.
class DribblingClients {
  public:
    using Clock = std::chrono::steady_clock;

    DribblingClients(int port, int count, int per_address) {
        const std::string start = "GET /lmxw.asp HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        for (int i = 0; i < count; ++i) {
            const std::string source = "127.0.1." + std::to_string(1 + i / per_address);
            const int fd = connect_from(source, port);
            if (fd < 0 || send(fd, start.data(), start.size(), MSG_NOSIGNAL) !=
                              static_cast<ssize_t>(start.size()))
                throw std::runtime_error("a slow client could not connect");
            clients_.push_back({fd, Clock::now(), {}});
        }
        open_ = clients_.size();
        dribbler_ = std::thread([this] { dribble(); });
    }
    ~DribblingClients() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        dribbler_.join();
        for (const Client& client : clients_)
            close(client.fd);
    }

    // Waits until the server has closed every one, up to `bound`; how long the longest-lived
    // and the shortest-lived were open, or nothing when some are still open.
    std::optional<std::pair<Clock::duration, Clock::duration>>
    wait_until_all_closed(Clock::duration bound) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, bound, [this] { return open_ == 0; }))
            return std::nullopt;
        Clock::duration longest{}, shortest = Clock::duration::max();
        for (const Client& client : clients_) {
            longest = std::max(longest, client.closed - client.opened);
            shortest = std::min(shortest, client.closed - client.opened);
        }
        return std::make_pair(longest, shortest);
    }

  private:
    struct Client {
        int fd;
        Clock::time_point opened, closed;
    };
    void dribble() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            for (Client& client : clients_) {
                if (client.closed != Clock::time_point{})
                    continue;
                if (closed_by_server(client.fd)) {
                    client.closed = Clock::now();
                    --open_;
                    continue;
                }
                send(client.fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            changed_.notify_all();
            changed_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_; });
        }
    }

    std::vector<Client> clients_;
    std::size_t open_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    std::thread dribbler_;
};

// Both ends of several hundred connections live in this process.
void allow_descriptors(rlim_t wanted) {
    rlimit descriptors{};
    getrlimit(RLIMIT_NOFILE, &descriptors);
    if (descriptors.rlim_cur < wanted) {
        descriptors.rlim_cur = std::min<rlim_t>(descriptors.rlim_max, wanted);
        setrlimit(RLIMIT_NOFILE, &descriptors);
    }
}

// Three genuine requests, a page and a gateway question each, are answered within two seconds
// while `slow_count` slow clients hold their connections.
void expect_served_beside(ServiceWithGateway& service, int slow_count) {
    for (int request = 0; request < 3; ++request) {
        const auto asked_at = std::chrono::steady_clock::now();
        httplib::Client client = service.client();
        client.set_read_timeout(std::chrono::seconds(10));
        auto reply = client.Get("/lmwz/gy.htm");
        ASSERT_TRUE(reply) << slow_count << " slow clients";
        EXPECT_EQ(reply->body, "<p>about</p>") << slow_count << " slow clients";
        EXPECT_EQ(service.ask("select 版本 from sys"), "版本々☆3.0")
            << slow_count << " slow clients";
        EXPECT_LT(std::chrono::steady_clock::now() - asked_at, std::chrono::seconds(2))
            << slow_count << " slow clients";
    }
}

} // namespace

// Clients that hold a connection with half a request (a bad line, or someone starving the
// service on purpose) take nothing a genuine request needs: each is answered in well under the
// five seconds a silent connection may hold its reader.
TEST(SlowClients, GenuineRequestsAreServedBesideThem) {
    // Both ends of 400 connections live in this process.
    allow_descriptors(2048);
    ServiceWithGateway service;
    service.root.write("lmwz/gy.htm", "<p>about</p>");
    for (int slow_count : {40, 400}) {
        SlowClients slow(service.content->port(), slow_count);
        expect_served_beside(service, slow_count);
    }
}

// Clients that keep sending their request heads a byte at a time, as an attack that defeats
// any silence bound does, hold no worker while they do: genuine requests are answered beside
// 40 or 400 of them at once, and each is closed when its request's deadline has passed.
TEST(SlowClients, DribbledHeadsEndAtTheRequestDeadline) {
    allow_descriptors(2048);
    service::GuardLimits guard;
    guard.request_deadline = std::chrono::seconds(2);
    ServiceWithGateway service({}, "127.0.0.1", "", guard);
    service.root.write("lmwz/gy.htm", "<p>about</p>");
    for (int slow_count : {40, 400}) {
        DribblingClients slow(service.content->port(), slow_count, 4);
        expect_served_beside(service, slow_count);
        auto lived = slow.wait_until_all_closed(std::chrono::seconds(8));
        ASSERT_TRUE(lived) << slow_count << " slow clients outlived their deadline";
        // Closed at the deadline: not at their first bytes, and not much after.
        EXPECT_GE(lived->second, guard.request_deadline - std::chrono::milliseconds(100))
            << slow_count;
        EXPECT_LT(lived->first, guard.request_deadline + std::chrono::seconds(3)) << slow_count;
    }
}

// One client address holds at most its cap of connections: one more is answered 429 and
// closed at once, other addresses are served meanwhile, this machine's own loopback address
// (a proxy in front) is not counted, and a closed connection gives its place back.
TEST(ConnectionCap, OneAddressHoldsNoMoreThanItsCap) {
    allow_descriptors(1024);
    service::GuardLimits guard;
    guard.connections_per_address = 8;
    ServiceWithGateway service({}, "127.0.0.1", "", guard);
    service.root.write("lmwz/gy.htm", "<p>about</p>");
    const int port = service.content->port();
    const std::string request = "GET /lmwz/gy.htm HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";

    std::vector<int> held;
    for (int i = 0; i < 8; ++i)
        held.push_back(connect_from("127.0.0.2", port));
    for (int extra = 0; extra < 3; ++extra) {
        const std::string answer = exchange_from("127.0.0.2", port, request);
        EXPECT_EQ(answer.rfind("HTTP/1.1 429", 0), 0u) << answer;
        EXPECT_NE(answer.find("too many requests"), std::string::npos) << answer;
    }
    for (int fd : held)
        EXPECT_FALSE(closed_by_server(fd)) << "a connection within the cap was closed";
    for (const char* other : {"127.0.0.3", "127.0.0.1"})
        EXPECT_NE(exchange_from(other, port, request).find("<p>about</p>"), std::string::npos)
            << other;
    // Twenty from this machine's loopback address: not counted.
    std::vector<int> local;
    for (int i = 0; i < 20; ++i)
        local.push_back(connect_from("127.0.0.1", port));
    EXPECT_NE(exchange_from("127.0.0.1", port, request).find("<p>about</p>"), std::string::npos);
    for (int fd : local)
        close(fd);

    close(held.back());
    held.pop_back();
    // The service sees the close on its event thread; until then the address is still full.
    std::string answer;
    const auto give_up_at = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        answer = exchange_from("127.0.0.2", port, request);
    } while (answer.find("<p>about</p>") == std::string::npos &&
             std::chrono::steady_clock::now() < give_up_at);
    EXPECT_NE(answer.find("<p>about</p>"), std::string::npos) << answer;
    for (int fd : held)
        close(fd);
}

// Content files carry validators; a request that holds the same file gets 304 and no body.
TEST(ContentRevalidation, AnUnchangedFileIsNotSentAgain) {
    ServiceWithGateway service;
    service.root.write("lmwz/gy.htm", "<p>about</p>");
    auto first = service.client().Get("/lmwz/gy.htm");
    ASSERT_TRUE(first);
    const std::string tag = first->get_header_value("ETag");
    const std::string modified = first->get_header_value("Last-Modified");
    ASSERT_FALSE(tag.empty());
    ASSERT_TRUE(service::parse_http_date(modified)) << modified;
    struct Case {
        const char* what;
        httplib::Headers conditions;
        int status;
    } cases[] = {
        {"no condition", {}, 200},
        {"its tag", {{"If-None-Match", tag}}, 304},
        {"its tag among others", {{"If-None-Match", "\"other\", " + tag}}, 304},
        {"its tag as a weak one", {{"If-None-Match", "W/" + tag}}, 304},
        {"any tag", {{"If-None-Match", "*"}}, 304},
        {"another tag", {{"If-None-Match", "\"other\""}}, 200},
        {"its time", {{"If-Modified-Since", modified}}, 304},
        {"a later time", {{"If-Modified-Since", "Fri, 01 Jan 2100 00:00:00 GMT"}}, 304},
        {"an earlier time", {{"If-Modified-Since", "Thu, 01 Jan 1970 00:00:01 GMT"}}, 200},
        {"a time that is no date", {{"If-Modified-Since", "yesterday"}}, 200},
        {"another tag wins over its time",
         {{"If-None-Match", "\"other\""}, {"If-Modified-Since", modified}},
         200},
    };
    for (const Case& c : cases) {
        for (bool head : {false, true}) {
            httplib::Client client = service.client();
            auto reply = head ? client.Head("/lmwz/gy.htm", c.conditions)
                              : client.Get("/lmwz/gy.htm", c.conditions);
            ASSERT_TRUE(reply) << c.what;
            EXPECT_EQ(reply->status, c.status) << c.what;
            EXPECT_EQ(reply->get_header_value("ETag"), tag) << c.what;
            if (!head) {
                EXPECT_EQ(reply->body, c.status == 200 ? "<p>about</p>" : "") << c.what;
            }
        }
    }
    service.root.write("lmwz/gy.htm", "<p>about us</p>");
    auto changed = service.client().Get("/lmwz/gy.htm", {{"If-None-Match", tag}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200) << "a changed file is sent again";
    EXPECT_EQ(changed->body, "<p>about us</p>");
}

TEST(RequestBodies, OversizeBodiesAreRefusedAndTheNextRequestIsAnswered) {
    ServiceWithGateway service;
    const std::size_t body_bytes = 200u * 1024 * 1024;
    const std::string block(64 * 1024, 'x');
    // Hands out `body_bytes` bytes of body in blocks, as long as the service reads them.
    auto provide = [&](size_t offset, httplib::DataSink& sink) {
        if (offset >= body_bytes) {
            sink.done();
            return true;
        }
        return sink.write(block.data(), block.size());
    };
    std::string gateway = testsupport::gateway_query_target("select 版本 from sys");
    std::string entry = "/" + std::string(net::service_paths::entry_page);
    struct Case {
        const char* what;
        std::function<httplib::Result(httplib::Client&)> send;
    } cases[] = {
        {"a declared length past the limit to the gateway",
         [&](httplib::Client& client) {
             return client.Post(
                 gateway, body_bytes,
                 [&](size_t offset, size_t, httplib::DataSink& sink) {
                     return provide(offset, sink);
                 },
                 "application/octet-stream");
         }},
        {"a chunked body to the gateway",
         [&](httplib::Client& client) {
             return client.Post(
                 gateway,
                 [&](size_t offset, httplib::DataSink& sink) { return provide(offset, sink); },
                 "application/octet-stream");
         }},
        {"a chunked body to the entry page",
         [&](httplib::Client& client) {
             return client.Post(
                 entry,
                 [&](size_t offset, httplib::DataSink& sink) { return provide(offset, sink); },
                 "application/octet-stream");
         }},
    };
    for (const Case& c : cases) {
        httplib::Client client = service.client();
        httplib::Result result = c.send(client);
        // Refused with a status, or cut off: either way the body was not taken.
        if (result) {
            EXPECT_TRUE(result->status == 413 || result->status == 411)
                << c.what << ": " << result->status;
        }
        httplib::Client next = service.client();
        auto answered = next.Get(entry);
        ASSERT_TRUE(answered) << c.what;
        EXPECT_EQ(answered->status, 200) << c.what;
    }
    EXPECT_EQ(service.ask("select 版本 from sys"), "版本々☆3.0") << "a body-less POST still works";
}

TEST(ContentNames, GbkNamesWhoseTrailByteIsABackslashAreServed) {
    testsupport::TempDir root;
    // "癨" is B0 5C in GBK: its second byte is the code of a backslash.
    root.write("lmwz/癨.txt", "one");
    root.write("lmwz/故事/癨癨.txt", "two");
    const fs::path content = root.path() / "lmwz";
    struct Case {
        const char* what;
        std::string name;
        const char* content; // null: refused
    } cases[] = {
        {"GBK bytes", "\xB0\x5C.txt", "one"},
        {"UTF-8 bytes", "癨.txt", "one"},
        {"in a folder, twice", rt::utf8_to_gbk("故事/") + "\xB0\x5C\xB0\x5C.txt", "two"},
        {"a real backslash between folder and file",
         rt::utf8_to_gbk("故事") + "\\" + "\xB0\x5C\xB0\x5C.txt", nullptr},
        {"a real backslash after the character", "\xB0\x5C\\.txt", nullptr},
        {"dot dot as a folder", "\xB0\x5C/../\xB0\x5C.txt", nullptr},
        {"a lead byte that swallows a slash", "\x81/\xB0\x5C.txt", nullptr},
        {"a lead byte at the end", "\xB0\x5C.txt\xB0", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<fs::path> file = service::resolve_content_name(content, c.name);
        if (c.content) {
            ASSERT_TRUE(file) << c.what;
            std::ifstream in(*file);
            std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            EXPECT_EQ(bytes, c.content) << c.what;
        } else {
            EXPECT_FALSE(file) << c.what;
        }
    }

    // The same through HTTP, raw and percent-encoded.
    ServiceWithGateway service;
    service.root.write("lmwz/癨.txt", "one");
    httplib::Client client = service.client();
    for (const char* target : {"/lmwz/\xB0\x5C.txt", "/lmwz/%B0%5C.txt"}) {
        auto reply = client.Get(target);
        ASSERT_TRUE(reply) << target;
        EXPECT_EQ(reply->status, 200) << target;
        EXPECT_EQ(reply->body, "one") << target;
    }
}

TEST(PublishedAddress, ListenAddresses) {
    struct Case {
        const char* text;
        std::optional<std::pair<std::string, int>> parsed;
    } cases[] = {
        {"127.0.0.1:8765", std::pair{"127.0.0.1", 8765}},
        {"0.0.0.0:0", std::pair{"0.0.0.0", 0}},
        {":::8080", std::pair{"::", 8080}},
        {"[::]:8080", std::pair{"::", 8080}},
        {"localhost", std::nullopt},
        {":8080", std::nullopt},
        {"host:", std::nullopt},
        {"host:80x", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:-1", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<service::ListenAddress> parsed = service::parse_listen_address(c.text);
        ASSERT_EQ(parsed.has_value(), c.parsed.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->host, c.parsed->first) << c.text;
            EXPECT_EQ(parsed->port, c.parsed->second) << c.text;
        }
    }
    EXPECT_TRUE(service::parse_listen_address(build_settings::service_host))
        << "the built-in host is where the service listens by default";
}

TEST(PublishedAddress, AWildcardListenerPublishesTheAddressTheClientAskedFor) {
    ServiceWithGateway service({}, "0.0.0.0");
    const std::string port = std::to_string(service.content->port());
    const std::string entry = "/" + std::string(net::service_paths::entry_page);
    struct Case {
        std::string host;
        std::optional<std::string> published; // nothing: refused with 400
    } cases[] = {
        {"127.0.0.1:" + port, "http://127.0.0.1:" + port + "/"},
        {"192.168.1.20:8765", "http://192.168.1.20:8765/"},
        {"kids.example", "http://kids.example/"},
        {"[::1]:8765", "http://[::1]:8765/"},
        {"evil.example/lmwz/x", std::nullopt},
        {"evil.example:80/x", std::nullopt},
        {"a b", std::nullopt},
        {"user@evil.example", std::nullopt},
        {"host:", std::nullopt},
        {"[::1", std::nullopt},
        {"[zz]:80", std::nullopt},
    };
    for (const Case& c : cases) {
        httplib::Client client = service.client();
        auto reply = client.Get(entry, {{"Host", c.host}});
        ASSERT_TRUE(reply) << c.host;
        if (c.published) {
            EXPECT_EQ(reply->status, 200) << c.host;
            EXPECT_EQ(reply->body, *c.published) << c.host;
        } else {
            EXPECT_EQ(reply->status, 400) << c.host;
        }
    }
}

TEST(PublishedAddress, APublicAddressWinsOverListenerAndHost) {
    for (const char* listen_host : {"127.0.0.1", "0.0.0.0"}) {
        ServiceWithGateway service({}, listen_host, "http://kids.example:8080/");
        auto reply = service.client().Get("/" + std::string(net::service_paths::entry_page),
                                          {{"Host", "elsewhere.example"}});
        ASSERT_TRUE(reply) << listen_host;
        EXPECT_EQ(reply->body, "http://kids.example:8080/") << listen_host;
    }
    ServiceWithGateway loopback;
    auto reply = loopback.client().Get("/" + std::string(net::service_paths::entry_page),
                                       {{"Host", "elsewhere.example"}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, loopback.content->base_address()) << "a loopback listener's own";
}

TEST(ServiceProcess, PublicAddressOption) {
    testsupport::TempDir root;
    fs::create_directories(root.path() / "db");
    testsupport::write_version_database(root.path() / "db" / "lanmei.sqlite");
    int port = testsupport::unused_loopback_port();
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        std::string listen = "127.0.0.1:" + std::to_string(port);
        execl(LANMEI_SERVICE, LANMEI_SERVICE, "--root", root.path().c_str(), "--listen",
              listen.c_str(), "--public-address", "http://kids.example:8080",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    testsupport::StopChild stop_child{child};
    FILE* lines = fdopen(output[0], "r");
    char first[512] = {};
    ASSERT_TRUE(std::fgets(first, sizeof first, lines)) << "the service says where it serves";

    httplib::Client client("127.0.0.1", port);
    auto entry = client.Get("/" + std::string(net::service_paths::entry_page));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->body, "http://kids.example:8080/") << "the final slash is added";

    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    stop_child.pid = 0;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::fclose(lines);
}
