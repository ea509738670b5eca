// The tab control: pages titled by the layout's items.
#pragma once

#include "runtime/control.h"

namespace rt {

class TabControl : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::TabControl};
    int page_count() const;
    std::string page_title(int page) const;
    int current_page() const;
    void set_current_page(int page);
};

} // namespace rt
