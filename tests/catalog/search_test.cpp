// The search box, the file search behind it and the recent list, over a real data folder.
#include "catalog/catalog_state.h"
#include "catalog/name_match.h"
#include "catalog/search_box.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/style_testing.h"
#include "support/main_window_fixture.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

using namespace rt::literals;

namespace {

// 馬 is F1 52: its second byte is "R". 亂 is 81 79: its second byte is "y". 中文 is D6 D0 CE C4,
// and D0 CE, across the two characters, is 形.
TEST(NameMatchTest, WorksCharacterByCharacter) {
    struct Case {
        const char* name;
        const char* part;
        bool contains;
    } cases[] = {
        {"小熊.swf", "熊", true}, {"song.mp3", "mp3", true}, {"song.MP3", "mp3", false},
        {"馬.swf", "馬", true},   {"中文.swf", "形", false}, {"亂.mp4", "y", false},
        {"亂y.mp4", "y", true},   {"x", "", true},           {"ab", "abc", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            catalog::contains_at_character_start(rt::utf8_to_gbk(c.name), rt::utf8_to_gbk(c.part)),
            c.contains)
            << c.name << " / " << c.part;

    struct Lowered {
        const char* text;
        const char* lowered;
    } lowered[] = {{"MP3", "mp3"}, {"馬R", "馬r"}, {"A亂B", "a亂b"}};
    for (const Lowered& l : lowered)
        EXPECT_EQ(rt::gbk_to_utf8(catalog::lower_ascii_letters(rt::utf8_to_gbk(l.text))),
                  l.lowered);
}

class SearchTest : public testsupport::MainWindowFixture {
  protected:
    void bind_handlers(rt::Window& window) override {
        catalog::reset_catalog_state();
        catalog::bind_search_box(window);
    }
    void TearDown() override {
        wait_for_search_end();
        MainWindowFixture::TearDown();
    }

    rt::ListView list() { return find<rt::ListView>("超级列表框1"); }
    bool searching() { return catalog::catalog_state().file_searcher->running(); }

    void put_stale_row() {
        list().remove_all_rows();
        list().set_cell(list().add_row(), 0, "stale");
    }
    void press_search(const char* utf8_text) {
        click("按钮1");
        control("编辑框11").set_text(rt::utf8_to_gbk(utf8_text));
        click("按钮8");
    }
    // The end of a search reaches the GUI thread as posted work; handle events until it has.
    void wait_for_search_end() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (searching() && std::chrono::steady_clock::now() < deadline)
            rt::testing::drain_posted_work();
        ASSERT_FALSE(searching()) << "the search did not end";
    }
    // The lines of "so.ini", in UTF-8.
    std::vector<std::string> result_lines() {
        std::vector<std::string> lines;
        std::string text = rt::gbk_to_utf8(program_dir.read("so.ini"));
        for (size_t end; (end = text.find("\r\n")) != std::string::npos; text.erase(0, end + 2))
            lines.push_back(text.substr(0, end));
        EXPECT_EQ(text, "") << "so.ini ends without CR LF";
        return lines;
    }
    std::vector<std::string> titles() {
        std::vector<std::string> result;
        for (int row = 0; row < list().row_count(); ++row)
            result.push_back(rt::gbk_to_utf8(list().cell(row, 0)));
        return result;
    }
};

class SearchDataFolderTest : public SearchTest {
  protected:
    void SetUp() override {
        SearchTest::SetUp();
        const std::string content(400, 'x'); // large enough to count as a local copy
        for (const char* name : {"data/小熊.swf", "data/熊猫.flv", "data/熊.ini", "data/song.MP3",
                                 "data/song.mp3", "data/深处/藏着.swf", "data/甲/同名.swf",
                                 "data/乙/同名.swf", "data/馬.swf", "data/亂.mp4", "data/中文.swf"})
            program_dir.write(name, content);
        // Links back up the tree: followed, they would make the walk endless.
        namespace fs = std::filesystem;
        fs::create_directory_symlink(".", program_dir.path() / "data" / "loop");
        fs::create_directory_symlink("..", program_dir.path() / "data" / "深处" / "back");
    }
};

TEST_F(SearchDataFolderTest, FindsNamesHoldingTheTextCharacterByCharacter) {
    struct Row {
        const char* text;
        std::vector<std::string> names; // sorted
        const char* status;             // of every row: "" local, "*" only on the service
    } rows[] = {
        {"熊", {"小熊.swf", "熊猫.flv"}, ""}, // 熊.ini is a catalog, not content
        {"MP3", {"song.mp3"}, ""}, // the text is lower-cased, the names are not: never song.MP3
        {"mp3", {"song.mp3"}, ""},
        {"藏着", {"藏着.swf"}, "*"}, // listed by its bare name, so not found in data\ itself
        {"同名", {"同名.swf", "同名.swf"}, "*"},
        {"馬", {"馬.swf"}, ""}, // lower-casing its second byte would make it another character
        {"y", {}, ""},          // only the second byte of 亂
        {"形", {}, ""},         // only across the two characters of 中文
        {"不存在", {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        put_stale_row();
        press_search(row.text);
        EXPECT_FALSE(control("图片框2").visible());
        wait_for_search_end();

        std::vector<std::string> found = result_lines();
        std::vector<std::string> sorted = found;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, row.names);
        // The list shows "so.ini" as it stands.
        EXPECT_EQ(rt::gbk_to_utf8(catalog::catalog_state().current_list_path), "\\so.ini");
        ASSERT_EQ(list().row_count(), static_cast<int>(found.size()));
        for (int i = 0; i < list().row_count(); ++i) {
            EXPECT_EQ(titles()[i], found[i].substr(0, found[i].find('.')));
            EXPECT_EQ(list().cell(i, 2), row.status);
        }
    }
}

TEST_F(SearchDataFolderTest, SecondPressWhileSearchingStartsNothingAndClosesTheBox) {
    press_search("熊");
    ASSERT_TRUE(searching());
    // No events were handled since, so the first search cannot have reported its end yet.
    press_search("mp3");
    EXPECT_FALSE(control("图片框2").visible());
    wait_for_search_end();
    std::vector<std::string> found = result_lines();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"小熊.swf", "熊猫.flv"}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(SearchDataFolderTest, ReturnSearchesAndNothingFoundIsSaidOverTheEmptyListUntilItRefills) {
    program_dir.write("cy.txt", "");
    const rt::testing::ControlPicture empty_list = rt::testing::control_picture(list());
    const struct {
        const char* typed; // "\n" is the Return key
        int rows;
        const char* placeholder;
    } rows[] = {
        {"熊\n", 2, ""},
        {"不存在\n", 0, "没有找到"},
        {"mp3\n", 1, ""}, // a list that fills again drops the word
        {"不存在\n", 0, "没有找到"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        click("按钮1");
        control("编辑框11").set_text("");
        rt::testing::type_text(control("编辑框11"), row.typed);
        EXPECT_FALSE(control("图片框2").visible());
        wait_for_search_end();
        EXPECT_EQ(list().row_count(), row.rows);
        EXPECT_EQ(rt::gbk_to_utf8(list().placeholder()), row.placeholder);
    }
    // Not a row and not a message box, but drawn over the list; "so.ini" is written empty.
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(program_dir.read("so.ini"), "");
    EXPECT_NE(rt::testing::control_picture(list()).pixels, empty_list.pixels);

    // Another empty list (the recent list of a first run) does not say "没有找到".
    click("按钮2");
    EXPECT_EQ(list().row_count(), 0);
    EXPECT_EQ(list().placeholder(), "");
    EXPECT_EQ(rt::testing::control_picture(list()).pixels, empty_list.pixels);
}

TEST_F(SearchTest, EmptyTextAsksForTextAndKeepsTheBoxOpen) {
    click("按钮1");
    ASSERT_TRUE(control("图片框2").visible());
    click("按钮8");
    EXPECT_EQ(message_texts(), (std::vector<std::string>{"请输入内容"}));
    EXPECT_TRUE(control("图片框2").visible());
    EXPECT_FALSE(searching());
    rt::testing::press_left_button(control("标签10"));
    EXPECT_FALSE(control("图片框2").visible());
}

TEST_F(SearchTest, MissingDataFolderEndsAtOnceWithAnEmptyList) {
    put_stale_row();
    press_search("熊");
    wait_for_search_end();
    EXPECT_TRUE(program_dir.exists("so.ini"));
    EXPECT_EQ(program_dir.read("so.ini"), "");
    EXPECT_EQ(list().row_count(), 0);
    EXPECT_EQ(rt::gbk_to_utf8(list().placeholder()), "没有找到");
}

TEST_F(SearchTest, EndReportListsTheLastFoundFirstAndPassesOverCatalogsAndPages) {
    control("分组框3").show();
    const std::string data = rt::program_directory() + "\\data\\";
    for (std::string path : {"  " + data + "a.swf  ", data + "sub\\b.mp3", data + "c.ini",
                             data + "d.asp", data + "e.ASP", data + "誠實.swf"_gbk})
        catalog::on_search_report(path);
    catalog::on_search_report(std::nullopt);
    // 誠 ends in the byte of "\\": the name is listed whole.
    EXPECT_EQ(program_dir.read("so.ini"), "誠實.swf\r\ne.ASP\r\nb.mp3\r\na.swf\r\n"_gbk);
    EXPECT_EQ(titles(), (std::vector<std::string>{"誠實", "e", "b", "a"}));
    EXPECT_FALSE(control("分组框3").visible());
}

TEST_F(SearchTest, RecentListShowsTheNamesInCyTxt) {
    program_dir.write("cy.txt", "小熊.swf\r\n大象.mp3\r\n"_gbk);
    program_dir.write("data/小熊.swf", std::string(400, 'x'));
    control("分组框3").show();
    click("按钮2");
    EXPECT_EQ(rt::gbk_to_utf8(catalog::catalog_state().current_list_path), "\\cy.txt");
    EXPECT_FALSE(control("分组框3").visible());
    ASSERT_EQ(titles(), (std::vector<std::string>{"小熊", "大象"}));
    EXPECT_EQ(list().cell(0, 1), rt::program_directory() + "\\data\\小熊.swf"_gbk);
    EXPECT_EQ(list().cell(0, 2), "");
    EXPECT_EQ(list().cell(1, 2), "*");
}

} // namespace
