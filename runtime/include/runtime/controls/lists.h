// The multi-column list and the combo box.
#pragma once

#include "runtime/control.h"

#include <string>
#include <vector>

namespace rt {

class ComboBox : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::ComboBox};
    int item_count() const;
    std::string item(int index) const;
    int selected() const; // -1 when nothing is selected
    void set_selected(int index);
    // Replaces the items (GBK); nothing is selected after, and no selection event is raised.
    void set_items(const std::vector<std::string>& gbk_items);
};

class ListView : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::ListView};
    int column_count() const;
    int column_width(int column) const;
    std::string column_title(int column) const;
    int row_count() const;
    int add_row(); // appends an empty row, returns its index
    void remove_all_rows();
    // A word (GBK) drawn over the list while it has no rows, until its rows next change: any
    // fill, even an empty one, takes it away. Empty for none.
    void show_placeholder(std::string_view gbk);
    std::string placeholder() const;
    std::string cell(int row, int column) const;
    void set_cell(int row, int column, std::string_view gbk);
    int current_row() const; // -1 when none
    void set_current_row(int row);
    Colour background() const;
};

} // namespace rt
