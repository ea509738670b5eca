// A published release on a real nginx: what it serves is its own copy, which a later write to
// the library cannot reach, and the switch to the next release happens while requests keep
// coming without one of them failing or seeing a mix of the two.
#include "gateway_service.h"
#include "runtime/text.h"
#include "support/gateway_request.h"
#include "support/nginx_server.h"
#include "support/test_service.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace rt::literals;

namespace {

// Runs a program to its end; its exit status, -1 when it did not run or end normally.
int run_program(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A movie large enough to leave nginx in several writes.
std::string movie_bytes() {
    std::string bytes;
    for (int i = 0; bytes.size() < 400000; ++i)
        bytes += "FWS" + std::to_string(i);
    return bytes;
}

// Rewrites a file in place, keeping its inode, as `cp` onto an existing file does.
void overwrite_in_place(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    out << bytes;
}

// What requests through nginx got while they ran: each answer is compared whole.
struct Tally {
    std::atomic<int> failed{0}, old_release{0}, new_release{0}, stale_after_switch{0};
    std::atomic<int> answered{0};
    std::atomic<bool> switched{false}, stop{false};
    std::mutex mutex;
    std::condition_variable progress;
    std::vector<std::string> failures;

    void fail(const std::string& what) {
        ++failed;
        std::lock_guard lock(mutex);
        if (failures.size() < 5)
            failures.push_back(what);
    }
    void count_answer() {
        ++answered;
        progress.notify_all();
    }
    // Until `more` answers have come after this call, or a bound passes.
    bool wait_for_answers(int more) {
        std::unique_lock lock(mutex);
        const int target = answered + more;
        return progress.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return answered >= target; });
    }
};

} // namespace

TEST(ReleaseSwitch, ALibraryWriteChangesNothingServedAndTheSwitchFailsNoRequest) {
    if (testsupport::NginxServer::program().empty())
        GTEST_SKIP() << "nginx is not installed (scripts/install-deps.sh installs it)";
    testsupport::TestService service;
    service.put("gy.htm", "<p>release one</p>");
    service.put("小熊.swf", movie_bytes());
    const fs::path library = service.root().path();
    const fs::path database = library / "db" / "lanmei.sqlite";
    testsupport::write_version_database(database);
    service::GatewayService gateway(database);
    service.service().set_gateway(
        [&gateway](std::string_view ac, std::string_view sql) { return gateway.answer(ac, sql); });

    // The releases and their link where nginx's user reads them.
    testsupport::TempDir site;
    fs::permissions(site.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    const fs::path current = site.path() / "current";
    const std::string base = "http://families.example/lanmei/";
    auto publish = [&](const std::string& release) {
        const fs::path tree = site.path() / "releases" / release;
        fs::create_directories(tree.parent_path());
        EXPECT_EQ(run_program({LANMEI_PUBLISH, "--base", base, library.string(), tree.string()}),
                  0);
        return tree;
    };
    auto switch_to = [&](const fs::path& tree) {
        return run_program({LANMEI_SWITCH_RELEASE, current.string(), tree.string()});
    };
    ASSERT_EQ(switch_to(publish("1")), 0);
    testsupport::NginxServer nginx(testsupport::NginxServer::PublishedTree{current},
                                   service.port());
    httplib::Client client("127.0.0.1", nginx.port());
    const std::string movie_path = "/lmwz/" + "小熊.swf"_gbk;
    httplib::Result first_movie = client.Get(movie_path);
    ASSERT_TRUE(first_movie);
    const std::string movie_tag = first_movie->get_header_value("ETag");

    // A write onto the library's own file, as a careless cp makes it.
    overwrite_in_place(library / "lmwz" / "gy.htm", "<p>release two</p>");
    httplib::Result page = client.Get("/lmwz/gy.htm");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, "<p>release one</p>") << "served before it was published";

    const fs::path second = publish("2");
    Tally tally;
    const std::string gateway_target = testsupport::gateway_query_target("select 版本 from sys");
    // Genuine requests, each on a connection of its own, from three families at once.
    auto family = [&](int which) {
        httplib::Client own("127.0.0.1", nginx.port());
        own.set_read_timeout(std::chrono::seconds(10));
        while (!tally.stop) {
            const bool after_switch = tally.switched;
            if (which == 0) {
                httplib::Result reply = own.Get("/lmwz/gy.htm");
                if (!reply || reply->status != 200)
                    tally.fail("page: " + (reply ? std::to_string(reply->status) : "no answer"));
                else if (reply->body == "<p>release one</p>")
                    ++(after_switch ? tally.stale_after_switch : tally.old_release);
                else if (reply->body == "<p>release two</p>")
                    ++tally.new_release;
                else
                    tally.fail("page: " + reply->body);
            } else if (which == 1) {
                httplib::Result reply = own.Get(movie_path);
                if (!reply || reply->status != 200 || reply->body != movie_bytes() ||
                    reply->get_header_value("ETag") != movie_tag)
                    tally.fail("movie: " + (reply ? std::to_string(reply->status) : "no answer"));
            } else {
                httplib::Result reply = own.Post(gateway_target);
                if (!reply || reply->status != 200 || rt::gbk_to_utf8(reply->body) != "版本々☆3.0")
                    tally.fail("gateway: " + (reply ? reply->body : "no answer"));
            }
            tally.count_answer();
        }
    };
    std::vector<std::thread> families;
    for (int which = 0; which < 3; ++which)
        families.emplace_back(family, which);
    ASSERT_TRUE(tally.wait_for_answers(150));
    ASSERT_EQ(switch_to(second), 0);
    tally.switched = true;
    ASSERT_TRUE(tally.wait_for_answers(150));
    tally.stop = true;
    for (std::thread& thread : families)
        thread.join();

    EXPECT_EQ(tally.failed, 0) << (tally.failures.empty() ? "" : tally.failures.front());
    EXPECT_GT(tally.old_release, 0);
    EXPECT_GT(tally.new_release, 0);
    EXPECT_EQ(tally.stale_after_switch, 0) << "a request after the switch read the old release";
    EXPECT_EQ(fs::read_symlink(current), fs::canonical(second));
    EXPECT_EQ(testsupport::read_bytes(current / "lmxw.asp"), base);
}

TEST(ReleaseSwitch, OnlyAReleaseReplacesTheLink) {
    testsupport::TempDir site;
    site.write("not-a-release/readme.txt", "no tree here");
    site.write("plain-folder/lmxw.asp", "http://h/");
    const fs::path link = site.path() / "current";
    EXPECT_NE(run_program(
                  {LANMEI_SWITCH_RELEASE, link.string(), (site.path() / "not-a-release").string()}),
              0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    // A real folder where the link belongs is left as it is.
    fs::create_directories(site.path() / "release/lmwz");
    site.write("release/lmxw.asp", "http://h/");
    EXPECT_NE(run_program({LANMEI_SWITCH_RELEASE, (site.path() / "plain-folder").string(),
                           (site.path() / "release").string()}),
              0);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(site.path() / "plain-folder")));
    EXPECT_EQ(
        run_program({LANMEI_SWITCH_RELEASE, link.string(), (site.path() / "release").string()}), 0);
    EXPECT_EQ(fs::read_symlink(link), fs::canonical(site.path() / "release"));
    size_t entries = std::distance(fs::directory_iterator(site.path()), {});
    EXPECT_EQ(entries, 4u) << "no temporary link left beside";
}
