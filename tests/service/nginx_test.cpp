// nginx serving the published library with the repository's configuration answers like our
// service: the program's own transport asks both for the same names, the headers and bounds
// match, and the gateway answers through nginx as it does directly.
#include "build_settings.h"
#include "gateway_service.h"
#include "net/gateway.h"
#include "net/gateway_codec.h"
#include "net/http.h"
#include "net/http_post.h"
#include "runtime/text.h"
#include "support/loopback.h"
#include "support/nginx_server.h"
#include "support/test_service.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <regex>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace rt::literals;

namespace {

// A movie with zero bytes in it, large enough to arrive in several pieces.
std::string movie_bytes() {
    std::string bytes;
    // Each piece is the four bytes F, W, S and zero, then the loop's number. The explicit length 4
    // keeps the zero byte, where a plain literal would end at it. The running number makes each
    // piece different, so a lost or swapped block shows in a comparison. The loop stops at the
    // first size of 300000 or more, which is 300002 bytes.
    for (int i = 0; bytes.size() < 300000; ++i)
        bytes += std::string("FWS\0", 4) + std::to_string(i);
    return bytes;
}

// The gateway's address (after the base) for an AC code and a statement (UTF-8), stamped with
// the local time as the program stamps it with the server's.
std::string gateway_target(const std::string& code, const std::string& statement) {
    // The result has no leading slash. Callers that start from a base address append it as it is,
    // and those that use an HTTP client or a raw request line put "/" before it.
    const std::vector<int> keys = net::parse_scrambler_keys(build_settings::scrambler_keys);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, so no buffer is shared with other threads of the
    // test process.
    localtime_r(&now, &local);
    std::string target = "db/miro2.asp?AC=" + net::scramble_text(code, keys);
    // The time prefix and the GBK statement are joined first and scrambled as one text, while the
    // code above is scrambled without a prefix. An empty statement leaves the SQL parameter out
    // altogether.
    if (!statement.empty())
        target += "&SQL=" + net::scramble_text(
                                net::statement_prefix(local.tm_hour, local.tm_min, local.tm_sec) +
                                    rt::utf8_to_gbk(statement),
                                keys);
    return target;
}

// One HTTP exchange on a connection of its own from the loopback address `source`
// (127.0.0.2 is counted per address; 127.0.0.1 is not): the whole answer, or empty.
std::string exchange_from(const char* source, int port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{}, to{};
    // The port of `from` stays zero, so bind takes the given address and lets the system pick a
    // free port for each call.
    from.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    std::string answer;
    timeval bound{10, 0};
    // The ten seconds bound each recv, not the whole exchange, so a server that goes silent cannot
    // hang the test.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    // The steps are chained so that a failed bind, connect or short send skips the reading and
    // leaves the answer empty, which status_of turns into 0. MSG_NOSIGNAL turns a write to a
    // closed connection into an error instead of a signal that would end the process.
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        // The loop ends when the server closes the connection, so the request must carry
        // "Connection: close". Without it a kept-alive connection would hold the loop until a
        // timeout.
        for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return answer;
}

// "HTTP/1.1 429 ..." → 429; 0 for no answer.
int status_of(const std::string& answer) {
    // "HTTP/1.1 " is nine characters long, so the digits start at index 9 and atoi stops at the
    // space after them. The length check keeps the read inside the text.
    return answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0;
}

std::string body_of(const std::string& answer) {
    // The blank line ends the headers, and the 4 skips its two line ends. The body is returned as
    // it came over the wire, so chunk sizes would still be in it. Exact comparisons therefore need
    // an answer that is not chunked.
    const std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
}

// Each test gets its own library, database, gateway, service and nginx from this fixture. The
// service and nginx work on the same root, so a difference between their answers comes from the
// servers and not from the files.
class NginxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The skip returns from SetUp before anything is started, and the test body is then not
        // run. That matters because `gateway` and `nginx` are still null at this point.
        if (testsupport::NginxServer::program().empty())
            GTEST_SKIP() << "nginx is not installed (scripts/install-deps.sh installs it)";
        // The names cover what is hard in an address: Chinese characters, a GBK byte that looks
        // like a backslash, spaces, "&" and a quote, and a subfolder.
        service.put("小熊.swf", movie_bytes());
        service.put("誠.txt", "诚实"_gbk); // GBK D5 5C: its second byte is "\"
        service.put("Good Morning Song.txt", "Good morning to you");
        service.put("拍手&'歌.htm", "<p>拍手</p>");
        service.put("故事/月亮.txt", "月亮船"_gbk);
        // Each of these files holds its own name as content, so a test can tell from the body
        // which file was served. There is one for each kind whose headers are checked below.
        for (const char* name :
             {"gy.htm", "ks.swf", "song.mp3", "clip.flv", "list.ini", "clip.mp4", "notes.txt",
              "tune.wav", "tune.wma", "clip.f4v", "clip.wmv", "clip.avi", "update.zip", "data.bin"})
            service.put(name, name);
        // The database lies under the same root that nginx is given. That gives the 404 expected
        // for db/lanmei.sqlite its meaning: the file is there and must still not be served.
        const fs::path database = service.root().path() / "db" / "lanmei.sqlite";
        testsupport::write_version_database(database);
        gateway = std::make_unique<service::GatewayService>(database);
        // The handler keeps `this` and reads the gateway pointer on each call, so the gateway must
        // exist for as long as the service may call it.
        service.service().set_gateway(
            [this](std::string_view ac, std::string_view sql) { return gateway->answer(ac, sql); });
        // nginx comes last, when the files are in place and the service has a port to pass gateway
        // requests to. A test that adds a file afterwards starts an nginx of its own, as the one
        // with big.bin does.
        nginx = std::make_unique<testsupport::NginxServer>(service.root().path(), service.port());
    }
    // Both helpers build a new client on each call. Keep the result in a variable to send several
    // requests through one client.
    httplib::Client service_client() const { return httplib::Client("127.0.0.1", service.port()); }
    httplib::Client nginx_client() const { return httplib::Client("127.0.0.1", nginx->port()); }

    std::unique_ptr<service::GatewayService> gateway; // outlives the service that calls it
    testsupport::TestService service;
    // Members are destroyed in reverse order, so nginx goes before the service it forwards to, and
    // the service before the gateway. It stays null when SetUp skips.
    std::unique_ptr<testsupport::NginxServer> nginx;
};

} // namespace

TEST_F(NginxTest, TheProgramsTransportGetsTheSameBytesAndStatusesFromBoth) {
    struct Case {
        // The paths mix encodings on purpose: a _gbk literal gives the GBK bytes, a plain one the
        // UTF-8 bytes, and both must reach the same file.
        std::string path; // after the base address, as the program builds it
        long status;
        // The service answers an address outside its routes (the bare folder) with an empty
        // 404, nginx with the content's "not found".
        bool same_error_page = true;
    } cases[] = {
        {"lmwz/" + "小熊.swf"_gbk, 200},
        {"lmwz//" + "小熊.swf"_gbk, 200}, // how the program asks for named content
        {"lmwz/小熊.swf", 200},           // UTF-8, as the browser engine asks
        {"lmwz/" + "誠.txt"_gbk, 200},
        {"lmwz/Good Morning Song.txt", 200},
        {"lmwz/" + "拍手&'歌.htm"_gbk, 200},
        {"lmwz/" + "故事/月亮.txt"_gbk, 200},
        {"lmwz/gy.htm", 200},
        {"lmwz/missing.swf", 404},
        {"lmwz/" + "没有.swf"_gbk, 404},
        {"lmwz/" + "故事"_gbk, 404}, // a folder: never listed
        {"lmwz/" + "故事/"_gbk, 404},
        {"lmwz/", 404, false},
        {"db/lanmei.sqlite", 404},
        {"lmwz/%2e%2e/db/lanmei.sqlite", 404},
    };
    for (const Case& c : cases) {
        // The base addresses end in a slash, so the paths in the table start without one.
        const std::string from_service = service.base_address() + c.path;
        const std::string from_nginx = nginx->base_address() + c.path;
        // This is for failure messages only. A path given in UTF-8 is decoded as GBK as well, so
        // lmwz/小熊.swf is shown as lmwz/灏忕唺.swf.
        const std::string shown = rt::gbk_to_utf8(c.path);
        net::HttpReply service_reply = net::http_get(from_service);
        net::HttpReply nginx_reply = net::http_get(from_nginx);
        EXPECT_EQ(service_reply.status, c.status) << shown;
        EXPECT_EQ(nginx_reply.status, c.status) << shown;
        if (c.same_error_page) {
            EXPECT_EQ(nginx_reply.body, service_reply.body) << shown;
        }
        // The 404 cases go through these two calls as well, so a failed read or size query must
        // also come out the same from both servers.
        EXPECT_EQ(net::http_read_bytes(from_nginx), net::http_read_bytes(from_service)) << shown;
        EXPECT_EQ(net::http_remote_size(from_nginx), net::http_remote_size(from_service)) << shown;
    }
    // The comparisons in the loop would also hold if both servers failed alike. These checks pin
    // nginx to the real bytes and the real size of the movie, 300002.
    EXPECT_EQ(net::http_read_bytes(nginx->content_address() + "小熊.swf"_gbk), movie_bytes());
    EXPECT_EQ(net::http_remote_size(nginx->content_address() + "小熊.swf"_gbk),
              static_cast<std::int64_t>(movie_bytes().size()));
    EXPECT_EQ(net::http_read_bytes(nginx->base_address() + "lmxw.asp"), nginx->base_address())
        << "the entry page names nginx's own base";
}

TEST_F(NginxTest, ContentTypesAndTheCrossOriginGrantMatch) {
    struct Case {
        const char* path;
        const char* content_type;
        // An empty value means that the header must be absent, because get_header_value returns an
        // empty string for a header that is not there.
        const char* allow_origin;
    } cases[] = {
        {"/lmwz/gy.htm", "text/html", "*"},
        {"/lmwz/ks.swf", "application/x-shockwave-flash", "*"},
        {"/lmwz/song.mp3", "audio/mpeg", "*"},
        {"/lmwz/clip.flv", "video/x-flv", "*"},
        {"/lmwz/list.ini", "text/plain", "*"},
        {"/lmwz/notes.txt", "text/plain", "*"},
        {"/lmwz/clip.mp4", "video/mp4", "*"},
        {"/lmwz/clip.f4v", "video/mp4", "*"},
        {"/lmwz/clip.wmv", "video/x-ms-wmv", "*"},
        {"/lmwz/clip.avi", "video/x-msvideo", "*"},
        {"/lmwz/tune.wav", "audio/wav", "*"},
        {"/lmwz/tune.wma", "audio/x-ms-wma", "*"},
        {"/lmwz/update.zip", "application/zip", "*"},
        {"/lmwz/data.bin", "application/octet-stream", "*"},
        {"/lmxw.asp", "text/plain", ""},
        {"/lmwz/missing.swf", "text/plain", ""},
    };
    httplib::Client direct = service_client(), proxied = nginx_client();
    for (const Case& c : cases) {
        for (httplib::Client* client : {&direct, &proxied}) {
            // The address of the client tells which server is being asked, so a failure names the
            // side that differs.
            const char* which = client == &direct ? "service" : "nginx";
            // HEAD must carry the same headers as GET, so each path is asked for both ways.
            for (bool head : {false, true}) {
                httplib::Result reply = head ? client->Head(c.path) : client->Get(c.path);
                // A Result is empty when the exchange itself failed. The assertion must come
                // before the headers are read, since they are reached through it.
                ASSERT_TRUE(reply) << which << " " << c.path;
                // The comparison is exact, so a charset added to "text/html" or "text/plain" would
                // fail here.
                EXPECT_EQ(reply->get_header_value("Content-Type"), c.content_type)
                    << which << " " << c.path;
                EXPECT_EQ(reply->get_header_value("Access-Control-Allow-Origin"), c.allow_origin)
                    << which << " " << c.path;
                EXPECT_EQ(reply->get_header_value("X-Content-Type-Options"), "nosniff")
                    << which << " " << c.path;
            }
        }
    }
}

TEST_F(NginxTest, RequestBodiesAndRequestLinesAreBoundedLikeTheService) {
    // This local name hides the fixture's `gateway` member for the rest of the test.
    const std::string gateway = "/db/miro2.asp";
    struct Case {
        const char* what;
        // The request is kept as a function of the client, so the very same request goes to the
        // service and to nginx.
        std::function<httplib::Result(httplib::Client&)> send;
        int status;
    } cases[] = {
        {"a body past 64 KiB",
         [&](httplib::Client& client) {
             // The body is 102400 bytes against a bound of 65536, well past it, so the case does
             // not depend on how the exact edge is counted.
             return client.Post(gateway.c_str(), std::string(100 * 1024, 'x'), "text/plain");
         },
         413},
        {"a request line past 8 KiB",
         [](httplib::Client& client) {
             // The path alone has 10240 letters, more than the 8192 bytes allowed for the request
             // line.
             return client.Get(("/lmwz/" + std::string(10 * 1024, 'a')).c_str());
         },
         414},
        {"a long request line within the bound",
         [](httplib::Client& client) {
             // With 6144 letters the line stays under 8192 bytes. The 404 shows that it was
             // accepted and looked up as a file, where a lower bound in either server would give
             // 414.
             return client.Get(("/lmwz/" + std::string(6 * 1024, 'a')).c_str());
         },
         404},
    };
    httplib::Client direct = service_client(), proxied = nginx_client();
    for (const Case& c : cases) {
        httplib::Result from_service = c.send(direct), from_nginx = c.send(proxied);
        ASSERT_TRUE(from_service) << c.what;
        ASSERT_TRUE(from_nginx) << c.what;
        EXPECT_EQ(from_service->status, c.status) << c.what;
        EXPECT_EQ(from_nginx->status, c.status) << c.what;
    }
}

TEST_F(NginxTest, TheGatewayAnswersThroughNginxAsItDoesDirectly) {
    struct Case {
        const char* what;
        std::string target;
        // Each column name is followed by 々, then ☆ starts the row, whose values are joined by 々.
        // For 版本 and 下载地址 that gives two names, ☆, then 3.0 and the download address. A refused
        // request gets the bare text "-1".
        const char* reply; // UTF-8
    } cases[] = {
        {"the update check", gateway_target("2", "select 版本,下载地址 from sys"),
         "版本々下载地址々☆3.0々http://host/lmwz/lanmei-update.zip"},
        {"a write", gateway_target("2", "delete from sys"), "-1"},
        {"an unknown code", gateway_target("9", "select 1"), "-1"},
        {"garbage", "db/miro2.asp?AC=x&SQL=%00%27", "-1"},
        {"no code", "db/miro2.asp", "-1"},
    };
    for (const Case& c : cases) {
        const std::string direct = net::http_post_request(service.base_address() + c.target);
        const std::string proxied = net::http_post_request(nginx->base_address() + c.target);
        // The direct answer is decoded to compare it with the readable text, while the answer
        // through nginx is compared byte for byte. A change of encoding on the way would therefore
        // show.
        EXPECT_EQ(rt::gbk_to_utf8(direct), c.reply) << c.what;
        EXPECT_EQ(proxied, direct) << c.what;
    }
    // read_server_time takes no address and finds the gateway through this state, which is shared
    // by the whole process. It must be pointed at nginx before the call.
    net::gateway_state().base = nginx->base_address() + "db/";
    net::gateway_state().script = "miro2.asp";
    EXPECT_GT(net::read_server_time(), 0) << "the server's time through nginx";
    // The state is reset so that later tests do not ask an nginx that is gone. The check above is
    // an EXPECT, so this line also runs when it fails.
    net::gateway_state() = {};
}

// What operators need of the shipped configuration besides the service's answers: cache
// lifetimes by kind, plain error bodies that name no server, no sniffing, the gateway never
// cached.
TEST_F(NginxTest, CacheLifetimesAndErrorBodies) {
    const std::string content_lifetime = "public, max-age=86400, must-revalidate";
    struct Case {
        const char* what;
        std::function<httplib::Result(httplib::Client&)> send;
        int status;
        // Unlike the body below, an empty value here is checked: it means that the answer must
        // have no Cache-Control header.
        std::string cache_control;
        std::string body; // empty: not checked
    } cases[] = {
        {"the entry page", [](httplib::Client& c) { return c.Get("/lmxw.asp"); }, 200, "no-cache",
         ""},
        {"a catalog", [](httplib::Client& c) { return c.Get("/lmwz/list.ini"); }, 200, "no-cache",
         ""},
        {"a content file", [](httplib::Client& c) { return c.Get("/lmwz/song.mp3"); }, 200,
         content_lifetime, "song.mp3"},
        {"a content file by its GBK name",
         [](httplib::Client& c) { return c.Get(("/lmwz/" + "小熊.swf"_gbk).c_str()); }, 200,
         content_lifetime, ""},
        {"a gateway query",
         [](httplib::Client& c) {
             // The gateway query is a POST without a body; the code and the statement travel in
             // the address.
             return c.Post(("/" + gateway_target("2", "select 版本 from sys")).c_str());
         },
         200, "no-store", ""},
        {"a missing file", [](httplib::Client& c) { return c.Get("/lmwz/missing.swf"); }, 404, "",
         "not found"},
        {"a path outside the tree", [](httplib::Client& c) { return c.Get("/etc/passwd"); }, 404,
         "", "not found"},
        {"a POST to a file",
         [](httplib::Client& c) { return c.Post("/lmwz/song.mp3", "x", "text/plain"); }, 405, "",
         "not allowed"},
        {"a request line past 8 KiB",
         [](httplib::Client& c) { return c.Get(("/lmwz/" + std::string(10 * 1024, 'a')).c_str()); },
         414, "", "too long"},
        {"a body past 64 KiB to the gateway",
         [](httplib::Client& c) {
             // The refusal of an oversized body must look like any other gateway failure, so "-1"
             // and no-store are expected instead of the plain text that files get.
             return c.Post("/db/miro2.asp", std::string(100 * 1024, 'x'), "text/plain");
         },
         413, "no-store", "-1"},
    };
    // Only nginx is asked in this test, because these rules belong to its configuration and are
    // not compared with the service.
    httplib::Client client = nginx_client();
    for (const Case& c : cases) {
        httplib::Result reply = c.send(client);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->status, c.status) << c.what;
        EXPECT_EQ(reply->get_header_value("Cache-Control"), c.cache_control) << c.what;
        EXPECT_EQ(reply->get_header_value("X-Content-Type-Options"), "nosniff") << c.what;
        if (!c.body.empty()) {
            EXPECT_EQ(reply->body, c.body) << c.what;
        }
        EXPECT_EQ(reply->body.find("nginx"), std::string::npos) << c.what;
        // A bare server name passes and so does a missing header. A name with "/" and a version
        // after it does not.
        EXPECT_EQ(reply->get_header_value("Server").find("/"), std::string::npos)
            << c.what << ": the server's version";
    }
}

// A gateway that is down answers "-1" at once; one that never answers, "-1" within a little
// more than its own bound.
TEST_F(NginxTest, AGatewayThatCannotAnswerAnswersMinusOne) {
    // This server is declared outside the loop so that its port stays taken while the second case
    // waits on it.
    testsupport::SilentServer silent;
    struct Case {
        const char* what;
        int gateway_port;
        int status;
        // The lower limit proves that nginx really waited for the gateway, and the upper one that
        // it gave up in time. For a silent gateway the answer must come between 2.5 and 4.5
        // seconds.
        std::chrono::milliseconds at_least, at_most;
    } cases[] = {
        {"down", testsupport::unused_loopback_port(), 502, std::chrono::milliseconds(0),
         std::chrono::milliseconds(1500)},
        {"never answering", silent.port(), 504, std::chrono::milliseconds(2500),
         std::chrono::milliseconds(4500)},
    };
    for (const Case& c : cases) {
        // Each case needs an nginx of its own, since the gateway's port is given when the server
        // is created. The fixture's nginx forwards to the working service.
        testsupport::NginxServer failing(service.root().path(), c.gateway_port);
        httplib::Client client("127.0.0.1", failing.port());
        // The client waits far longer than the 4.5 seconds allowed, so a slow nginx shows up as a
        // missed limit and not as a missing reply.
        client.set_read_timeout(std::chrono::seconds(30));
        // The clock starts after nginx and the client are set up, so their start is not counted. A
        // steady clock is not moved by changes to the system time.
        const auto asked_at = std::chrono::steady_clock::now();
        auto reply = client.Post(("/" + gateway_target("2", "select 版本 from sys")).c_str());
        const auto took = std::chrono::steady_clock::now() - asked_at;
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->status, c.status) << c.what;
        EXPECT_EQ(reply->body, "-1") << c.what;
        EXPECT_GE(took, c.at_least) << c.what;
        EXPECT_LE(took, c.at_most) << c.what;
    }
}

// One client address may send the gateway ten requests a second with a burst of twenty; past
// that it gets "-1" with 429. Loopback (a balancer on the same machine) is not counted.
TEST_F(NginxTest, GatewayRequestsAreLimitedPerClientAddress) {
    // The request is written by hand because exchange_from has to choose the source address.
    // "Connection: close" lets its reading loop end.
    const std::string request = "POST /" + gateway_target("2", "select 版本 from sys") +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
                                "0\r\nConnection: close\r\n\r\n";
    for (const char* source : {"127.0.0.2", "127.0.0.1"}) {
        int answered = 0, limited = 0;
        // Each request uses a new connection, so the count has to be kept by client address for
        // the limit to take effect.
        for (int i = 0; i < 40; ++i) {
            const std::string answer = exchange_from(source, nginx->port(), request);
            // Both the status and the body must fit. An answer that matches neither branch is
            // counted nowhere, and the sums checked below then miss it.
            if (status_of(answer) == 200 && rt::gbk_to_utf8(body_of(answer)) == "版本々☆3.0")
                ++answered;
            else if (status_of(answer) == 429 && body_of(answer) == "-1")
                ++limited;
        }
        if (std::string(source) == "127.0.0.2") {
            // The limits are loose because ten more requests are let through for each second the
            // loop takes. At least ten refusals out of 40 means that at most 30 were answered, so
            // the loop must finish in about a second.
            EXPECT_GE(answered, 20) << "the burst is answered";
            EXPECT_GE(limited, 10) << "past the burst";
            EXPECT_EQ(answered + limited, 40);
        } else {
            EXPECT_EQ(answered, 40) << "loopback is not counted";
        }
    }
}

// One client address holds at most 64 connections with a request in progress; past that it
// gets 429. Each of these holds its connection by not reading a large file.
TEST_F(NginxTest, ConnectionsArePerClientAddressLimited) {
    // At 16 MiB the file is far larger than the small receive window set below, so nginx cannot
    // hand over the whole answer while the client does not read.
    service.put("big.bin", std::string(16 * 1024 * 1024, 'b'));
    testsupport::NginxServer with_big(service.root().path(), service.port());
    std::vector<int> held;
    // A failed ASSERT returns from the test at once, and this guard still closes the sockets. It
    // is declared after `held`, so it runs while the vector still exists, and before `with_big` is
    // destroyed.
    struct CloseAll {
        std::vector<int>& fds;
        ~CloseAll() {
            for (int fd : fds)
                close(fd);
        }
    } close_all{held};
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(with_big.port()));
    const std::string request =
        "GET /lmwz/big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    for (int i = 0; i < 64; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The socket is stored before the assertions that follow, so it is closed even when one of
        // them fails.
        held.push_back(fd);
        // A small receive window: the answer waits in nginx, the request stays in progress.
        const int window = 4096;
        // The buffer size is set before connect, because the window is agreed when the connection
        // is made.
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        char first[64];
        // The first bytes show that nginx has taken up this request. Without waiting for them, the
        // extra request below could arrive before all 64 are counted.
        ASSERT_GT(recv(fd, first, sizeof first, 0), 0) << "connection " << i << " is answered";
    }
    // This is the 65th request from the address. It asks for a small file, so the refusal comes
    // from the number of connections and not from the size of the answer.
    const std::string over = exchange_from("127.0.0.2", with_big.port(),
                                           "GET /lmwz/song.mp3 HTTP/1.1\r\nHost: "
                                           "127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(status_of(over), 429) << over.substr(0, 200);
    // The 64 connections are still held here, so a 200 for a third address shows that the limit is
    // not one for the whole server.
    const std::string other = exchange_from("127.0.0.3", with_big.port(),
                                            "GET /lmwz/song.mp3 HTTP/1.1\r\nHost: "
                                            "127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(status_of(other), 200) << "another address is not held back";
}

// nginx keeps its connections to the gateway for the next request, and logs each request
// with the client's address and the time.
TEST_F(NginxTest, GatewayConnectionsAreKeptAndRequestsLogged) {
    std::mutex ports_mutex;
    std::set<int> client_ports;
    int requests = 0;
    httplib::Server gateway;
    gateway.Post("/db/miro2.asp",
                 [&](const httplib::Request& request, httplib::Response& response) {
                     std::lock_guard lock(ports_mutex);
                     client_ports.insert(request.remote_port);
                     ++requests;
                     response.set_content("ok", "text/plain");
                 });
    const int gateway_port = gateway.bind_to_any_port("127.0.0.1");
    std::thread serving([&gateway] { gateway.listen_after_bind(); });
    struct StopServing {
        httplib::Server& server;
        std::thread& thread;
        ~StopServing() {
            server.stop();
            thread.join();
        }
    } stop_serving{gateway, serving};
    testsupport::NginxServer keeping(service.root().path(), gateway_port);
    httplib::Client client("127.0.0.1", keeping.port());
    // One connection to nginx, so that one worker answers all six: each worker keeps a pool
    // of its own, and on a machine with many cores six new connections meet six workers.
    client.set_keep_alive(true);
    for (int i = 0; i < 6; ++i) {
        auto reply = client.Post("/db/miro2.asp?AC=1");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->body, "ok");
    }
    {
        std::lock_guard lock(ports_mutex);
        EXPECT_EQ(requests, 6);
        EXPECT_LT(client_ports.size(), 6u) << "some requests shared a connection";
    }

    const std::string log = testsupport::read_bytes(keeping.access_log());
    const std::regex line(
        R"(127\.0\.0\.1 \[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[^\]]*\] "POST /db/miro2\.asp\?AC=1 HTTP/1\.1" 200 2 \d+\.\d+)");
    EXPECT_TRUE(std::regex_search(log, line)) << log;
}

// Each worker may open twice as many descriptors as it takes connections.
TEST_F(NginxTest, WorkersMayOpenTwiceTheirConnections) {
    ASSERT_TRUE(nginx_client().Get("/lmxw.asp")) << "a worker answers";
    // Each worker sets its limit as it starts, which may come just after the first answer.
    auto workers_limits = [this] {
        std::vector<std::string> limits;
        // Linux lists the children of a process in this file. Those of the nginx process are its
        // workers.
        std::istringstream workers(testsupport::read_bytes("/proc/" + std::to_string(nginx->pid()) +
                                                           "/task/" + std::to_string(nginx->pid()) +
                                                           "/children"));
        for (int worker = 0; workers >> worker;) {
            std::smatch open_files;
            const std::string text =
                testsupport::read_bytes("/proc/" + std::to_string(worker) + "/limits");
            // The limits file shows the soft limit first and the hard one after it, and the
            // pattern takes the first. A worker that has already gone gives no match and is left
            // out.
            if (std::regex_search(text, open_files, std::regex(R"(Max open files\s+(\d+))")))
                limits.push_back(open_files[1].str());
        }
        return limits;
    };
    const auto give_up_at = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<std::string> limits = workers_limits();
    // The loop ends once all limits read 8192 or after five seconds. An empty list also ends it,
    // as zero equals zero, so the assertion below has to rule that out.
    while (std::count(limits.begin(), limits.end(), "8192") != std::ssize(limits) &&
           std::chrono::steady_clock::now() < give_up_at) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        limits = workers_limits();
    }
    ASSERT_FALSE(limits.empty()) << "nginx has workers";
    for (const std::string& limit : limits)
        EXPECT_EQ(limit, "8192");
}
