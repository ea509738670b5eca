// The online update against the content service on loopback, in a temp program directory:
// the version check, the progress window, and the check of what was downloaded. Starts that
// succeed replace the process, so they run in the update driver, a child process.
#include "build_settings.h"
#include "gateway_service.h"
#include "net/code_signature.h"
#include "net/gateway.h"
#include "net/update.h"
#include "net/update_install.h"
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

std::string with_older_version(std::string bytes) {
    const std::string copy = bytes;
    auto read = [&copy](std::uint64_t offset, std::span<std::uint8_t> out) {
        if (offset > copy.size() || out.size() > copy.size() - offset)
            return false;
        std::copy_n(copy.data() + offset, out.size(), out.data());
        return true;
    };
    auto note = rt::find_elf_note(read, rt::version_note_name, rt::version_note_type);
    EXPECT_TRUE(note.has_value());
    bytes[note->offset] = '0'; // "3.0.0.0" becomes "0.0.0.0"
    return bytes;
}

class UpdateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        net::reset_update_state();
        net::gateway_state() = {};
        rt::testing::set_program_directory(program_dir.native());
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
            return answer;
        });
    }
    void TearDown() override {
        net::reset_update_state();
        net::gateway_state() = {};
        rt::testing::set_message_box_responder(nullptr);
        rt::testing::set_program_directory(std::nullopt);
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

    // Publishes `name` with these bytes, answers Yes, waits for the download and lets the
    // window's timer act on it. Returns the messages after the prompt.
    std::vector<std::string> run_update(const std::string& name, const std::string& bytes,
                                        const std::string& query = {}) {
        service.put(name, bytes);
        publish("9.9", service.content_address() + name + query);
        calls.clear();
        answer = rt::MessageAnswer::Yes;
        net::check_for_update();
        EXPECT_TRUE(net::update_state().update_window) << name;
        if (!net::update_state().update_window)
            return calls;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (net::update_state().update_finished != 1 &&
               std::chrono::steady_clock::now() < deadline)
            rt::PumpingWait().wait(20);
        EXPECT_EQ(net::update_state().update_finished, 1) << name << " did not download";
        rt::testing::fire_timer(update_window().find<rt::Timer>("时钟1"_gbk));
        EXPECT_FALSE(calls.empty());
        if (!calls.empty())
            calls.erase(calls.begin()); // the prompt
        return calls;
    }
    rt::Window& update_window() { return *net::update_state().update_window; }
    std::string downloaded(const std::string& name) const {
        return net::update_state().private_folder + "\\" + name;
    }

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
    std::vector<std::string> calls;
    rt::MessageAnswer answer = rt::MessageAnswer::No;
};

const std::string prompt = "版本不是最新版本，是否要更新";
const std::string refused = rt::gbk_to_utf8(net::update_refused_message());

} // namespace

TEST_F(UpdateTest, PromptsOnAnyOtherVersionTextAndNoEndsIt) {
    struct Case {
        const char* version;
        bool prompts;
    } cases[] = {{"3.0", false}, {"3.0.0.0", true}, {"2.9", true}, {"3.1", true}, {"", true}};
    for (const Case& c : cases) {
        publish(c.version, service.content_address() + "x.zip");
        calls.clear();
        net::check_for_update();
        EXPECT_EQ(calls, c.prompts ? std::vector<std::string>{prompt} : std::vector<std::string>{})
            << c.version;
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
    const std::string valid = read_bytes(update_dir / "x.exe");
    auto unchanged = [](std::string&) {};
    struct Case {
        const char* name;
        std::string program;
    };
    const Case cases[] = {
        {"unsigned", payload(nullptr, unchanged)},
        {"other-key", payload(&other, unchanged)},
        {"flipped",
         [&] {
             std::string b = valid;
             b[b.size() / 3] ^= 1;
             return b;
         }()},
        {"truncated", valid.substr(0, valid.size() - 100)},
        {"older", payload(&secret, [](std::string& b) { b = with_older_version(b); })},
        {"not-a-program", std::string("#!/bin/sh\necho run\n")},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        std::vector<std::string> messages = run_update(name + ".zip", [&] {
            testsupport::TempDir d;
            EXPECT_TRUE(testsupport::write_zip((d.path() / "a.zip").string(),
                                               {ZipEntry::program(name + ".exe", c.program),
                                                {"peizi.ini", "[设置]\r\n密码=replaced\r\n"}}));
            return d.read("a.zip");
        }());
        EXPECT_EQ(messages, std::vector<std::string>{refused}) << name;
        EXPECT_EQ(snapshot(program_dir.path()), before) << name;
        EXPECT_TRUE(update_window().visible()) << name;
        // Kept where it was checked, for a look at what came.
        EXPECT_TRUE(rt::file_exists(downloaded(name + ".exe"))) << name;
        net::reset_update_state();
    }
}

TEST_F(UpdateTest, ASwapAfterTheCheckAndABuildWithoutSignerAreRefused) {
    const std::string valid = read_bytes(update_dir / "x.exe");
    std::string swapped_in = payload(nullptr, [](std::string&) {});
    net::testing::set_after_check_hook([&](const std::string& path) {
        std::string native = rt::native_path(path);
        std::ofstream(native + ".swap", std::ios::binary) << swapped_in;
        fs::rename(native + ".swap", native);
    });
    EXPECT_EQ(run_update("swapped.exe", valid), std::vector<std::string>{refused});
    EXPECT_EQ(snapshot(program_dir.path()), before);
    net::testing::set_after_check_hook(nullptr);
    net::reset_update_state();

    net::testing::set_trusted_update_signer(std::nullopt);
    EXPECT_EQ(run_update("nosigner.exe", valid), std::vector<std::string>{refused});
    EXPECT_EQ(snapshot(program_dir.path()), before);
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
        {"linked.zip", zip({ZipEntry::link("link", "/tmp"), {"link/lanmei-update-escaped", "bad"}}),
         "解压错误"},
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
        net::reset_update_state();
    }
}

TEST_F(UpdateTest, TheWindowShowsSizeProgressAndNothingDividesByZero) {
    const std::string valid = read_bytes(update_dir / "x.exe");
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
}

namespace {

struct DriverRun {
    int exit_code = -1;
    pid_t pid = 0;
    std::string output;
};

DriverRun run_driver(const testsupport::TempDir& program, const std::string& service_address) {
    testsupport::TempDir out;
    std::string output = (out.path() / "driver.out").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT, 0600);
    std::string key = net::to_hex(trusted_public());
    std::vector<std::string> args = {LANMEI_UPDATE_DRIVER, program.native(), service_address, key};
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

TEST_F(UpdateTest, AVerifiedUpdateReplacesTheRunningProcess) {
    struct Case {
        std::string address_name;
        std::string bytes;
        std::string started_as; // file name in the program directory
    } cases[] = {
        {"x.zip",
         [] {
             testsupport::TempDir d;
             testsupport::write_zip((d.path() / "x.zip").string(),
                                    {ZipEntry::program("x.exe", read_bytes(update_dir / "x.exe")),
                                     {"peizi.ini", "[设置]\r\n密码=replaced\r\n"},
                                     {"ks.swf", "another movie"}});
             return d.read("x.zip");
         }(),
         "x.exe"},
        // The old program's own file name: it replaces the running process, so no second copy
        // of that name ever runs beside it.
        {"update_driver", read_bytes(update_dir / "x.exe"), "update_driver"},
    };
    for (const Case& c : cases) {
        testsupport::TempDir program;
        program.write("peizi.ini", "[设置]\r\n密码=kept\r\n");
        program.write("ks.swf", "the opening movie");
        service.put(c.address_name, c.bytes);
        publish("9.9", service.content_address() + c.address_name);

        DriverRun run = run_driver(program, service.base_address());
        EXPECT_EQ(run.exit_code, 0) << c.address_name << ": " << run.output;
        std::map<std::string, std::string> marker = marker_of(program);
        EXPECT_EQ(marker["pid"], std::to_string(run.pid)) << "the same process, replaced";
        EXPECT_EQ(marker["exe"], (program.path() / c.started_as).string());
        EXPECT_EQ(marker["copies"], "1");
        EXPECT_EQ(program.read("peizi.ini"), "[设置]\r\n密码=kept\r\n");
        EXPECT_EQ(program.read("ks.swf"), "the opening movie");
        EXPECT_FALSE(program.exists(c.address_name == "x.zip" ? "x.zip" : "x.exe"));
        auto answered = run.output.find("answered_ms ");
        if (answered != std::string::npos && marker.count("started_ms"))
            std::printf(
                "[ figure ] %s: from Yes to the new program: %lld ms\n", c.address_name.c_str(),
                std::stoll(marker["started_ms"]) - std::stoll(run.output.substr(answered + 12)));
    }
}
