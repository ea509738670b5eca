#include "category_buttons.h"

#include "catalog_state.h"
#include "content_list.h"
#include "runtime/message_box.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "shell/category_lookup.h"
#include "shell/category_tables.h"
#include "shell/main_window.h"

namespace catalog {
namespace {

using namespace rt::literals;

std::string button_name(int number) {
    return "超级按钮"_gbk + std::to_string(number);
}

// Open flags are the lock's settings at the moment of the press.
bool category_open(int flag) {
    return shell::category_open(flag);
}

void refuse_closed_category() {
    rt::message_box("该栏目被家长关闭!"_gbk);
}

void hide_topic_panel() {
    shell::main_window().control("分组框3"_gbk).hide();
}

// The first press of a button in a run refreshes its catalog; later presses read the stored
// one. The slot is set before the request, so a press while it is awaited does not ask twice,
// and cleared again when the service gave no catalog, so the next press asks again.
void load_catalog_for_slot(int slot) {
    if (catalog_state().synced_slot(slot) != 0) {
        fill_list_from_catalog();
        return;
    }
    catalog_state().synced_slot(slot) = 1;
    if (!refresh_catalog(catalog_state().current_list_path))
        catalog_state().synced_slot(slot) = 0;
}

const shell::TopicButton* find_topic(int number) {
    for (const shell::TopicButton& topic : shell::topic_buttons())
        if (topic.number == number)
            return &topic;
    return nullptr;
}

} // namespace

std::string topic_catalog_path(int page, std::string_view page_title, std::string_view caption) {
    std::string path = "\\data\\";
    if (shell::topic_page_prefixes_title(page))
        path += page_title;
    path += caption;
    path += ".ini";
    return path;
}

void mark_category_buttons() {
    // A closed category's button looks closed (faded); pressed, it still says why.
    for (const shell::TopCategory& category : shell::top_categories()) {
        const int flag = category.number == shell::parenting_button_number ? shell::parenting_flag
                                                                           : category.number;
        shell::main_window().control(button_name(category.number)).set_faded(!category_open(flag));
    }
}

void on_top_category_pressed(int button_number) {
    for (const shell::TopCategory& category : shell::top_categories()) {
        if (category.number != button_number || !category.catalog)
            continue;
        if (!category_open(button_number)) {
            refuse_closed_category();
            return;
        }
        hide_topic_panel();
        catalog_state().current_list_path = rt::utf8_to_gbk(category.catalog);
        load_catalog_for_slot(button_number);
        return;
    }
}

void on_parenting_button_pressed() {
    if (category_open(shell::parenting_flag))
        shell::main_window().control("分组框3"_gbk).show();
    else
        refuse_closed_category();
}

void on_topic_button_pressed(int button_number) {
    const shell::TopicButton* topic = find_topic(button_number);
    if (!topic)
        return;
    rt::Window& window = shell::main_window();
    hide_topic_panel();
    std::string caption = window.control(button_name(button_number)).text();
    std::string page_title = window.find<rt::TabControl>("高级选择夹1"_gbk).page_title(topic->page);
    catalog_state().current_list_path = topic_catalog_path(topic->page, page_title, caption);
    load_catalog_for_slot(button_number);
}

void bind_category_buttons(rt::Window& window) {
    for (const shell::TopCategory& category : shell::top_categories()) {
        int number = category.number;
        if (number == shell::parenting_button_number)
            window.bind(button_name(number), rt::ControlEvent::Click, on_parenting_button_pressed);
        else
            window.bind(button_name(number), rt::ControlEvent::Click,
                        [number] { on_top_category_pressed(number); });
    }
    for (const shell::TopicButton& topic : shell::topic_buttons()) {
        int number = topic.number;
        window.bind(button_name(number), rt::ControlEvent::Click,
                    [number] { on_topic_button_pressed(number); });
    }
    window.bind("标签2"_gbk, rt::ControlEvent::LeftButtonPressed, hide_topic_panel);
}

} // namespace catalog
