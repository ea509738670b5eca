// Windows built from a WindowSpec, and handles to their controls found by name.
#pragma once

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

enum class ControlEvent {
    Click,
    DoubleClick,
    CurrentRowChanged,
    SelectionChanged,
    PositionChanged,
    ColourChanged,
    LeftButtonPressed,
    Tick,
};

enum class WindowEvent { Created, Destroying, Moved, Resized };

// A light handle to a control of a window; valid while the window lives.
class Control {
  public:
    explicit Control(detail::ControlImpl* impl) : impl_(impl) {}

    const std::string& name() const;
    ControlKind kind() const;

    int left() const;
    int top() const;
    int width() const;
    int height() const;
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

    // Caption or contents, GBK.
    std::string text() const;
    void set_text(std::string_view gbk);

    detail::ControlImpl* impl() const { return impl_; }

  protected:
    detail::ControlImpl* impl_;
};

class CheckBox : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::CheckBox};
    bool checked() const;
    void set_checked(bool checked);
};

class ComboBox : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::ComboBox};
    int item_count() const;
    std::string item(int index) const;
    int selected() const; // -1 when nothing is selected
    void set_selected(int index);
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
    std::string cell(int row, int column) const;
    void set_cell(int row, int column, std::string_view gbk);
    int current_row() const; // -1 when none
    void set_current_row(int row);
    Colour background() const;
};

class TabControl : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::TabControl};
    int page_count() const;
    std::string page_title(int page) const;
    int current_page() const;
    void set_current_page(int page);
};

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

class RangeControl : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::Slider, ControlKind::ProgressBar,
                                            ControlKind::UpDownEditBox};
    int minimum() const;
    int maximum() const;
    int page_step() const;
    int line_step() const;
    int position() const;
    void set_position(int position);
    // Up-down boxes: one arrow step up (+1) or down (-1), kept within the range.
    void step(int steps);
};

class ColourPicker : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::ColourPicker};
    Colour colour() const;
    void set_colour(Colour colour);
};

class Hyperlink : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::Hyperlink};
    std::string address() const;
};

class Timer : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::Timer};
    int interval_ms() const;
    // 0 stops the timer; any other value (re)starts it with that period.
    void set_interval_ms(int interval_ms);
};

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
void double_click_row(ListView list, int row);
void fire_timer(Timer timer);
// Types the text (UTF-8) into an edit box key by key, as a user at the keyboard would; input
// rules of the box apply.
void type_text(Control control, const std::string& utf8);
} // namespace testing

} // namespace rt
