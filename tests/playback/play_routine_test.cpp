// A double-click on the content list plays the entry in its player, keeping the local copy
// fresh; the recent-names file; the refusal outside the allowed time.
#include "catalog/catalog_format.h"
#include "catalog/catalog_state.h"
#include "catalog/content_list.h"
#include "catalog/name_categories.h"
#include "net/downloads.h"
#include "net/http.h"
#include "net/service_address.h"
#include "parental/lock_settings_copy.h"
#include "parental/play_time_policy.h"
#include "parental/play_time_state.h"
#include "parental/settings_file.h"
#include "parental/settings_panel.h"
#include "playback/download_progress.h"
#include "playback/flv_page.h"
#include "playback/list_activation.h"
#include "playback/media_transport.h"
#include "playback/play_failure.h"
#include "playback/play_item.h"
#include "playback/playback_state.h"
#include "runtime/clock.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/ini.h"
#include "runtime/notice.h"
#include "shell/category_lookup.h"
#include "support/lock_for_tests.h"
#include "support/loopback.h"
#include "support/main_window_fixture.h"
#include "support/test_service.h"

#include <chrono>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <thread>

using namespace rt::literals;

namespace {

void wait_for_downloads() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!net::download_tasks().empty() && std::chrono::steady_clock::now() < deadline)
        rt::PumpingWait().wait(20);
    ASSERT_TRUE(net::download_tasks().empty()) << "downloads did not end";
}

// Answers every HEAD and GET with 1000 bytes, whatever the path, and notes the HEADs: a service
// that would serve a name the content service itself refuses.
class AnswersEverything {
  public:
    AnswersEverything() {
        auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            if (request.method == "HEAD") {
                std::lock_guard lock(mutex_);
                heads_.push_back(request.path);
            }
            response.set_content(std::string(1000, 'e'), "audio/mpeg");
        };
        server_.Get(".*", answer);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~AnswersEverything() {
        server_.stop();
        thread_.join();
    }
    std::string content_address() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/lmwz/";
    }
    std::vector<std::string> heads() const {
        std::lock_guard lock(mutex_);
        return heads_;
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
};

class PlayRoutineTest : public testsupport::MainWindowFixture {
  protected:
    void bind_handlers(rt::Window& window) override {
        catalog::reset_catalog_state();
        parental::reset_play_time_state();
        playback::reset_playback_state();
        parental::bind_play_time_timer(window);
        playback::bind_content_list(window);
        playback::bind_play_failures(window);
        shell::set_category_lookup(catalog::categories_listing);
        shell::set_catalog_check(catalog::catalog_readable);
        shell::set_restriction_check(parental::categories_restricted);
        shell::set_open_check(parental::category_open);
    }
    void TearDown() override {
        shell::set_category_lookup(nullptr);
        shell::set_catalog_check(nullptr);
        shell::set_restriction_check(nullptr);
        shell::set_open_check(nullptr);
        playback::reset_playback_state();
        MainWindowFixture::TearDown();
    }
    rt::ListView list() { return find<rt::ListView>("超级列表框1"); }
    int add_row(const std::string& title, const std::string& address, const char* status) {
        int row = list().add_row();
        list().set_cell(row, 0, title);
        list().set_cell(row, 1, address);
        list().set_cell(row, 2, status);
        return row;
    }
    void double_click(int row) { rt::testing::double_click_row(list(), row); }
    std::string local(const std::string& name_gbk) {
        return rt::program_directory() + "\\data\\" + name_gbk;
    }
    // Names of the players showing now (the FLV window counts as one).
    std::vector<std::string> visible_players() {
        std::vector<std::string> shown;
        for (const char* name : {"分组框4", "Flash播放器1", "分组框5", "播放器"})
            if (control(name).visible())
                shown.push_back(name);
        auto& flv = playback::playback_state().flv_player_window;
        if (flv && flv->visible())
            shown.push_back("flv_player_window");
        return shown;
    }
    testsupport::TestService service;
};

TEST_F(PlayRoutineTest, EachAddressGoesToExactlyOnePlayerByItsLastThreeCharacters) {
    program_dir.write("data/月亮.txt", rt::utf8_to_gbk("月亮船"));
    struct Case {
        std::string address;
        const char* player;
    } cases[] = {
        {local("月亮.txt"_gbk), "分组框4"},    {local("小熊.swf"_gbk), "Flash播放器1"},
        {local("page.htm"), "分组框5"},        {local("a.flv"), "flv_player_window"},
        {local("b.f4v"), "flv_player_window"}, {local("Story.SWF"), "播放器"},
        {local("page.html"), "播放器"},        {local("song.mp3"), "播放器"},
    };
    for (const Case& c : cases) {
        playback::play_item(c.address);
        EXPECT_EQ(visible_players(), std::vector<std::string>{c.player}) << c.address;
    }
    playback::play_item(local("月亮.txt"_gbk));
    EXPECT_EQ(rt::gbk_to_utf8(control("超级编辑框1").text()), "月亮船");
}

TEST_F(PlayRoutineTest, FlvWindowFloatsOverThePlayerAreaAndGoesWhenTheNextEntryPlays) {
    window().move_to(100, 60);
    playback::play_item(local("a.flv"));
    rt::Window& flv = *playback::playback_state().flv_player_window;
    // Exactly over the stage (not below it by the height of a title bar).
    const rt::Control stage = control("Flash播放器1");
    EXPECT_EQ(flv.left(), stage.screen_left());
    EXPECT_EQ(flv.top(), stage.screen_top());
    EXPECT_EQ(flv.width(), window().width() - 195);
    EXPECT_EQ(flv.height(), window().height() - 90);
    EXPECT_EQ(flv.control("超文本浏览框1"_gbk).width(), window().width() - 195);
    EXPECT_EQ(program_dir.read("index.htm"),
              playback::build_player_page(local("a.flv"), window().width() - 195,
                                          window().height() - 90));

    playback::play_item(local("song.mp3"));
    EXPECT_FALSE(flv.visible());
    EXPECT_EQ(flv.find<rt::HtmlView>("超文本浏览框1"_gbk).address(), "");
}

TEST_F(PlayRoutineTest, ActivationKeepsTheLocalCopyInStepWithTheService) {
    net::service_address().content_base_url = service.content_address();
    const std::string body(1000, 'x');
    service.put("song.mp3", body);
    const std::string remote = service.content_address() + "song.mp3";
    struct Case {
        const char* name;
        const char* local_copy; // null: none
        bool row_becomes_local;
    } cases[] = {
        {"complete copy", "same", true},
        {"no copy", nullptr, false},
        {"copy of another size", "short", false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(program_dir.path() / "data" / "song.mp3");
        if (c.local_copy)
            program_dir.write("data/song.mp3", std::string(c.local_copy) == "same" ? body : "tiny");
        list().remove_all_rows();
        int row = add_row("song", remote, "*");
        double_click(row);
        EXPECT_EQ(list().cell(row, 1), c.row_becomes_local ? local("song.mp3") : remote) << c.name;
        EXPECT_EQ(list().cell(row, 2), c.row_becomes_local ? "" : "*") << c.name;
        EXPECT_EQ(find<rt::MediaPlayer>("播放器").url(), list().cell(row, 1)) << c.name;
        wait_for_downloads();
        EXPECT_EQ(program_dir.read("data/song.mp3"), body) << c.name;
    }
}

// A single click plays only when the parent chose it on the panel, which the settings file
// keeps; then the double-click a child makes all the same plays nothing more.
TEST_F(PlayRoutineTest, ASingleClickPlaysOnlyWhenTheParentChoseIt) {
    program_dir.write("data/tune.mp3", std::string(500, 'y'));
    const int row = add_row("tune", local("tune.mp3"), "");
    auto click = [&] { rt::testing::click_row(list(), row); };
    auto click_twice = [&] {
        rt::testing::click_row(list(), row);
        double_click(row);
    };
    struct Case {
        const char* what;
        bool single_click;
        std::function<void()> gesture;
        size_t plays;
    } cases[] = {
        {"by default, a click", false, click, 0},
        {"by default, a double-click", false, click_twice, 1},
        {"chosen, a click", true, click, 1},
        {"chosen, a double-click", true, click_twice, 1},
    };
    EXPECT_FALSE(find<rt::CheckBox>("选择框25").checked());
    for (const Case& c : cases) {
        find<rt::CheckBox>("选择框25").set_checked(c.single_click);
        testsupport::save_panel_to_lock();
        const size_t before = testsupport::lock_rows().size();
        c.gesture();
        EXPECT_EQ(testsupport::lock_rows().size() - before, c.plays) << c.what;
    }
    const std::string ini = parental::settings_file_path();
    EXPECT_EQ(rt::ini_read(ini, "家长选项"_gbk, "单击播放"_gbk), "真"_gbk);
    find<rt::CheckBox>("选择框25").set_checked(false);
    parental::load_parental_settings();
    EXPECT_TRUE(find<rt::CheckBox>("选择框25").checked());
}

TEST_F(PlayRoutineTest, WithoutAServiceOrForALocalRowNothingIsAskedOrDownloaded) {
    const std::string remote = net::service_address().content_base_url + "song.mp3";
    int remote_row = add_row("song", remote, "*");
    double_click(remote_row);
    EXPECT_EQ(list().cell(remote_row, 1), remote);
    EXPECT_EQ(find<rt::MediaPlayer>("播放器").url(), remote);

    program_dir.write("data/tune.mp3", std::string(500, 'y'));
    int local_row = add_row("tune", local("tune.mp3"), "");
    double_click(local_row);
    EXPECT_EQ(list().cell(local_row, 1), local("tune.mp3"));
    EXPECT_TRUE(net::download_tasks().empty());
    EXPECT_EQ(program_dir.read("data/tune.mp3"), std::string(500, 'y'));
}

// A name that could name a drive (or a path) is never downloaded, though the service answers
// for it. (The service itself refuses names holding "\\" or a ".." part.)
TEST_F(PlayRoutineTest, ServedNamesThatWouldLeaveTheDataFolderAreNeverDownloaded) {
    net::service_address().content_base_url = service.content_address();
    std::filesystem::create_directories(program_dir.path() / "data");
    for (const char* name : {"a:b.mp3", "C:b.mp3"}) {
        service.put(name, std::string(1000, 'z'));
        const std::string remote = service.content_address() + name;
        ASSERT_GT(net::http_remote_size(remote), 10) << name << ": the service must answer for it";
        list().remove_all_rows();
        double_click(add_row("bad", remote, "*"));
        EXPECT_TRUE(net::download_tasks().empty()) << name << ": a download started";
        EXPECT_TRUE(std::filesystem::is_empty(program_dir.path() / "data")) << name;
    }
}

// A row whose address ends in ".." is never asked for nor downloaded, though a service answers
// for anything.
TEST_F(PlayRoutineTest, AParentFolderNameIsNeverAskedForOrDownloaded) {
    AnswersEverything anything;
    net::service_address().content_base_url = anything.content_address();
    std::filesystem::create_directories(program_dir.path() / "data");
    ASSERT_GT(net::http_remote_size(anything.content_address() + "probe.mp3"), 10);
    const std::size_t heads_before = anything.heads().size();
    for (const std::string& address :
         {anything.content_address() + "..", anything.content_address() + "sub/.."}) {
        list().remove_all_rows();
        double_click(add_row("up", address, "*"));
        EXPECT_TRUE(net::download_tasks().empty()) << address << ": a download started";
        EXPECT_EQ(anything.heads().size(), heads_before) << address << " was asked for";
        EXPECT_TRUE(std::filesystem::is_empty(program_dir.path() / "data")) << address;
    }
}

// A text entry is read from disk only when it is a program file below the program folder;
// the panel says the friendly words for anything else.
TEST_F(PlayRoutineTest, ATextEntryReadsNoFileOutsideTheProgramFolder) {
    // The program in a folder of its own, with files of the user's beside and above it.
    const std::filesystem::path folder = program_dir.path() / "kids";
    program_dir.write("secret.txt", "SECRET above");
    program_dir.write("kids-other/secret.txt", "SECRET beside");
    program_dir.write("kids/data/月亮.txt", rt::utf8_to_gbk("月亮船"));
    struct ProgramFolder {
        ProgramFolder(const std::filesystem::path& path, std::string restored)
            : restored(std::move(restored)) {
            rt::testing::set_program_directory(path.string());
        }
        ~ProgramFolder() { rt::testing::set_program_directory(restored); }
        std::string restored;
    } chosen(folder, program_dir.native());
    const std::string directory = rt::program_directory();
    struct Case {
        std::string address;
        const char* shown;
    } cases[] = {
        {directory + "\\data\\月亮.txt"_gbk, "月亮船"},
        {directory + "\\data\\../../secret.txt", "这个节目现在打不开，等一会儿再试试吧"},
        {directory + "\\data\\..\\..\\secret.txt", "这个节目现在打不开，等一会儿再试试吧"},
        {directory + "-other\\secret.txt", "这个节目现在打不开，等一会儿再试试吧"},
    };
    for (const Case& c : cases) {
        playback::play_item(c.address);
        EXPECT_EQ(rt::gbk_to_utf8(control("超级编辑框1").text()), c.shown) << c.address;
    }
}

TEST_F(PlayRoutineTest, RecentNamesKeepWholeNamesNewestFirst) {
    struct Case {
        const char* name;
        std::string before, name_played, after;
    } cases[] = {
        {"first name", "", "a.swf", "a.swf\r\n"},
        {"contained in another", "aa.swf\r\n", "a.swf", "aa.swf\r\n"},
        {"already there", "b.mp3\r\nc.txt\r\n", "c.txt", "b.mp3\r\nc.txt\r\n"},
        {"new on top", "b.mp3\r\n", "c.txt", "c.txt\r\nb.mp3"},
    };
    for (const Case& c : cases) {
        program_dir.write("cy.txt", c.before);
        playback::record_recent_name(c.name_played);
        EXPECT_EQ(program_dir.read("cy.txt"), c.after) << c.name;
    }
    // 600 bytes of 12-byte entries: the name cut by the 460-byte mark goes whole, with the
    // separator before it.
    std::string long_list;
    for (int i = 0; i < 50; ++i)
        long_list += "name" + std::to_string(100 + i).substr(1) + ".swf\r\n";
    ASSERT_EQ(long_list.size(), 600u);
    program_dir.write("cy.txt", long_list);
    playback::record_recent_name("new.mp3");
    EXPECT_EQ(program_dir.read("cy.txt"), "new.mp3\r\n" + long_list.substr(0, 37 * 12 + 10));

    // Where the mark falls elsewhere: never half a name, nor half a character.
    const std::string names_456 = long_list.substr(0, 38 * 12); // 38 whole lines
    struct Mark {
        const char* name;
        std::string before, after;
    } marks[] = {
        {"mark two bytes after a dot", names_456 + "ab.swf\r\nzz.swf\r\n",
         names_456.substr(0, 454)},
        {"mark one byte after a dot", names_456 + "abc.swf\r\nzz.swf\r\n",
         names_456.substr(0, 454)},
        {"a name ending at the mark", names_456 + "a.sw\r\nzz.swf\r\n", names_456 + "a.sw"},
        {"a first name longer than the mark", std::string(470, 'x') + ".swf\r\nb.swf\r\n", ""},
        {"a four-letter extension", "song.webm\r\n", "song.webm"},
        {"a two-byte character across the mark", names_456 + "ab" + "誠實歌.mp3\r\nz.swf\r\n"_gbk,
         names_456.substr(0, 454)},
    };
    for (const Mark& m : marks) {
        program_dir.write("cy.txt", m.before);
        playback::record_recent_name("new.mp3");
        EXPECT_EQ(program_dir.read("cy.txt"), "new.mp3\r\n" + m.after) << m.name;
    }
}

TEST_F(PlayRoutineTest, OutsideTheAllowedTimeTheMessageComesFirstThenTheOpeningAnimation) {
    // Set before anything plays: the play clock believes no jump of it later.
    rt::testing::set_local_clock(rt::LocalDateTime{2026, 12, 14, 15, 0, 0, 0});
    program_dir.write("ks.swf", std::string(400, 'k'));
    // Something plays when the refusal comes: the message shows while it still stands.
    program_dir.write("data/tune.mp3", std::string(500, 'y'));
    playback::play_item(local("tune.mp3"));
    for (int box = 1; box <= 6; ++box)
        control(("编辑框" + std::to_string(box)).c_str()).set_text(box == 4 ? "1" : "0");
    testsupport::save_panel_to_lock();
    int row = add_row("小熊"_gbk, local("小熊.swf"_gbk), "");
    window().set_caption("");
    std::vector<std::string> players_at_message;
    std::string movie_at_message;
    rt::testing::set_message_box_responder([&](const rt::MessageBoxCall& call) {
        messages.push_back(call);
        players_at_message = visible_players();
        movie_at_message = find<rt::FlashPlayer>("Flash播放器1").movie();
        return rt::MessageAnswer::Ok;
    });
    double_click(row);
    EXPECT_EQ(message_texts(), std::vector<std::string>{"小朋友，今天我们玩的时间到了哟！"});
    EXPECT_EQ(players_at_message, std::vector<std::string>{"播放器"}) << "reset before the message";
    EXPECT_NE(movie_at_message, rt::program_directory() + "\\ks.swf");
    EXPECT_EQ(find<rt::FlashPlayer>("Flash播放器1").movie(), rt::program_directory() + "\\ks.swf");
    EXPECT_EQ(visible_players(), std::vector<std::string>{"Flash播放器1"});
    EXPECT_EQ(program_dir.read("cy.txt"), "") << "a refused entry went into the recent list";
    EXPECT_TRUE(rt::gbk_to_utf8(window().caption()).ends_with("版     小熊"));
}

} // namespace

// A closed category stays closed for its entries wherever they are found (the recent list, a
// search result): refused before anything is recorded, asked for or fetched. An entry that an
// open category lists too, or that no catalog lists, plays.
TEST_F(PlayRoutineTest, AClosedCategorysEntriesDoNotPlayFromTheRecentListOrASearch) {
    net::service_address().content_base_url = service.content_address();
    const std::string key = catalog::catalog_key();
    program_dir.write("data/成语故事.ini",
                      catalog::pack_catalog({"守株待兔.swf"_gbk, "共享.mp3"_gbk}, key));
    program_dir.write("data/儿童故事.ini", catalog::pack_catalog({"共享.mp3"_gbk}, key));
    for (const char* name : {"守株待兔.swf", "共享.mp3", "无名.swf"})
        service.put(name, std::string(1000, 'x'));
    find<rt::CheckBox>("选择框2").set_checked(false); // 成语故事 closed
    testsupport::save_panel_to_lock();
    program_dir.write("cy.txt", "");

    struct Case {
        const char* name;
        bool plays;
    } cases[] = {{"守株待兔.swf", false}, {"共享.mp3", true}, {"无名.swf", true}};
    for (const Case& c : cases) {
        messages.clear();
        const std::string cy_before = program_dir.read("cy.txt");
        const std::vector<std::string> players_before = visible_players();
        const std::string movie_before = find<rt::FlashPlayer>("Flash播放器1").movie();
        list().remove_all_rows();
        // As the recent list and a search fill rows: the service's address while no copy is here.
        int row = add_row("title", service.content_address() + rt::utf8_to_gbk(c.name), "*");
        double_click(row);
        if (c.plays) {
            EXPECT_TRUE(message_texts().empty()) << c.name;
            EXPECT_NE(program_dir.read("cy.txt"), cy_before) << c.name;
            wait_for_downloads();
            EXPECT_TRUE(program_dir.exists(std::string("data/") + c.name)) << c.name;
        } else {
            EXPECT_EQ(message_texts(), std::vector<std::string>{"该栏目被家长关闭!"});
            EXPECT_EQ(program_dir.read("cy.txt"), cy_before) << "recorded";
            EXPECT_TRUE(net::download_tasks().empty()) << "a download started";
            EXPECT_FALSE(program_dir.exists(std::string("data/") + c.name));
            EXPECT_EQ(visible_players(), players_before) << "the players changed";
            EXPECT_EQ(find<rt::FlashPlayer>("Flash播放器1").movie(), movie_before);
        }
    }
}

// 誠 is D5 5C in GBK: its second byte is the byte of "\\". The name is still recorded whole and
// downloaded under its name.
TEST_F(PlayRoutineTest, ANameWhoseCharacterEndsInTheByteOfABackslashIsRecordedAndDownloaded) {
    net::service_address().content_base_url = service.content_address();
    const std::string name = "誠實歌.mp3"_gbk;
    const std::string body(1000, 's');
    service.put("誠實歌.mp3", body);
    program_dir.write("cy.txt", "");
    std::filesystem::create_directories(program_dir.path() / "data");
    int row = add_row("誠實歌"_gbk, service.content_address() + name, "*");
    double_click(row);
    EXPECT_EQ(program_dir.read("cy.txt"), name + "\r\n");
    wait_for_downloads();
    EXPECT_EQ(program_dir.read("data/誠實歌.mp3"), body);
}

// An entry that cannot play says so in the child's words: a text the service does not have
// (never its error page) or that is missing on disk, and media that cannot be opened. The next
// entry takes the words away.
TEST_F(PlayRoutineTest, AnEntryThatCannotPlaySaysSoInFriendlyWords) {
    service.put("有.txt", "words");
    struct Case {
        std::string address;
        const char* shown;
    } texts[] = {{service.content_address() + "没有.txt"_gbk, nullptr},
                 {local("没有.txt"_gbk), nullptr},
                 {service.content_address() + "有.txt"_gbk, "words"}};
    for (const Case& c : texts) {
        playback::play_item(c.address);
        EXPECT_EQ(control("超级编辑框1").text(),
                  c.shown ? std::string(c.shown) : playback::play_failure_words())
            << rt::gbk_to_utf8(c.address);
    }

    playback::play_item(service.content_address() + "没有.mp3"_gbk);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!rt::notice_shown() && std::chrono::steady_clock::now() < deadline)
        rt::PumpingWait().wait(20);
    EXPECT_EQ(rt::notice_text(), playback::play_failure_words());
    program_dir.write("data/tale.txt", "a tale");
    playback::play_item(local("tale.txt"));
    EXPECT_FALSE(rt::notice_shown());

    // From the list: a movie the service does not have, or whose copy is gone, and an FLV
    // with the service stopped, say so at once whatever their player shows.
    net::service_address().content_base_url = service.content_address();
    program_dir.write("ks.swf", std::string(400, 'k'));
    struct Row {
        std::string address;
        bool service_up;
    } rows[] = {{service.content_address() + "没有.swf"_gbk, true},
                {local("不见了.swf"_gbk), true},
                {service.content_address() + "有.flv"_gbk, false}};
    service.put("有.flv", std::string(2000, 'f'));
    for (const Row& r : rows) {
        if (!r.service_up)
            net::service_address().content_base_url =
                "http://127.0.0.1:" + std::to_string(testsupport::unused_loopback_port()) + "/";
        list().remove_all_rows();
        double_click(add_row("row", r.address, "*"));
        EXPECT_EQ(rt::notice_text(), playback::play_failure_words()) << rt::gbk_to_utf8(r.address);
        playback::play_item(local("tale.txt"));
    }
}

// Play after a pause asks the parent's time window like a new entry: outside it, the refusal
// and the opening animation, never the rest of the story.
TEST_F(PlayRoutineTest, PlayAfterAPauseOutsideTheAllowedTimeIsRefused) {
    // Set before anything plays: the play clock believes no jump of it later.
    rt::testing::set_local_clock(rt::LocalDateTime{2026, 12, 14, 15, 0, 0, 0});
    program_dir.write("ks.swf", std::string(400, 'k'));
    program_dir.write("data/story.mp3", std::string(500, 'y'));
    playback::play_item(local("story.mp3"));
    for (int box = 1; box <= 6; ++box)
        control(("编辑框" + std::to_string(box)).c_str()).set_text(box == 4 ? "1" : "0");
    testsupport::save_panel_to_lock();
    playback::resume_media();
    EXPECT_EQ(message_texts(), std::vector<std::string>{"小朋友，今天我们玩的时间到了哟！"});
    EXPECT_FALSE(control("播放器").visible());
    EXPECT_EQ(find<rt::FlashPlayer>("Flash播放器1").movie(), rt::program_directory() + "\\ks.swf");
}

// The line under the stage shows while a download for next time runs, and goes when it ends;
// a download that fails says so there. The list's columns keep what they hold.
TEST_F(PlayRoutineTest, ADownloadForNextTimeShowsItsProgressUnderTheStage) {
    net::service_address().content_base_url = service.content_address();
    service.put("long.mp3", std::string(200000, 'x'));
    playback::bind_download_progress(window());
    program_dir.write("data/other.txt", "");
    for (bool data_folder : {true, false}) {
        // Without a data folder the copy has nowhere to go.
        if (!data_folder)
            std::filesystem::remove_all(program_dir.path() / "data");
        list().remove_all_rows();
        int row = add_row("long", service.content_address() + "long.mp3", "*");
        double_click(row);
        ASSERT_FALSE(net::download_tasks().empty());
        EXPECT_GT(find<rt::Timer>("时钟5").interval_ms(), 0) << "nothing watches the download";
        playback::show_download_progress();
        EXPECT_TRUE(control("进度条2").visible());
        EXPECT_EQ(list().cell(row, 2), "*");
        wait_for_downloads();
        playback::show_download_progress();
        EXPECT_FALSE(control("进度条2").visible());
        EXPECT_EQ(control("标签17").visible(), !data_folder) << data_folder;
        EXPECT_EQ(program_dir.exists("data/long.mp3"), data_folder);
    }
}

// The parent's "设置" puts a playing video away: the FLV window would stand over the prompt and
// the settings panel.
TEST_F(PlayRoutineTest, SettingsPutAVideoAwaySoThePromptAndPanelShow) {
    parental::bind_settings_panel(window());
    parental::set_uncover_action(playback::hide_flv_player);
    playback::play_item(local("a.flv"));
    rt::Window& flv = *playback::playback_state().flv_player_window;
    ASSERT_TRUE(flv.visible());
    click("按钮3");
    parental::set_uncover_action(nullptr);
    EXPECT_TRUE(control("分组框7").visible());
    EXPECT_FALSE(flv.visible());
    EXPECT_EQ(flv.find<rt::HtmlView>("超文本浏览框1"_gbk).address(), "");
}
