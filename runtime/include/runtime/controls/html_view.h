// The HTML view.
#pragma once

#include "runtime/control.h"

#include <string>
#include <vector>

namespace rt {

class HtmlView : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::HtmlView};
    // Shows the page at this address (GBK): an http(s) address, or a program path, which reads
    // nothing of the computer but itself and `readable` (program paths of files, or of folders
    // when they end in "\\"; a page handed single files may name them by their program paths,
    // as a movie's parameter). Any other address shows a blank page. The browser engine itself
    // starts only when the view is first shown with an address, so that start-up stays fast.
    void navigate(std::string_view address, const std::vector<std::string>& readable = {});
    std::string address() const;
    bool engine_started() const;
};

} // namespace rt
