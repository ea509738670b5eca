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
#include "support/nginx_server.h"
#include "support/test_service.h"

#include <ctime>
#include <gtest/gtest.h>
#include <httplib.h>

namespace fs = std::filesystem;
using namespace rt::literals;

namespace {

// A movie with zero bytes in it, large enough to arrive in several pieces.
std::string movie_bytes() {
    std::string bytes;
    for (int i = 0; bytes.size() < 300000; ++i)
        bytes += std::string("FWS\0", 4) + std::to_string(i);
    return bytes;
}

// The gateway's address (after the base) for an AC code and a statement (UTF-8), stamped with
// the local time as the program stamps it with the server's.
std::string gateway_target(const std::string& code, const std::string& statement) {
    const std::vector<int> keys = net::parse_scrambler_keys(build_settings::scrambler_keys);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string target = "db/miro2.asp?AC=" + net::scramble_text(code, keys);
    if (!statement.empty())
        target += "&SQL=" + net::scramble_text(
                                net::statement_prefix(local.tm_hour, local.tm_min, local.tm_sec) +
                                    rt::utf8_to_gbk(statement),
                                keys);
    return target;
}

class NginxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (testsupport::NginxServer::program().empty())
            GTEST_SKIP() << "nginx is not installed (scripts/install-deps.sh installs it)";
        service.put("小熊.swf", movie_bytes());
        service.put("誠.txt", "诚实"_gbk); // GBK D5 5C: its second byte is "\"
        service.put("Good Morning Song.txt", "Good morning to you");
        service.put("拍手&'歌.htm", "<p>拍手</p>");
        service.put("故事/月亮.txt", "月亮船"_gbk);
        for (const char* name :
             {"gy.htm", "ks.swf", "song.mp3", "clip.flv", "list.ini", "clip.mp4", "notes.txt"})
            service.put(name, name);
        const fs::path database = service.root().path() / "db" / "lanmei.sqlite";
        testsupport::write_version_database(database);
        gateway = std::make_unique<service::GatewayService>(database);
        service.service().set_gateway(
            [this](std::string_view ac, std::string_view sql) { return gateway->answer(ac, sql); });
        nginx = std::make_unique<testsupport::NginxServer>(service.root().path(), service.port());
    }
    httplib::Client service_client() const { return httplib::Client("127.0.0.1", service.port()); }
    httplib::Client nginx_client() const { return httplib::Client("127.0.0.1", nginx->port()); }

    std::unique_ptr<service::GatewayService> gateway; // outlives the service that calls it
    testsupport::TestService service;
    std::unique_ptr<testsupport::NginxServer> nginx;
};

} // namespace

TEST_F(NginxTest, TheProgramsTransportGetsTheSameBytesAndStatusesFromBoth) {
    struct Case {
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
        const std::string from_service = service.base_address() + c.path;
        const std::string from_nginx = nginx->base_address() + c.path;
        const std::string shown = rt::gbk_to_utf8(c.path);
        net::HttpReply service_reply = net::http_get(from_service);
        net::HttpReply nginx_reply = net::http_get(from_nginx);
        EXPECT_EQ(service_reply.status, c.status) << shown;
        EXPECT_EQ(nginx_reply.status, c.status) << shown;
        if (c.same_error_page) {
            EXPECT_EQ(nginx_reply.body, service_reply.body) << shown;
        }
        EXPECT_EQ(net::http_read_bytes(from_nginx), net::http_read_bytes(from_service)) << shown;
        EXPECT_EQ(net::http_remote_size(from_nginx), net::http_remote_size(from_service)) << shown;
    }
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
        const char* allow_origin;
    } cases[] = {
        {"/lmwz/gy.htm", "text/html", "*"},
        {"/lmwz/ks.swf", "application/x-shockwave-flash", "*"},
        {"/lmwz/song.mp3", "audio/mpeg", "*"},
        {"/lmwz/clip.flv", "video/x-flv", "*"},
        {"/lmwz/list.ini", "text/plain", "*"},
        {"/lmwz/notes.txt", "text/plain", "*"},
        {"/lmwz/clip.mp4", "application/octet-stream", "*"},
        {"/lmxw.asp", "text/plain", ""},
        {"/lmwz/missing.swf", "text/plain", ""},
    };
    httplib::Client direct = service_client(), proxied = nginx_client();
    for (const Case& c : cases) {
        for (httplib::Client* client : {&direct, &proxied}) {
            const char* which = client == &direct ? "service" : "nginx";
            for (bool head : {false, true}) {
                httplib::Result reply = head ? client->Head(c.path) : client->Get(c.path);
                ASSERT_TRUE(reply) << which << " " << c.path;
                EXPECT_EQ(reply->get_header_value("Content-Type"), c.content_type)
                    << which << " " << c.path;
                EXPECT_EQ(reply->get_header_value("Access-Control-Allow-Origin"), c.allow_origin)
                    << which << " " << c.path;
            }
        }
    }
}

TEST_F(NginxTest, RequestBodiesAndRequestLinesAreBoundedLikeTheService) {
    const std::string gateway = "/db/miro2.asp";
    struct Case {
        const char* what;
        std::function<httplib::Result(httplib::Client&)> send;
        int status;
    } cases[] = {
        {"a body past 64 KiB",
         [&](httplib::Client& client) {
             return client.Post(gateway.c_str(), std::string(100 * 1024, 'x'), "text/plain");
         },
         413},
        {"a request line past 8 KiB",
         [](httplib::Client& client) {
             return client.Get(("/lmwz/" + std::string(10 * 1024, 'a')).c_str());
         },
         414},
        {"a long request line within the bound",
         [](httplib::Client& client) {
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
        EXPECT_EQ(rt::gbk_to_utf8(direct), c.reply) << c.what;
        EXPECT_EQ(proxied, direct) << c.what;
    }
    net::gateway_state().base = nginx->base_address() + "db/";
    net::gateway_state().script = "miro2.asp";
    EXPECT_GT(net::read_server_time(), 0) << "the server's time through nginx";
    net::gateway_state() = {};
}
