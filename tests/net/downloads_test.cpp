// Background downloads against the content service.
#include "net/downloads.h"
#include "net/http.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "support/test_service.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

using namespace rt::literals;

namespace {

// Handles window events until every download has ended (its task record is gone).
void wait_for_downloads() {
    // The limit turns a hung download into a failure after 30 seconds. steady_clock is used
    // because a change of the system time does not move it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!net::download_tasks().empty() && std::chrono::steady_clock::now() < deadline)
        rt::PumpingWait().wait(20);
    // An ASSERT in a helper leaves the helper alone; the calling test goes on to its own checks
    // after a timeout.
    ASSERT_TRUE(net::download_tasks().empty()) << "downloads did not end";
}

// Makes a file that cannot be deleted: immutable where the file system allows it, else a
// read-only folder (which stops everyone but root).
bool lock_file(const std::filesystem::path& file) {
    int fd = open(file.c_str(), O_RDONLY);
    int flags = 0;
    // The present flags are read first and the new one is added to them, so the file keeps its
    // other attributes. The && chain stops at the first step that fails, and the comma expression
    // sets the bit just before it is written back.
    bool locked = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                  (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0)
        close(fd);
    if (locked)
        return true;
    // Root is not held back by folder permissions, so without the immutable flag nothing would
    // protect the file. The caller skips the test on false.
    if (geteuid() == 0)
        return false;
    // Deleting a file needs write permission on its folder, not on the file itself. Read and
    // execute stay, so the old content can still be reached.
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_exec);
    return true;
}

// Undoes both kinds of lock without asking which one was used; for the kind that was not used the
// step changes nothing that matters. Without it the temporary folder could not be emptied.
void unlock_file(const std::filesystem::path& file) {
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all);
    int fd = open(file.c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0)
        close(fd);
}

// The service and the folder are new for each test, but net::download_tasks() belongs to the whole
// process. A test must therefore see its tasks end before it finishes, or the next one would start
// with foreign records.
class DownloadsTest : public ::testing::Test {
  protected:
    // Gives the folder in the form the program uses, to which the tests append parts with a
    // backslash. The checks go through targets instead, with native names in UTF-8.
    std::string target_dir() { return rt::program_path(targets.native()); }
    testsupport::TestService service;
    testsupport::TempDir targets;
};

} // namespace

TEST_F(DownloadsTest, CompletesIntoTheFinalName) {
    service.put("小熊.swf", std::string(100000, 'b'));
    net::start_download(service.content_address() + "小熊.swf"_gbk, target_dir(), "小熊.swf"_gbk);
    // No window events have been handled since the start, so the record has to be there however
    // fast the transfer is.
    EXPECT_EQ(net::download_tasks().size(), 1u) << "started in the background";
    EXPECT_EQ(net::last_download_request().file_name, "小熊.swf"_gbk);
    wait_for_downloads();
    EXPECT_EQ(targets.read("小熊.swf"), std::string(100000, 'b'));
    EXPECT_FALSE(targets.exists("小熊.swf.tmp"));
}

TEST_F(DownloadsTest, TwoDownloadsAtOnceEachRenameOnlyTheirOwnFile) {
    service.put("a.mp3", std::string(300000, 'a'));
    service.put("b.mp3", std::string(200000, 'b'));
    // One folder is given with a closing backslash and the other without, so both forms must lead
    // to the right path. The bodies differ in letter and length, so a swapped rename would show.
    net::start_download(service.content_address() + "a.mp3", target_dir() + "\\", "a.mp3");
    net::start_download(service.content_address() + "b.mp3", target_dir(), "b.mp3");
    EXPECT_EQ(net::download_tasks().size(), 2u);
    wait_for_downloads();
    EXPECT_EQ(targets.read("a.mp3"), std::string(300000, 'a'));
    EXPECT_EQ(targets.read("b.mp3"), std::string(200000, 'b'));
}

TEST_F(DownloadsTest, ASecondStartOfATargetBeingWrittenLeavesTheFirstTaskAlone) {
    // A child double-clicking an entry twice while it downloads: only whole files ever stand
    // under the final name.
    const std::string body(3'000'000, 'e');
    service.put("e.mp4", body);
    net::start_download(service.content_address() + "e.mp4", target_dir(), "e.mp4");
    net::start_download(service.content_address() + "e.mp4", target_dir(), "e.mp4");
    // The second start adds no record. A second task would write to the same .tmp file as the
    // first.
    EXPECT_EQ(net::download_tasks().size(), 1u);
    // The body is large and the waits are short, so the folder is looked at many times during the
    // transfer. At each look the final name must be absent or hold all 3,000,000 bytes.
    while (!net::download_tasks().empty()) {
        rt::PumpingWait().wait(5);
        if (targets.exists("e.mp4")) {
            ASSERT_EQ(targets.read("e.mp4").size(), body.size()) << "a partial file stood there";
        }
    }
    EXPECT_EQ(targets.read("e.mp4"), body);
    EXPECT_FALSE(targets.exists("e.mp4.tmp"));
}

TEST_F(DownloadsTest, AnOldTargetAndAnEarlierTmpAreReplaced) {
    service.put("c.swf", "new content");
    targets.write("c.swf", "old");
    targets.write("c.swf.tmp", "half of an earlier attempt");
    net::start_download(service.content_address() + "c.swf", target_dir(), "c.swf");
    // The new download may already have made its own .tmp by now, so its existence proves nothing.
    // The old content is what must be gone.
    EXPECT_FALSE(targets.exists("c.swf.tmp") &&
                 targets.read("c.swf.tmp") == "half of an earlier attempt");
    wait_for_downloads();
    EXPECT_EQ(targets.read("c.swf"), "new content");
    EXPECT_FALSE(targets.exists("c.swf.tmp"));
}

TEST_F(DownloadsTest, ATargetThatCannotBeDeletedMeansNoDownload) {
    service.put("d.swf", "new content");
    targets.write("locked/d.swf", "old");
    std::filesystem::path locked = targets.path() / "locked" / "d.swf";
    if (!lock_file(locked))
        GTEST_SKIP() << "no way to make an undeletable file here";
    // The old target is dealt with before a task is made, so a failure there leaves no record to
    // wait for, and the table is empty at once.
    net::start_download(service.content_address() + "d.swf", target_dir() + "\\locked", "d.swf");
    EXPECT_TRUE(net::download_tasks().empty());
    // Unlocked before the remaining checks, and with no ASSERT between lock and unlock, so that a
    // failed check cannot leave the file locked.
    unlock_file(locked);
    EXPECT_EQ(targets.read("locked/d.swf"), "old");
    EXPECT_FALSE(targets.exists("locked/d.swf.tmp"));
}

TEST_F(DownloadsTest, AFailedDownloadLeavesNoFinalFile) {
    // The service was given no such file, so the request itself succeeds in reaching the server
    // but finds nothing to save.
    net::start_download(service.content_address() + "missing.swf", target_dir(), "missing.swf");
    wait_for_downloads();
    EXPECT_FALSE(targets.exists("missing.swf"));
}

// A file larger than the bound for content leaves nothing in the folder and counts as a failed
// download (the word under the stage says so); one at the bound arrives whole.
TEST_F(DownloadsTest, AFileOverTheContentLimitLeavesNothingAndCountsAsFailed) {
    // Read before the bound is lowered below, so it is the build's own value that must be at least
    // 1 GiB, or 1,073,741,824 bytes.
    EXPECT_GE(net::content_download_limit_bytes(), std::int64_t{1024} * 1024 * 1024)
        << "the build's bound keeps out a long video";
    // The bound is shared by the whole process. The destructor puts the build's value back on
    // every way out of the test, so later tests do not run with 4000 bytes.
    struct LimitChosen {
        LimitChosen() { net::testing::set_content_download_limit(4000); }
        ~LimitChosen() { net::testing::set_content_download_limit(std::nullopt); }
    } limit;
    service.put("big.swf", std::string(4001, 'b'));
    service.put("fits.swf", std::string(4000, 'f'));
    // The counter runs on from earlier tests, so the difference is compared. It must be exactly
    // one: the file of 4001 bytes fails and the one of 4000 does not.
    const int failures_before = net::download_failures();
    net::start_download(service.content_address() + "big.swf", target_dir(), "big.swf");
    net::start_download(service.content_address() + "fits.swf", target_dir(), "fits.swf");
    wait_for_downloads();
    EXPECT_FALSE(targets.exists("big.swf"));
    EXPECT_FALSE(targets.exists("big.swf.tmp"));
    EXPECT_EQ(targets.read("fits.swf"), std::string(4000, 'f'));
    EXPECT_EQ(net::download_failures(), failures_before + 1);
}

TEST_F(DownloadsTest, ACompletionOfAnotherSizeKeepsTheTmpFile) {
    // The component's events, as it would deliver them, for a task the table knows.
    net::DownloadRecord& record = net::download_tasks().emplace_back();
    record.directory = target_dir() + "\\";
    record.file_name = "e.swf";
    // The task is created for its id but not started, so no events of its own mix with those sent
    // by hand below.
    record.engine_task = std::make_unique<rt::DownloadTask>();
    int id = record.engine_task->id();
    targets.write("e.swf.tmp", "partial");

    net::on_download_event(rt::DownloadEvent::SizeKnown, 100, id);
    EXPECT_EQ(net::download_tasks()[0].expected_size, 100);
    // 99 bytes arrived where 100 were announced, so the file is not given its final name. The
    // partial data stays under .tmp, and the record stays until Finished.
    net::on_download_event(rt::DownloadEvent::Complete, 99, id);
    EXPECT_TRUE(targets.exists("e.swf.tmp"));
    EXPECT_FALSE(targets.exists("e.swf"));
    EXPECT_EQ(net::download_tasks()[0].state, 0);
    net::on_download_event(rt::DownloadEvent::Resumed, 0, id + 1000); // another task: ignored
    // Finished removes the record whatever the outcome was; wait_for_downloads relies on this for
    // failed downloads too.
    net::on_download_event(rt::DownloadEvent::Finished, 0, id);
    EXPECT_TRUE(net::download_tasks().empty());
}

TEST_F(DownloadsTest, NamesThatAUrlCannotHoldAsTheyStandAreFetched) {
    struct Case {
        std::string on_disk; // UTF-8
        std::string name;    // as the program holds it (GBK)
    } cases[] = {
        {"Colors Song.txt", "Colors Song.txt"},
        {"小熊 跳舞.txt", "小熊 跳舞.txt"_gbk},
        {"a#b.txt", "a#b.txt"},
        {"100%.txt", "100%.txt"},
        {"50% off.txt", "50% off.txt"},
        {"儿.txt", "%E5%84%BF.txt"}, // an escape already in the address stays one
    };
    // Each row has its own body, "content 0", "content 1" and so on. All rows save to file.txt, so
    // a file left by the row before cannot pass for the new one.
    int n = 0;
    for (const Case& c : cases) {
        const std::string body = "content " + std::to_string(n++);
        service.put(c.on_disk, body);
        // The name is joined without any escaping, which is left to the code under test. In
        // "100%.txt" the sign is followed by ".t", not two hex digits, so it is a plain character;
        // in "%E5%84%BF.txt" the three escapes are the UTF-8 bytes of 儿 and must not be escaped
        // again.
        const std::string address = service.content_address() + c.name;
        EXPECT_EQ(net::http_get_text(address), body) << c.on_disk;
        EXPECT_EQ(net::http_remote_size(address), static_cast<std::int64_t>(body.size()))
            << c.on_disk;
        net::start_download(address, target_dir(), "file.txt");
        wait_for_downloads();
        // Existence is asked first, so a download that left no file shows up as a failed
        // comparison for this row.
        EXPECT_EQ(targets.exists("file.txt") ? targets.read("file.txt") : "", body) << c.on_disk;
        EXPECT_EQ(net::last_download_request().address, address) << "the address is kept as given";
    }
}

namespace {

// Answers every path under /moved/ with a redirect, as a moved site would.
class RedirectServer {
  public:
    // The routes are set before the thread begins to listen. The content address is captured by
    // value because the handler runs long after the constructor's argument is gone.
    explicit RedirectServer(std::string content_address) {
        // The group takes what follows /moved/, so /moved/x.swf is sent on to the content address
        // plus x.swf.
        server_.Get("/moved/(.*)", [content_address](const httplib::Request& request,
                                                     httplib::Response& response) {
            response.status = 302;
            response.set_header("Location", content_address + request.matches[1].str());
            response.set_content("<a href=x.swf>x</a>", "text/html"); // the page, not the file
        });
        // Points back to itself, so a client without a limit on redirects would go round for ever.
        server_.Get("/loop", [](const httplib::Request&, httplib::Response& response) {
            response.status = 302;
            response.set_header("Location", "/loop");
            response.set_content("loop", "text/plain");
        });
        // Leads from http to a local file. A client that followed any scheme would copy a file of
        // this machine into the target folder.
        server_.Get("/elsewhere", [](const httplib::Request&, httplib::Response& response) {
            response.status = 302;
            response.set_header("Location", "file:///etc/hostname");
            response.set_content("elsewhere", "text/plain");
        });
        // The port is chosen here and not in the thread, so address() is right as soon as the
        // constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~RedirectServer() {
        // stop() makes the listening call return, and only then can join() finish. Destroying the
        // thread while it is still joinable would end the program.
        server_.stop();
        thread_.join();
    }
    std::string address(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

} // namespace

TEST_F(DownloadsTest, ARedirectLeadsToTheFileOrToNoFileNeverToItsOwnPage) {
    service.put("x.swf", std::string(5000, 'x'));
    RedirectServer redirects(service.content_address());
    net::start_download(redirects.address("/moved/x.swf"), target_dir(), "x.swf");
    wait_for_downloads();
    EXPECT_EQ(targets.read("x.swf"), std::string(5000, 'x'));
    EXPECT_EQ(net::http_get_text(redirects.address("/moved/x.swf")), std::string(5000, 'x'));
    // 5000 is the size of the file at the end of the redirect; the redirect's own page is far
    // shorter, so its length would fail here.
    EXPECT_EQ(net::http_remote_size(redirects.address("/moved/x.swf")), 5000);

    // Three dead ends: a target that does not exist, an endless loop and another protocol. They
    // use y.swf, so the x.swf saved above cannot disturb the check, and an unknown size is
    // reported as -1.
    for (const char* path : {"/moved/missing.swf", "/loop", "/elsewhere"}) {
        net::start_download(redirects.address(path), target_dir(), "y.swf");
        wait_for_downloads();
        EXPECT_FALSE(targets.exists("y.swf")) << path;
        EXPECT_FALSE(targets.exists("y.swf.tmp")) << path;
        EXPECT_EQ(net::http_remote_size(redirects.address(path)), -1) << path;
    }
}

TEST_F(DownloadsTest, AddressesOfOtherProtocolsAreNeverDownloaded) {
    // The second address has no scheme at all, as a relative path would.
    for (const char* address : {"file:///etc/hostname", "lmwz/x.swf"}) {
        net::start_download(address, target_dir(), "z.swf");
        wait_for_downloads();
        EXPECT_FALSE(targets.exists("z.swf")) << address;
    }
}

namespace {

// Serves /chunked/N: N bytes in pieces, without announcing a length.
class ChunkedServer {
  public:
    ChunkedServer() {
        server_.Get(
            "/chunked/([0-9]+)", [](const httplib::Request& request, httplib::Response& response) {
                // The handler returns before the body is sent, and the provider is called once a
                // piece. The count therefore lives in shared memory, where it outlasts the handler
                // and is kept from call to call.
                auto left = std::make_shared<std::size_t>(std::stoul(request.matches[1].str()));
                response.set_chunked_content_provider(
                    "application/octet-stream", [left](size_t, httplib::DataSink& sink) {
                        // Pieces hold at most 1000 bytes, so 5001 goes out as five full pieces and
                        // one of a single byte. The bound of 5000 is thus passed by the very last
                        // piece.
                        std::string piece(std::min<std::size_t>(*left, 1000), 'c');
                        *left -= piece.size();
                        // In chunked transfer a piece of length zero marks the end of the body, so
                        // empty pieces are not written and done() closes it.
                        if (!piece.empty())
                            sink.write(piece.data(), piece.size());
                        if (*left == 0)
                            sink.done();
                        return true;
                    });
            });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~ChunkedServer() {
        server_.stop();
        thread_.join();
    }
    std::string address(std::size_t size) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/chunked/" + std::to_string(size);
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

} // namespace

TEST_F(DownloadsTest, TheComponentEndsABodyOverItsBoundAndDeletesIt) {
    using enum rt::DownloadEvent;
    ChunkedServer chunked;
    service.put("sized.bin", std::string(5000, 's'));
    // An announced length over the bound is refused before SizeKnown is reported. A streamed body
    // is found too large while it arrives, so SizeKnown comes first there. A bound of 0 means
    // none.
    struct Case {
        const char* what;
        std::string address;
        std::int64_t most_bytes;
        std::vector<rt::DownloadEvent> events;
    } cases[] = {
        {"announced, at the bound",
         service.content_address() + "sized.bin",
         5000,
         {SizeKnown, Complete, Finished}},
        {"announced, over the bound",
         service.content_address() + "sized.bin",
         4999,
         {TooLarge, Failed, Finished}},
        {"streamed, at the bound", chunked.address(5000), 5000, {SizeKnown, Complete, Finished}},
        {"streamed, over the bound",
         chunked.address(5001),
         5000,
         {SizeKnown, TooLarge, Failed, Finished}},
        {"no bound", chunked.address(5001), 0, {SizeKnown, Complete, Finished}},
    };
    for (const Case& c : cases) {
        std::vector<rt::DownloadEvent> events;
        // -1 means that TooLarge was not reported, since a real bound is never negative.
        std::int64_t too_large_value = -1;
        rt::DownloadSettings settings;
        settings.address = c.address;
        settings.target_path = target_dir() + "\\bounded.bin";
        settings.most_bytes = c.most_bytes;
        settings.on_event = [&](rt::DownloadEvent event, std::int64_t value, int) {
            events.push_back(event);
            if (event == TooLarge)
                too_large_value = value;
            return 0;
        };
        // Declared after the list and the settings, so it is destroyed before the variables its
        // callback refers to.
        rt::DownloadTask task;
        task.start(settings);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Finished is the last event of every expected list, so the loop waits for it. The list is
        // tested for being empty first, because back() on an empty vector is undefined.
        while ((events.empty() || events.back() != Finished) &&
               std::chrono::steady_clock::now() < deadline)
            rt::PumpingWait().wait(20);
        EXPECT_EQ(events, c.events) << c.what;
        // The event before Finished tells the outcome. The size test keeps the index from wrapping
        // if the wait timed out with fewer than two events.
        bool completed = events.size() > 1 && events[events.size() - 2] == Complete;
        EXPECT_EQ(targets.exists("bounded.bin"), completed) << c.what;
        // The value that comes with TooLarge is the bound, not the size of the body: 4999 for the
        // announced file of 5000 bytes.
        EXPECT_EQ(too_large_value, completed ? -1 : c.most_bytes) << c.what;
        // The cases share one target name, so a file left here would make a later failed case look
        // completed. Removing a file that is not there is no error.
        std::filesystem::remove(targets.path() / "bounded.bin");
    }
}
