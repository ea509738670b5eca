// What the styling interface (runtime/style.h) needs from the rest of the runtime: the name
// every widget carries for the rules of its kind, and the colours a layout sets itself.
#pragma once

#include "runtime/layout.h"

#include <optional>
#include <string_view>

class QWidget;

namespace rt::detail {

// Marks a control's widget with its kind and name, so that rules can find it, and keeps
// the colours its layout gives it above every rule.
void mark_for_styling(QWidget* widget, const ControlSpec& spec, bool takes_named_skin_rules);
// Keeps the colours a control's layout row sets above every rule, before its widget exists.
void note_layout_colours(const ControlSpec& spec);
// Marks a window's own widget.
void mark_window_for_styling(QWidget* widget);
// The plain colour the applied skin gives a control's background by its name (GBK): the colour
// itself, or a gradient's first stop. None when the skin states none for it.
std::optional<Colour> skin_background_of(std::string_view control_name);

} // namespace rt::detail
