// The category bar, the parenting button and the topic buttons.
#include "build_settings.h"
#include "catalog/catalog_format.h"
#include "catalog/catalog_state.h"
#include "catalog/category_buttons.h"
#include "net/service_address.h"
#include "runtime/style_testing.h"
#include "shell/category_lookup.h"
#include "support/loopback.h"
#include "support/main_window_fixture.h"
#include "support/test_service.h"

#include <algorithm>
#include <filesystem>
#include <set>

using namespace rt::literals;

namespace {
// The categories the lock keeps closed, as the catalog module is told of them.
std::set<int> closed_categories;
} // namespace

class CategoryButtonsTest : public testsupport::MainWindowFixture {
  protected:
    void bind_handlers(rt::Window& window) override {
        catalog::reset_catalog_state();
        catalog::bind_category_buttons(window);
        closed_categories.clear();
        shell::set_open_check([](int flag) { return !closed_categories.contains(flag); });
    }
    void TearDown() override {
        shell::set_open_check(nullptr);
        MainWindowFixture::TearDown();
    }
    // The lock's settings change: the parent closes or opens a category.
    void set_open(int flag, bool open) {
        if (open)
            closed_categories.erase(flag);
        else
            closed_categories.insert(flag);
        catalog::mark_category_buttons();
    }
    std::string list_path() { return rt::gbk_to_utf8(catalog::catalog_state().current_list_path); }
    int slot(int n) { return catalog::catalog_state().synced_slot(n); }
    // The service holds a one-name catalog at each of these list paths (UTF-8, "\data\x.ini").
    void serve_catalogs(testsupport::TestService& service, const std::vector<std::string>& paths) {
        for (const std::string& path : paths)
            service.put(path.substr(std::string("\\data\\").size()),
                        catalog::pack_catalog({"entry.swf"}, build_settings::catalog_key));
        net::service_address().content_base_url = service.content_address();
    }
    rt::ListView list() { return find<rt::ListView>("超级列表框1"); }
    void press(int n) { click(("超级按钮" + std::to_string(n)).c_str()); }
};

TEST_F(CategoryButtonsTest, ClosedCategoryIsRefusedAndChangesNothing) {
    program_dir.write("data/儿童故事.ini",
                      catalog::pack_catalog({"小熊.swf"_gbk}, build_settings::catalog_key));
    catalog::catalog_state().current_list_path = "\\cy.txt";
    int row = list().add_row();
    list().set_cell(row, 0, "before");
    control("分组框3").show();
    set_open(1, false);

    press(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(rt::gbk_to_utf8(messages[0].text), "该栏目被家长关闭!");
    EXPECT_EQ(messages[0].title, "");
    EXPECT_EQ(messages[0].icon, rt::MessageIcon::None);
    EXPECT_EQ(messages[0].buttons, rt::MessageButtons::Ok);
    EXPECT_EQ(list_path(), "\\cy.txt");
    EXPECT_EQ(list().cell(0, 0), "before");
    EXPECT_TRUE(control("分组框3").visible());
    EXPECT_EQ(slot(1), 0);

    set_open(1, true);
    press(1);
    EXPECT_EQ(list_path(), "\\data\\儿童故事.ini");
    EXPECT_EQ(rt::gbk_to_utf8(list().cell(0, 0)), "小熊");
    EXPECT_FALSE(control("分组框3").visible());
}

// A closed category's button looks closed (faded) for as long as the lock keeps it closed;
// pressed, it still says why.
TEST_F(CategoryButtonsTest, AClosedCategorysButtonLooksClosedAndStillSaysWhy) {
    // The darkest pixel of a button: its caption's ink, light once faded.
    auto darkest = [this](const std::string& button) {
        const rt::testing::ControlPicture picture =
            rt::testing::control_picture(control(button.c_str()));
        int least = 255 * 3;
        for (const rt::Colour& pixel : picture.pixels)
            least = std::min(least, pixel.red + pixel.green + pixel.blue);
        return least;
    };
    struct Case {
        int button;
        int flag;
    } cases[] = {{1, 1}, {5, 5}, {15, 15}, {78, 16}};
    for (const Case& c : cases) {
        const std::string button = "超级按钮" + std::to_string(c.button);
        const int open_ink = darkest(button);
        EXPECT_FALSE(control(button.c_str()).faded()) << button;

        set_open(c.flag, false);
        EXPECT_TRUE(control(button.c_str()).faded()) << button;
        EXPECT_GT(darkest(button), open_ink + 60) << button << ": not visibly faded";
        messages.clear();
        press(c.button);
        EXPECT_EQ(message_texts(), std::vector<std::string>{"该栏目被家长关闭!"}) << button;

        set_open(c.flag, true);
        EXPECT_FALSE(control(button.c_str()).faded()) << button;
        EXPECT_EQ(darkest(button), open_ink) << button;
    }
    // The other buttons never faded.
    for (int n : {2, 3, 4, 14})
        EXPECT_FALSE(control(("超级按钮" + std::to_string(n)).c_str()).faded()) << n;
}

TEST_F(CategoryButtonsTest, FirstPressRefreshesLaterPressesReadTheLocalFileOnly) {
    testsupport::TestService service;
    net::service_address().content_base_url = service.content_address();
    service.put("成语故事.ini",
                catalog::pack_catalog({"守株待兔.swf"_gbk}, build_settings::catalog_key));
    press(2);
    EXPECT_EQ(slot(2), 1);
    EXPECT_TRUE(program_dir.exists("data/成语故事.ini"));
    // Removing the stored file makes a second fetch visible: the service still holds the catalog,
    // so another refresh would write the file again.
    std::filesystem::remove(program_dir.path() / "data/成语故事.ini");
    press(2);
    EXPECT_FALSE(program_dir.exists("data/成语故事.ini"))
        << "no second refresh after one that worked";
}

// A press while the service gives no catalog stores nothing and shows an empty list; the next
// press asks again, and once the service answers, its catalog is stored and shown.
TEST_F(CategoryButtonsTest, APressThatGotNoCatalogAsksAgainAtTheNext) {
    testsupport::TestService service;
    // Nothing should be listening on an unused loopback port, so the request fails without leaving
    // the machine.
    const std::string down =
        "http://127.0.0.1:" + std::to_string(testsupport::unused_loopback_port()) + "/lmwz/";
    struct Case {
        const char* what;
        int button;
        const char* catalog;
        std::string content_base_url; // while it fails
        std::string answer;           // what the service holds under the name while it fails
    } cases[] = {
        {"the service down", 5, "英文儿歌.ini", down, ""},
        {"no such catalog (404)", 6, "中文童谣.ini", service.content_address(), ""},
        {"a page saying 无法", 7, "中文诗词.ini", service.content_address(),
         "<html>服务器无法处理该请求</html>"_gbk},
    };
    // Each case needs a button of its own, since a successful press sets the slot to 1 and later
    // presses of that button no longer ask the service.
    for (const Case& c : cases) {
        int row = list().add_row();
        list().set_cell(row, 0, "previous");
        net::service_address().content_base_url = c.content_base_url;
        // With an empty answer nothing is put, which is what makes the second case a 404.
        if (!c.answer.empty())
            service.put(c.catalog, c.answer);
        press(c.button);
        EXPECT_FALSE(program_dir.exists(std::string("data/") + c.catalog)) << c.what;
        EXPECT_EQ(list().row_count(), 0) << c.what;
        EXPECT_EQ(slot(c.button), 0) << c.what;

        net::service_address().content_base_url = service.content_address();
        // In the third case this replaces the page put above under the same name.
        service.put(c.catalog, catalog::pack_catalog({"Twinkle.mp3"}, build_settings::catalog_key));
        press(c.button);
        // The file must equal the service's copy byte for byte, still packed.
        EXPECT_EQ(program_dir.read(std::string("data/") + c.catalog),
                  service.root().read(std::string("lmwz/") + c.catalog))
            << c.what;
        ASSERT_EQ(list().row_count(), 1) << c.what;
        EXPECT_EQ(list().cell(0, 0), "Twinkle") << c.what;
        EXPECT_EQ(slot(c.button), 1) << c.what;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(CategoryButtonsTest, EveryTopCategoryLoadsItsOwnCatalog) {
    // In button order: button n loads catalogs[n - 1], so button 14 loads "\data\MP3.ini".
    const char* catalogs[] = {"儿童故事", "成语故事", "童话故事", "中文儿歌", "英文儿歌",
                              "中文童谣", "中文诗词", "拼音学习", "百科常识", "休闲游戏",
                              "学习数学", "学习语文", "学习外语", "MP3",      "MTV"};
    testsupport::TestService service;
    std::vector<std::string> paths;
    for (const char* name : catalogs)
        paths.push_back(std::string("\\data\\") + name + ".ini");
    serve_catalogs(service, paths);
    for (int n = 1; n <= 15; ++n) {
        press(n);
        EXPECT_EQ(list_path(), std::string("\\data\\") + catalogs[n - 1] + ".ini") << n;
        EXPECT_EQ(slot(n), 1);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(CategoryButtonsTest, TopicButtonsBuildTheirCatalogFromPageAndCaption) {
    // Buttons 57 and 73 lead to the same catalog, yet the slot is checked under each button's own
    // number.
    struct Case {
        int button;
        const char* catalog;
    } cases[] = {
        {16, "\\data\\新生儿免疫接种.ini"}, {20, "\\data\\婴儿期免疫接种.ini"},
        {42, "\\data\\学龄期幼儿园.ini"},   {48, "\\data\\幼儿园.ini"},
        {57, "\\data\\心理健康.ini"},       {73, "\\data\\心理健康.ini"},
        {77, "\\data\\宝贝安全.ini"},       {29, "\\data\\幼儿期行为语言.ini"},
    };
    testsupport::TestService service;
    std::vector<std::string> paths;
    for (const Case& c : cases)
        paths.push_back(c.catalog);
    serve_catalogs(service, paths);
    for (const Case& c : cases) {
        // The previous press hid the panel, so it is shown again to give the check at the end of
        // the round something to prove.
        control("分组框3").show();
        press(c.button);
        EXPECT_EQ(list_path(), c.catalog) << c.button;
        EXPECT_EQ(slot(c.button), 1) << "each button has its own slot";
        EXPECT_FALSE(control("分组框3").visible());
    }
}

TEST_F(CategoryButtonsTest, ParentingButtonOpensThePanelOnlyWhenOpen) {
    press(78);
    EXPECT_TRUE(control("分组框3").visible());
    // Closing the category while the panel is open leaves the panel usable.
    set_open(16, false);
    press(46);
    EXPECT_EQ(list_path(), "\\data\\胎教.ini");
    press(78);
    EXPECT_FALSE(control("分组框3").visible());
    EXPECT_EQ(message_texts(), std::vector<std::string>{"该栏目被家长关闭!"});
}
