// The online update against the content service on loopback, in a temp program directory:
// the version check, the progress window, and the check of what was downloaded. Starts that
// succeed replace the process, so they run in the update driver, a child process.
#include "build_settings.h"
#include "gateway_service.h"
#include "net/code_signature.h"
#include "net/gateway.h"
#include "net/update.h"
#include "net/update_install.h"
#include "net/update_refusal.h"
#include "runtime/elf_notes.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/message_box.h"
#include "runtime/text.h"
#include "runtime/version_record.h"
#include "runtime/window.h"
#include "support/test_service.h"
#include "support/zip_writer.h"

#include "support/temp_dir.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sodium.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace rt::literals;
using testsupport::ZipEntry;

extern char** environ;

namespace {

using testsupport::read_bytes;

const fs::path update_dir = LANMEI_TEST_UPDATE_DIR;

// Every file below the folder with its contents.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (auto& entry : fs::recursive_directory_iterator(folder))
        files[fs::relative(entry.path(), folder).string()] =
            entry.is_regular_file() ? read_bytes(entry.path()) : "<folder>";
    return files;
}

net::SecretKey trusted_secret() {
    return net::parse_secret_key(read_bytes(update_dir / "secret.key")).value();
}

net::PublicKey trusted_public() {
    return net::parse_public_key(read_bytes(update_dir / "public.key")).value();
}

// The payload program, signed by `key` unless it is null, after `change` has worked on it.
std::string payload(const net::SecretKey* key, const std::function<void(std::string&)>& change) {
    testsupport::TempDir dir;
    std::string bytes = read_bytes(LANMEI_UPDATE_PAYLOAD);
    change(bytes);
    dir.write("p", bytes);
    if (key) {
        EXPECT_TRUE(net::sign_program_file((dir.path() / "p").string(), *key));
    }
    return dir.read("p");
}

// The program with another first digit in its version record: '0' makes "3.0.0.0" older,
// '9' newer.
std::string with_major_version(std::string bytes, char digit) {
    const std::string copy = bytes;
    auto read = [&copy](std::uint64_t offset, std::span<std::uint8_t> out) {
        if (offset > copy.size() || out.size() > copy.size() - offset)
            return false;
        std::copy_n(copy.data() + offset, out.size(), out.data());
        return true;
    };
    auto note = rt::find_elf_note(read, rt::version_note_name, rt::version_note_type);
    EXPECT_TRUE(note.has_value());
    bytes[note->offset] = digit;
    return bytes;
}

// The program asking for a program loader that is not there: the system refuses to start it
// and the start returns, so a test that gets this far still runs on.
std::string with_missing_loader(std::string bytes) {
    std::size_t loader = bytes.find("ld-linux");
    EXPECT_NE(loader, std::string::npos);
    if (loader != std::string::npos)
        bytes.replace(loader, 8, "ld-lunix");
    return bytes;
}

// A genuine signed release of a newer version: what an update server may send under any name.
std::string newer_release() {
    net::SecretKey secret = trusted_secret();
    return payload(&secret, [](std::string& b) { b = with_major_version(b, '9'); });
}

// Programs that cannot start, signed by `key` unless it is null. Tests that run in this
// process refuse only such programs: should a check let one through, the test sees the failed
// start instead of this process being replaced.
std::string release_that_cannot_start(const net::SecretKey* key, char major_version) {
    return payload(key, [major_version](std::string& b) {
        b = with_missing_loader(with_major_version(b, major_version));
    });
}

// A signed newer release that passes every check but cannot start.
std::string newer_release_that_cannot_start() {
    net::SecretKey secret = trusted_secret();
    return release_that_cannot_start(&secret, '9');
}

std::string zip_of(const std::vector<ZipEntry>& entries) {
    testsupport::TempDir d;
    EXPECT_TRUE(testsupport::write_zip((d.path() / "a.zip").string(), entries));
    return d.read("a.zip");
}

std::string message(net::UpdateRefusal refusal) {
    return rt::gbk_to_utf8(net::update_refusal_message(refusal));
}

class UpdateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        net::reset_update_state();
        net::gateway_state() = {};
        rt::testing::set_program_directory(program_dir.native());
        // The update's private folders land here, where the test sees every one left behind.
        rt::testing::set_temp_directory(temp_root.native());
        // The program file itself answers the version label: this test program carries the
        // build's version record.
        fs::copy_file("/proc/self/exe",
                      program_dir.path() / rt::gbk_to_utf8(rt::program_file_name()));
        program_dir.write("peizi.ini", "[设置]\r\n密码=kept\r\n");
        program_dir.write("ks.swf", "the opening movie");
        before = snapshot(program_dir.path());

        fs::create_directories(service.root().path() / "db");
        database = service.root().path() / "db" / "lanmei.sqlite";
        publish("3.0", "http://127.0.0.1/none");
        gateway = std::make_unique<service::GatewayService>(database);
        service.service().set_gateway(
            [this](std::string_view ac, std::string_view sql) { return gateway->answer(ac, sql); });
        ASSERT_TRUE(net::gateway_connect(service.base_address() + "db", "miro2.asp", window));

        net::testing::set_trusted_update_signer(trusted_public());
        rt::testing::set_message_box_responder([this](const rt::MessageBoxCall& call) {
            calls.push_back(rt::gbk_to_utf8(call.text));
            boxes.push_back(call);
            return answer;
        });
    }
    void TearDown() override {
        net::reset_update_state();
        net::gateway_state() = {};
        rt::testing::set_message_box_responder(nullptr);
        rt::testing::set_program_directory(std::nullopt);
        rt::testing::set_temp_directory(std::nullopt);
        net::testing::set_update_download_limit(std::nullopt);
        net::testing::set_after_check_hook(nullptr);
        net::testing::set_trusted_update_signer(
            net::parse_public_key(build_settings::trusted_signer));
    }

    // The version table's one row.
    void publish(const std::string& version, const std::string& address) {
        sqlite3* db = nullptr;
        sqlite3_open(database.c_str(), &db);
        std::string sql = "create table if not exists sys (版本 text, 下载地址 text);"
                          "delete from sys; insert into sys values ('" +
                          version + "', '" + address + "');";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    // Publishes `name` (with these bytes unless they are null), answers Yes, waits until the
    // download has ended and lets the window's timer act on a completed one. Returns the
    // messages after the prompt.
    std::vector<std::string> run_update(const std::string& name,
                                        const std::optional<std::string>& bytes,
                                        const std::string& query = {}) {
        if (bytes)
            service.put(name, *bytes);
        publish("9.9", service.content_address() + name + query);
        calls.clear();
        answer = rt::MessageAnswer::Yes;
        net::check_for_update();
        EXPECT_TRUE(net::update_state().update_window) << name;
        if (!net::update_state().update_window)
            return calls;
        // A download that ends in any other way than complete takes its folder with it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (net::update_state().update_finished != 1 &&
               !net::update_state().private_folder.empty() &&
               std::chrono::steady_clock::now() < deadline)
            rt::PumpingWait().wait(20);
        EXPECT_LT(std::chrono::steady_clock::now(), deadline) << name << " did not end";
        if (net::update_state().update_finished == 1)
            rt::testing::fire_timer(update_window().find<rt::Timer>("时钟1"_gbk));
        EXPECT_FALSE(calls.empty());
        if (!calls.empty())
            calls.erase(calls.begin()); // the prompt
        return calls;
    }
    rt::Window& update_window() { return *net::update_state().update_window; }
    // What the update left in the temporary folder: nothing, on every way out.
    std::vector<std::string> left_in_temp() const {
        std::vector<std::string> names;
        for (auto& entry : fs::directory_iterator(temp_root.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    testsupport::TempDir temp_root;
    testsupport::TempDir program_dir;
    testsupport::TestService service;
    fs::path database;
    std::unique_ptr<service::GatewayService> gateway;
    rt::Window window{[] {
        rt::WindowSpec spec;
        spec.name = "main";
        return spec;
    }()};
    std::map<std::string, std::string> before;
    std::vector<std::string> calls;        // the texts of the message boxes, in UTF-8
    std::vector<rt::MessageBoxCall> boxes; // the same message boxes whole
    rt::MessageAnswer answer = rt::MessageAnswer::No;
};

const std::string prompt = "版本不是最新版本，是否要更新";
const std::string refused = message(net::UpdateRefusal::BadSignature);
const std::vector<std::string> nothing_left;

} // namespace

TEST_F(UpdateTest, PromptsOnAnyOtherVersionTextAndNoEndsIt) {
    struct Case {
        const char* version;
        bool prompts;
    } cases[] = {{"3.0", false}, {"3.0.0.0", true}, {"2.9", true}, {"3.1", true}, {"", true}};
    for (const Case& c : cases) {
        publish(c.version, service.content_address() + "x.zip");
        calls.clear();
        boxes.clear();
        net::check_for_update();
        EXPECT_EQ(calls, c.prompts ? std::vector<std::string>{prompt} : std::vector<std::string>{})
            << c.version;
        if (c.prompts && boxes.size() == 1) {
            // A question with its own title, answered Yes or No, without an icon.
            EXPECT_EQ(boxes[0].title, "提示"_gbk) << c.version;
            EXPECT_EQ(boxes[0].buttons, rt::MessageButtons::YesNo) << c.version;
            EXPECT_EQ(boxes[0].icon, rt::MessageIcon::None) << c.version;
        }
        EXPECT_FALSE(net::update_state().update_window) << "No opens nothing";
        EXPECT_EQ(net::update_state().update_check_running, 0);
    }
    // A table without rows, or no answer at all: nothing to ask.
    service.service().set_gateway(
        [](std::string_view, std::string_view) { return "版本々下载地址"_gbk; });
    calls.clear();
    net::check_for_update();
    service.service().set_gateway([](std::string_view, std::string_view) { return "-1"; });
    net::check_for_update();
    EXPECT_TRUE(calls.empty());
}

TEST_F(UpdateTest, TheTimerChecksOnceAndNamesMustLandInTheProgramDirectory) {
    rt::WindowSpec spec;
    spec.name = "main";
    rt::ControlSpec timer;
    timer.name = "时钟3"_gbk;
    timer.kind = rt::ControlKind::Timer;
    timer.interval_ms = 200;
    spec.controls.push_back(timer);
    rt::Window main(spec);
    net::bind_update_timer(main);
    publish("2.0", service.content_address() + "pkg.zip");
    rt::testing::fire_timer(main.find<rt::Timer>("时钟3"_gbk));
    EXPECT_EQ(main.find<rt::Timer>("时钟3"_gbk).interval_ms(), 0);
    EXPECT_EQ(calls, std::vector<std::string>{prompt});

    answer = rt::MessageAnswer::Yes;
    struct Case {
        std::string address;
        std::string file; // empty: no window
    } cases[] = {
        {service.content_address() + "pkg.zip", "pkg.zip"},
        {service.content_address() + "sub/new.exe", "new.exe"},
        {service.content_address(), ""},
        {"http://host/..", ""},
        {"http://host/.", ""},
        {"http://host/a\\b.exe", ""},
        {"http://host/c:b.exe", ""},
    };
    for (const Case& c : cases) {
        net::reset_update_state();
        publish("2.0", c.address);
        net::check_for_update();
        EXPECT_EQ(static_cast<bool>(net::update_state().update_window), !c.file.empty())
            << c.address;
        if (!c.file.empty()) {
            EXPECT_EQ(net::update_state().update_file, rt::program_directory() + "\\" + c.file);
            EXPECT_EQ(net::update_state().update_connections, 1);
            EXPECT_EQ(update_window().caption(), "正在升级..."_gbk);
        }
    }
}

TEST(UpdateTexts, SizesAndSpeeds) {
    struct Case {
        std::int64_t bytes;
        const char* megabytes;
        const char* speed;
    } cases[] = {
        {3407872, "3.25MB", "3328K/s"},
        {1048576, "1MB", "1024K/s"},
        {0, "0MB", "0K/s"},
        {1536, "0MB", "1.5K/s"},
        {1048575, "1MB", "1023.9990234375K/s"},
        {5000000, "4.77MB", "4882.8125K/s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(net::megabytes_text(c.bytes), c.megabytes) << c.bytes;
        EXPECT_EQ(net::speed_text(c.bytes), c.speed) << c.bytes;
    }
}

TEST_F(UpdateTest, RefusedProgramsNeitherRunNorChangeTheProgramDirectory) {
    const net::SecretKey secret = trusted_secret();
    const net::SecretKey other = [] {
        net::PublicKey p;
        net::SecretKey s;
        crypto_sign_keypair(p.data(), s.data());
        return s;
    }();
    const std::string newer = newer_release_that_cannot_start();
    const std::string not_newer = message(net::UpdateRefusal::NotNewer);
    struct Case {
        const char* name;
        std::string program;
        std::string message;
    };
    const Case cases[] = {
        {"unsigned", release_that_cannot_start(nullptr, '9'), refused},
        {"other-key", release_that_cannot_start(&other, '9'), refused},
        {"flipped",
         [&] {
             std::string b = newer;
             b[b.size() / 3] ^= 1;
             return b;
         }(),
         refused},
        {"truncated", newer.substr(0, newer.size() - 100), refused},
        {"older", release_that_cannot_start(&secret, '0'), not_newer},
        {"same-version", release_that_cannot_start(&secret, build_settings::file_version[0]),
         not_newer},
        {"not-a-program", std::string("#!/no/such/shell\necho run\n"), refused},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        std::vector<std::string> messages =
            run_update(name + ".zip", zip_of({ZipEntry::program(name + ".exe", c.program),
                                              {"peizi.ini", "[设置]\r\n密码=replaced\r\n"}}));
        EXPECT_EQ(messages, std::vector<std::string>{c.message}) << name;
        EXPECT_EQ(snapshot(program_dir.path()), before) << name;
        EXPECT_TRUE(update_window().visible()) << name;
        EXPECT_EQ(left_in_temp(), nothing_left) << name;
        net::reset_update_state();
    }
}

TEST_F(UpdateTest, ASwapAfterTheCheckAndABuildWithoutSignerAreRefused) {
    const std::string newer = newer_release_that_cannot_start();
    std::string swapped_in = release_that_cannot_start(nullptr, '9');
    net::testing::set_after_check_hook([&](const std::string& path) {
        std::string native = rt::native_path(path);
        std::ofstream(native + ".swap", std::ios::binary) << swapped_in;
        fs::rename(native + ".swap", native);
    });
    EXPECT_EQ(run_update("swapped.exe", newer), std::vector<std::string>{refused});
    EXPECT_EQ(snapshot(program_dir.path()), before);
    EXPECT_EQ(left_in_temp(), nothing_left);
    net::testing::set_after_check_hook(nullptr);
    net::reset_update_state();

    net::testing::set_trusted_update_signer(std::nullopt);
    EXPECT_EQ(run_update("nosigner.exe", newer), std::vector<std::string>{refused});
    EXPECT_EQ(snapshot(program_dir.path()), before);
    EXPECT_EQ(left_in_temp(), nothing_left);
}

TEST_F(UpdateTest, OnlyZipSpellingsAreUnpackedAndHostileArchivesFail) {
    testsupport::TempDir d;
    auto zip = [&](std::vector<ZipEntry> entries) {
        EXPECT_TRUE(testsupport::write_zip((d.path() / "a.zip").string(), entries));
        return d.read("a.zip");
    };
    const std::string escape = zip({{"../escaped.exe", "bad"}});
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        // Unpacked, and refused by the zip component.
        {"hostile.ZIP", escape, "解压错误"},
        {"absolute.Zip", zip({{"/tmp/lanmei-update-escaped", "bad"}}), "解压错误"},
        // Only the program's own entry leaves the archive, so a link never becomes one on
        // disk: this archive simply lacks the program.
        {"linked.zip", zip({ZipEntry::link("link", "/tmp"), {"link/lanmei-update-escaped", "bad"}}),
         message(net::UpdateRefusal::NoProgram)},
        // Any other spelling is run as a program, and an archive is no program.
        {"mixed.zIp", escape, refused},
        {"query.zip?v=2", escape, refused},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        std::string served = name.substr(0, name.find('?'));
        std::vector<std::string> messages = run_update(served, c.bytes, name.substr(served.size()));
        // A query string stays part of the address and so of the file name.
        EXPECT_EQ(net::update_state().update_file, rt::program_directory() + "\\" + name);
        EXPECT_EQ(messages, std::vector<std::string>{c.message}) << name;
        EXPECT_EQ(snapshot(program_dir.path()), before) << name;
        EXPECT_FALSE(fs::exists(program_dir.path().parent_path() / "escaped.exe"));
        EXPECT_FALSE(fs::exists("/tmp/lanmei-update-escaped")) << name;
        EXPECT_EQ(left_in_temp(), nothing_left) << name;
        net::reset_update_state();
    }
}

TEST_F(UpdateTest, TheWindowShowsSizeProgressAndNothingDividesByZero) {
    const std::string valid = newer_release_that_cannot_start();
    net::testing::set_trusted_update_signer(std::nullopt);
    run_update("shown.exe", valid);
    rt::Window& w = update_window();
    EXPECT_EQ(w.control("标签1"_gbk).text(),
              net::megabytes_text(static_cast<std::int64_t>(valid.size())));
    EXPECT_EQ(w.find<rt::RangeControl>("进度"_gbk).position(), 100);
    EXPECT_EQ(rt::gbk_to_utf8(w.control("百分"_gbk).text()),
              "提示：发现新版本，更新中，请稍后...进度：100%");

    // Before the size is known and while nothing arrives.
    net::update_state().update_total_size = 0;
    rt::testing::fire_timer(w.find<rt::Timer>("时钟1"_gbk));
    EXPECT_EQ(w.find<rt::RangeControl>("进度"_gbk).position(), 0);
    net::reset_update_state();

    // A download that brought nothing at all ends with a size and a speed of 0: the timer
    // that acts on it tells no remaining time.
    EXPECT_EQ(run_update("empty.exe", std::string()), std::vector<std::string>{refused});
    ASSERT_TRUE(net::update_state().update_task);
    EXPECT_EQ(net::update_state().update_task->speed_bytes_per_second(), 0);
    rt::Window& empty = update_window();
    EXPECT_EQ(empty.control("标签1"_gbk).text(), "0MB");
    EXPECT_EQ(empty.find<rt::RangeControl>("进度"_gbk).position(), 0);
    EXPECT_EQ(empty.control("标签4"_gbk).text(), "");
    EXPECT_EQ(empty.control("速度"_gbk).text(), "0K/s");
}

TEST_F(UpdateTest, EveryWayOutTellsItsOwnReasonAndLeavesNoPrivateFolder) {
    const std::string newer = newer_release_that_cannot_start();
    const std::string own_name = rt::gbk_to_utf8(rt::program_file_name());
    // Deflated zeros: a few kilobytes of archive that would unpack to 16 MiB.
    const std::string bomb = zip_of({ZipEntry::program("bomb.exe", std::string(16 << 20, '\0'))});
    const std::string crowded = [&] {
        std::vector<ZipEntry> entries;
        for (int i = 0; i < 1000; ++i)
            entries.push_back({"empty" + std::to_string(i)});
        entries.push_back(ZipEntry::program("crowded.exe", newer));
        return zip_of(entries);
    }();
    struct Case {
        const char* name;
        std::optional<std::string> served; // nothing: the service answers 404
        std::vector<std::string> messages;
        std::function<void()> arrange = [] {};
    };
    const Case cases[] = {
        {"empty.zip",
         zip_of({ZipEntry::program("other.exe", newer), {"empty.exe/readme", "a folder"}}),
         {message(net::UpdateRefusal::NoProgram)}},
        {"junk.zip", std::string("no archive at all"), {"解压错误"}},
        {"bomb.zip", bomb, {message(net::UpdateRefusal::TooLarge)}},
        {"crowded.zip", crowded, {message(net::UpdateRefusal::TooLarge)}},
        {"huge.exe",
         newer,
         {message(net::UpdateRefusal::TooLarge)},
         [&] { net::testing::set_update_download_limit(newer.size() - 1); }},
        {"missing.exe", std::nullopt, {}},
        // Installed as the program's own file, which then would not start.
        {"stuck.exe", newer, {message(net::UpdateRefusal::CannotStart)}},
        {"blocked.exe",
         newer,
         {message(net::UpdateRefusal::CannotInstall)},
         [&] {
             // A folder with a file in it where the program's file should go.
             fs::remove(program_dir.path() / own_name);
             program_dir.write(own_name + "/inside", "in the way");
         }},
        {"gone.exe",
         newer,
         {message(net::UpdateRefusal::CannotInstall)},
         [&] { rt::testing::set_program_directory((program_dir.path() / "gone").string()); }},
    };
    for (const Case& c : cases) {
        c.arrange();
        auto expected_files = snapshot(program_dir.path());
        // Only a failed start comes after the installation.
        if (c.messages == std::vector<std::string>{message(net::UpdateRefusal::CannotStart)})
            expected_files[own_name] = newer;
        EXPECT_EQ(run_update(c.name, c.served), c.messages) << c.name;
        EXPECT_EQ(left_in_temp(), nothing_left) << c.name;
        EXPECT_TRUE(update_window().visible()) << c.name;
        EXPECT_EQ(snapshot(program_dir.path()), expected_files) << c.name;
        net::reset_update_state();
        net::testing::set_update_download_limit(std::nullopt);
        rt::testing::set_program_directory(program_dir.native());
    }
}

TEST_F(UpdateTest, ClosingTheWindowStopsTheDownloadAndRemovesItsFolder) {
    service.put("slow.exe", newer_release_that_cannot_start());
    publish("9.9", service.content_address() + "slow.exe");
    answer = rt::MessageAnswer::Yes;
    net::check_for_update();
    ASSERT_TRUE(net::update_state().update_window);
    EXPECT_EQ(left_in_temp().size(), 1u) << "the private folder while it downloads";
    update_window().close();
    // Released, the task stops and delivers no further events.
    EXPECT_FALSE(net::update_state().update_task);
    EXPECT_EQ(left_in_temp(), nothing_left);
    EXPECT_EQ(calls, std::vector<std::string>{prompt});
}

TEST_F(UpdateTest, OnlyANewerVersionThanAReadableOwnOneIsInstalled) {
    const std::string newer = newer_release_that_cannot_start();
    const net::SecretKey secret = trusted_secret();
    const std::string same = release_that_cannot_start(&secret, build_settings::file_version[0]);
    struct Case {
        const char* program;
        const std::string& bytes;
        const char* running_version;
        net::UpdateRefusal expected;
    } cases[] = {
        {"newer", newer, "", net::UpdateRefusal::UnknownOwnVersion},
        {"newer", newer, "abc", net::UpdateRefusal::UnknownOwnVersion},
        {"newer", newer, "3.x", net::UpdateRefusal::UnknownOwnVersion},
        {"newer", newer, "3..0", net::UpdateRefusal::UnknownOwnVersion},
        {"newer", newer, "9.0.0.0", net::UpdateRefusal::NotNewer},
        {"newer", newer, "10.0", net::UpdateRefusal::NotNewer},
        {"same", same, build_settings::file_version, net::UpdateRefusal::NotNewer},
        {"same", same, "3.0", net::UpdateRefusal::NotNewer},
        // The control: past every check, up to the start.
        {"newer", newer, "8.9.9.9", net::UpdateRefusal::CannotStart},
    };
    testsupport::TempDir downloads;
    for (const Case& c : cases) {
        downloads.write(c.program, c.bytes);
        std::string path = rt::program_path((downloads.path() / c.program).string());
        EXPECT_EQ(net::start_verified_update(path, c.running_version, nullptr), c.expected)
            << c.program << " over " << c.running_version;
        if (c.expected != net::UpdateRefusal::CannotStart) {
            EXPECT_EQ(snapshot(program_dir.path()), before)
                << c.program << " over " << c.running_version;
        }
    }
}

namespace {

struct DriverRun {
    int exit_code = -1;
    pid_t pid = 0;
    std::string output;
};

DriverRun run_driver(const testsupport::TempDir& program, const testsupport::TempDir& temp,
                     const std::string& service_address) {
    testsupport::TempDir out;
    std::string output = (out.path() / "driver.out").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT, 0600);
    std::string key = net::to_hex(trusted_public());
    std::vector<std::string> args = {LANMEI_UPDATE_DRIVER, program.native(), temp.native(),
                                     service_address, key};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    DriverRun run;
    EXPECT_EQ(posix_spawn(&run.pid, LANMEI_UPDATE_DRIVER, &actions, nullptr, argv.data(), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(run.pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = out.read("driver.out");
    return run;
}

std::map<std::string, std::string> marker_of(const testsupport::TempDir& program) {
    std::map<std::string, std::string> fields;
    std::ifstream in(program.path() / "started.txt");
    for (std::string key, value; in >> key >> value;)
        fields[key] = value;
    return fields;
}

} // namespace

TEST_F(UpdateTest, AVerifiedUpdateReplacesTheRunningProcessAsItsOwnFileOnly) {
    const std::string release = newer_release();
    const std::map<std::string, std::string> settings = {
        {"peizi.ini", "[设置]\r\n密码=kept\r\n"},
        {"cy.txt", "recently played"},
        {"ks.swf", "the opening movie"},
    };
    struct Case {
        std::string address_name;
        std::string bytes;
    } cases[] = {
        // Only the program leaves the archive.
        {"x.zip", zip_of({ZipEntry::program("x.exe", release),
                          {"peizi.ini", "[设置]\r\n密码=replaced\r\n"},
                          {"ks.swf", "another movie"}})},
        // The old program's own file name: it replaces the running process, so no second copy
        // of that name ever runs beside it.
        {"update_driver", release},
        // A genuine release served under the name of a file of the parent's or the program's:
        // it is still installed as the program, never in that file's place.
        {"peizi.ini", release},
        {"cy.txt", release},
        {"ks.swf", release},
    };
    for (const Case& c : cases) {
        testsupport::TempDir program;
        testsupport::TempDir temp;
        for (const auto& [name, bytes] : settings)
            program.write(name, bytes);
        program.write("start-expected", "");
        service.put(c.address_name, c.bytes);
        publish("9.9", service.content_address() + c.address_name);

        DriverRun run = run_driver(program, temp, service.base_address());
        EXPECT_EQ(run.exit_code, 0) << c.address_name << ": " << run.output;
        std::map<std::string, std::string> marker = marker_of(program);
        EXPECT_EQ(marker["pid"], std::to_string(run.pid)) << "the same process, replaced";
        EXPECT_EQ(marker["exe"], (program.path() / "update_driver").string()) << c.address_name;
        EXPECT_EQ(marker["copies"], "1");
        std::map<std::string, std::string> files = snapshot(program.path());
        EXPECT_EQ(files["update_driver"], release) << c.address_name;
        files.erase("update_driver");
        files.erase("started.txt");
        files.erase("start-expected");
        EXPECT_EQ(files, settings) << c.address_name;
        EXPECT_TRUE(fs::is_empty(temp.path())) << c.address_name << ": the private folder is left";
        auto answered = run.output.find("answered_ms ");
        if (answered != std::string::npos && marker.count("started_ms"))
            std::printf(
                "[ figure ] %s: from Yes to the new program: %lld ms\n", c.address_name.c_str(),
                std::stoll(marker["started_ms"]) - std::stoll(run.output.substr(answered + 12)));
    }
}
