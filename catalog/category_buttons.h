// The top category bar, the parenting button and the topic buttons of the topic panel.
#pragma once

#include <string>

namespace rt {
class Window;
}

namespace catalog {

void bind_category_buttons(rt::Window& window);

void on_top_category_pressed(int button_number);
// Fades the buttons of the categories the lock keeps closed, and only those.
void mark_category_buttons();
void on_parenting_button_pressed();
void on_topic_button_pressed(int button_number);

// The catalog path of a topic button: "\data\" + (page title, on the age-stage pages) +
// caption + ".ini" (GBK).
std::string topic_catalog_path(int page, std::string_view page_title, std::string_view caption);

} // namespace catalog
