// A handle to one control of a window, and the events controls raise.
#pragma once

#include "runtime/layout.h"

#include <string>
#include <string_view>

namespace rt {

namespace detail {
struct ControlImpl;
} // namespace detail

enum class ControlEvent {
    Click,
    DoubleClick,
    CurrentRowChanged,
    SelectionChanged,
    PositionChanged,
    ColourChanged,
    LeftButtonPressed,
    ReturnPressed, // the Return key in a one-line edit box, or inside a panel (group or picture
                   // box) where no control of it took the key
    EscapePressed, // the Escape key inside a panel where no control of it took the key
    Tick,
    Failed,          // a player could not open or decode what it was given
    PlayPressed,     // the media player's play button, pressed while paused or stopped
    PlaybackChanged, // the media player began playing, paused, stopped or reached the end
    Toggled,         // a check box was ticked or cleared, by the user or the program
};

// A light handle to a control of a window; valid while the window lives. The typed handles
// of each family of kinds (runtime/controls/*.h) add what only their kinds can do.
class Control {
  public:
    explicit Control(detail::ControlImpl* impl) : impl_(impl) {}

    const std::string& name() const;
    ControlKind kind() const;

    int left() const;
    int top() const;
    int width() const;
    int height() const;
    // Where the control's top left corner is on the screen, in screen pixels.
    int screen_left() const;
    int screen_top() const;
    void set_left(int left);
    void set_top(int top);
    void set_width(int width);
    void set_height(int height);

    // The control's own visibility flag; a visible control inside a hidden panel stays
    // visible and appears with its panel.
    bool visible() const;
    void set_visible(bool visible);
    void show() { set_visible(true); }
    void hide() { set_visible(false); }
    bool enabled() const;
    void set_enabled(bool enabled);
    // Drawn faded, as a disabled control looks, while it still answers clicks: for a choice
    // that is closed but should still say why when pressed.
    void set_faded(bool faded);
    bool faded() const;
    // Keyboard input goes to this control (once its window is active).
    void set_focus();
    bool has_focus() const;

    // Caption or contents, GBK; empty for kinds without a text.
    std::string text() const;
    void set_text(std::string_view gbk);

    detail::ControlImpl* impl() const { return impl_; }

  protected:
    detail::ControlImpl* impl_;
};

} // namespace rt
