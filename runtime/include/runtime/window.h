// Windows built from a WindowSpec, and handles to their controls found by name.
#pragma once

#include "runtime/control.h"
#include "runtime/controls.h"
#include "runtime/layout.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace rt {

namespace detail {
struct ControlImpl;
struct WindowImpl;
} // namespace detail

enum class WindowEvent { Created, Destroying, Moved, Resized };

class Window {
  public:
    explicit Window(const WindowSpec& spec, Window* owner = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& name() const;

    Control control(std::string_view name) const;
    // A typed handle; asking for a name that is missing or of another kind is a programming
    // error and aborts with the name.
    template <typename T> T find(std::string_view name) const {
        return T(checked_impl(name, std::begin(T::kinds), std::end(T::kinds)));
    }

    void bind(std::string_view control_name, ControlEvent event, std::function<void()> handler);
    void bind(WindowEvent event, std::function<void()> handler);

    // Runs the created handler once, then shows the window; later calls only show it. The
    // window is not modal: the call returns at once.
    void load();
    void show();
    void hide();
    bool visible() const;
    // Closes the window as the user would: the destroying handler runs, then it hides.
    void close();

    std::string caption() const;
    void set_caption(std::string_view gbk);
    // Outer geometry (frame included), in screen pixels.
    int left() const;
    int top() const;
    int width() const;
    int height() const;
    void move_to(int left, int top);
    void resize_outer(int width, int height);
    // The user cannot make the window smaller than this outer size (frame included).
    void set_minimum_outer_size(int width, int height);

    // A timer of the window's own under an identifier the program chooses; the callback runs
    // every interval on the GUI thread. Returns the identifier in use (the requested one), or
    // 0 when it cannot be installed. Installing an identifier again replaces its timer.
    int set_window_timer(int timer_id, int interval_ms, std::function<void()> callback);
    void kill_window_timer(int timer_id);
    // The interval of an installed window timer, 0 when there is none.
    int window_timer_interval(int timer_id) const;

    // Saves a picture of the window as PNG (native path); false when it cannot.
    bool save_screenshot(const std::string& native_png_path) const;

    detail::WindowImpl* impl() const { return impl_.get(); }

  private:
    detail::ControlImpl* checked_impl(std::string_view name, const ControlKind* kinds_begin,
                                      const ControlKind* kinds_end) const;
    std::unique_ptr<detail::WindowImpl> impl_;
};

namespace testing {
// Acts on a control as a user would, through the toolkit's own signals.
void click(Control control);             // buttons, check boxes, super buttons
void press_left_button(Control control); // labels, picture boxes
void click_row(ListView list, int row);  // a single click on a row (Click), as a mouse's
void double_click_row(ListView list, int row);
void fire_timer(Timer timer);
void choose_item(ComboBox combo, int index);            // as a pick from the drop-down list
void choose_colour(ColourPicker picker, Colour colour); // as a pick in the colour dialog
// Types the text (UTF-8) into an edit box key by key, as a user at the keyboard would; input
// rules of the box apply, "\n" is the Return key and "\x1b" the Escape key.
void type_text(Control control, const std::string& utf8);
// The same keys, to whatever control has the window's focus (the window itself when none has).
void type_into_focus(const Window& window, const std::string& utf8);
} // namespace testing

} // namespace rt
