// The main window after start-up: each category button wears its skin colour, the colours the
// layout sets itself stay, the search box has a face of its own and the reader's colours win.
#include "app/program.h"
#include "app/startup.h"
#include "catalog/catalog_state.h"
#include "runtime/files.h"
#include "runtime/style_testing.h"
#include "support/program_start_fixture.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

namespace {

class SkinLookTest : public testsupport::ProgramStartFixture {
  protected:
    void TearDown() override {
        app::testing::unload_skin_engine();
        ProgramStartFixture::TearDown();
    }
    // A point inside the button's face: past its frame and rounded corner, left of the caption.
    rt::Colour face_of(const char* button) {
        return rt::testing::control_picture(control(button)).at(5, 20);
    }
    bool shows_colour(const char* name, rt::Colour wanted) {
        const rt::testing::ControlPicture picture = rt::testing::control_picture(control(name));
        return std::find(picture.pixels.begin(), picture.pixels.end(), wanted) !=
               picture.pixels.end();
    }
};

TEST_F(SkinLookTest, AfterStartUpCategoryButtonsWearTheSkinsColoursAndLayoutColoursStay) {
    const struct {
        const char* button;
        rt::Colour colour;
    } buttons[] = {
        {"超级按钮1", {0xe5, 0x39, 0x35}},  {"超级按钮2", {0xf4, 0x51, 0x1e}},
        {"超级按钮3", {0xef, 0x6c, 0x00}},  {"超级按钮4", {0xc9, 0x8a, 0x00}},
        {"超级按钮5", {0x68, 0x9f, 0x38}},  {"超级按钮6", {0x2e, 0x9d, 0x4a}},
        {"超级按钮7", {0x00, 0x89, 0x7b}},  {"超级按钮8", {0x00, 0x97, 0xa7}},
        {"超级按钮9", {0x02, 0x88, 0xd1}},  {"超级按钮10", {0x1e, 0x88, 0xe5}},
        {"超级按钮11", {0x39, 0x49, 0xab}}, {"超级按钮12", {0x5e, 0x35, 0xb1}},
        {"超级按钮13", {0x8e, 0x24, 0xaa}}, {"超级按钮14", {0xc2, 0x18, 0x5b}},
        {"超级按钮15", {0xe9, 0x1e, 0x63}}, {"超级按钮78", {0x54, 0x6e, 0x7a}},
    };
    // Before the skin, the toolkit's own grey: the checks below can fail.
    for (const auto& b : buttons)
        EXPECT_NE(face_of(b.button), b.colour) << b.button << " before the skin";

    // As at the program's entry, then its start-up, which hands the engine our skin.
    ASSERT_TRUE(app::load_skin_engine());
    window().load();

    for (const auto& b : buttons) {
        const rt::Colour face = face_of(b.button);
        EXPECT_EQ(face, b.colour) << b.button << " shows " << int(face.red) << ","
                                  << int(face.green) << "," << int(face.blue);
    }
    // The content list's own light cyan, and the red of the default-password hint.
    EXPECT_EQ(rt::testing::control_picture(control("超级列表框1")).at(80, 300),
              (rt::Colour{221, 255, 255}));
    EXPECT_TRUE(shows_colour("标签9", {255, 0, 0}));
    // A button that cannot be pressed looks faded, one that can keeps its azure.
    EXPECT_EQ(rt::testing::control_picture(control("按钮3")).at(8, 12),
              (rt::Colour{0x02, 0x88, 0xd1}));
    control("按钮3").set_enabled(false);
    EXPECT_EQ(rt::testing::control_picture(control("按钮3")).at(8, 12),
              (rt::Colour{0xb3, 0xe5, 0xfc}));
    control("按钮3").set_enabled(true);
    // The header row runs on in the header's sky past "状态", to the list's edge.
    const rt::testing::ControlPicture list = rt::testing::control_picture(control("超级列表框1"));
    EXPECT_EQ(list.at(list.width - 6, 10), (rt::Colour{0x29, 0xb6, 0xf6}));
    // The search box is a card of its own over the list, not its hint on the list's rows.
    control("图片框2").show();
    EXPECT_EQ(rt::testing::control_picture(control("图片框2")).at(100, 40),
              (rt::Colour{0xff, 0xfb, 0xef}));
}

// A list long enough for its scroll bar: the last column that shows, "状态", stands whole
// beside it and is wide enough for its title in the skin's header.
TEST_F(SkinLookTest, TheContentListsColumnsFitBesideItsScrollBar) {
    ASSERT_TRUE(app::load_skin_engine());
    window().load();
    auto list = find<rt::ListView>("超级列表框1");
    for (int row = 0; row < 60; ++row)
        list.set_cell(list.add_row(), 0, "row");
    QTreeWidget* tree = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->objectName() == QString::fromUtf8("超级列表框1"))
            tree = qobject_cast<QTreeWidget*>(widget);
    ASSERT_NE(tree, nullptr);
    // The list lays its rows out when events run.
    ASSERT_TRUE(testsupport::wait_until([&] { return tree->verticalScrollBar()->isVisible(); }));
    QHeaderView* header = tree->header();
    const int status = 2;
    EXPECT_EQ(header->model()->headerData(status, Qt::Horizontal).toString(),
              QString::fromUtf8("状态"));
    EXPECT_LE(header->sectionViewportPosition(status) + header->sectionSize(status),
              tree->viewport()->width())
        << "the scroll bar covers the status column";
    EXPECT_GE(header->sectionSize(status), header->sectionSizeHint(status))
        << "the status column is narrower than its title";
}

// The topic panel is made on its first show, after the skin: its buttons take the tab control's
// face as when they were made with the window, it stands under the
// search box that comes after it in the layout, and the handlers bound at start-up answer.
TEST_F(SkinLookTest, TheTopicPanelMadeOnFirstShowLooksAndAnswersAsMadeWithTheWindow) {
    ASSERT_TRUE(app::load_skin_engine());
    window().load();
    const QString first_topic = QString::fromUtf8("超级按钮16");
    const auto widget_named = [](const QString& name) -> QWidget* {
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == name)
                return widget;
        return nullptr;
    };
    ASSERT_EQ(widget_named(first_topic), nullptr) << "made before its first show";

    control("图片框2").show();
    rt::testing::click(control("超级按钮78"));
    ASSERT_TRUE(control("分组框3").visible());
    const QWidget* topic = widget_named(first_topic);
    ASSERT_NE(topic, nullptr);
    const QWidget* tabs = widget_named(QString::fromUtf8("高级选择夹1"));
    ASSERT_NE(tabs, nullptr);
    // The search box's left frame, where the panel's face lies beneath it.
    EXPECT_EQ(rt::testing::control_picture(control("图片框2")).at(0, 40),
              (rt::Colour{0x29, 0xb6, 0xf6}));
    // The face the tab control's layout row gives it, as when it was made with the window.
    EXPECT_EQ(topic->font().family(), tabs->font().family());

    const std::string list_before = catalog::catalog_state().current_list_path;
    rt::testing::click(control("超级按钮16"));
    EXPECT_NE(catalog::catalog_state().current_list_path, list_before)
        << "the topic button's handler did not run";
}

// The reader's colours against the skin: the text already in the box takes them at once, on
// the background the reader chose.
TEST_F(SkinLookTest, TheReadersColoursShowAtOnceOverTheSkin) {
    ASSERT_TRUE(app::load_skin_engine());
    window().load();
    control("分组框4").show();
    std::string story;
    for (int i = 0; i < 8; ++i)
        story += "蓝莓小屋";
    control("超级编辑框1").set_text(rt::utf8_to_gbk(story));
    rt::testing::choose_item(find<rt::ComboBox>("组合框1"), 5); // 14 points
    rt::testing::choose_item(find<rt::ComboBox>("组合框2"), 1); // bold

    const struct {
        rt::Colour text, background;
    } choices[] = {{{220, 0, 0}, {255, 255, 160}}, {{0, 0, 200}, {200, 255, 200}}};
    for (const auto& choice : choices) {
        rt::testing::choose_colour(find<rt::ColourPicker>("颜色选择器1"), choice.text);
        rt::testing::choose_colour(find<rt::ColourPicker>("颜色选择器2"), choice.background);
        const rt::testing::ControlPicture picture =
            rt::testing::control_picture(control("超级编辑框1"));
        // Below the one line of text.
        EXPECT_EQ(picture.at(300, 150), choice.background);
        // The middle of a stroke is the text colour itself; its edges blend into the paper.
        const auto close_to_text = [&](rt::Colour colour) {
            const auto near = [](int a, int b) { return a - b < 40 && b - a < 40; };
            return near(colour.red, choice.text.red) && near(colour.green, choice.text.green) &&
                   near(colour.blue, choice.text.blue);
        };
        EXPECT_TRUE(std::any_of(picture.pixels.begin(), picture.pixels.end(), close_to_text))
            << "no stroke in the chosen text colour";
    }
}

} // namespace
