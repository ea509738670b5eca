// The HTML view.
#pragma once

#include "runtime/control.h"

namespace rt {

class HtmlView : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::HtmlView};
    // Shows the page at this address (GBK). The browser engine itself starts only when the
    // view is first shown with an address, so that start-up stays fast.
    void navigate(std::string_view address);
    std::string address() const;
    bool engine_started() const;
};

} // namespace rt
