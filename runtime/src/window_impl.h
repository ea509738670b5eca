// The Qt objects behind Window and Control; private to the runtime.
#pragma once

#include "runtime/window.h"

#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rt::detail {

struct ControlKindOps;
struct ControlImpl;
struct WindowImpl;

// Creates the widgets of a panel made on first use, and of every control inside it.
void make_panel(ControlImpl& panel);
// Creates a control's widget under its parent's, as its layout row says.
void make_control(ControlImpl& control, const ControlSpec& spec);

// What a kind keeps beside its widget (a hyperlink's address, a button's sound, a timer).
struct KindState {
    virtual ~KindState() = default;
};

struct ControlImpl {
    std::string name;
    ControlKind kind = ControlKind::Label;
    const ControlKindOps* ops = nullptr;
    WindowImpl* window = nullptr;
    QWidget* widget = nullptr; // null for timers and invisible components
    std::unique_ptr<KindState> state;
    std::map<ControlEvent, std::function<void()>> handlers;
    int range_min = 0, range_max = 100, page_step = 1, line_step = 1;
    bool hidden_flag = false; // own visibility of components without a widget
    // Controls on a tab page stand on the tab control itself, placed relative to it as the
    // layout says, and are shown only while their page is the current one.
    QTabWidget* tab_control = nullptr;
    int tab_page = -1;
    // Inside a panel made on first use: the panel, and the layout row until the widget is made.
    ControlImpl* panel = nullptr;
    std::unique_ptr<ControlSpec> unmade_spec;

    // Makes the widget now if its panel has not been made yet.
    void ensure_made() const {
        if (unmade_spec)
            make_panel(*panel);
    }

    template <typename T> T& state_as() const {
        ensure_made();
        return static_cast<T&>(*state);
    }

    void apply_visibility() const {
        if (!widget)
            return;
        bool on_hidden_page = tab_control && tab_control->currentIndex() != tab_page;
        widget->setHidden(hidden_flag || on_hidden_page);
    }

    bool handles(ControlEvent event) const {
        auto it = handlers.find(event);
        return it != handlers.end() && it->second;
    }

    void fire(ControlEvent event) const {
        auto it = handlers.find(event);
        if (it != handlers.end() && it->second)
            it->second();
    }
};

class TopLevelWidget;

struct WindowImpl {
    std::string name;
    TopLevelWidget* widget = nullptr;
    std::map<std::string, std::unique_ptr<ControlImpl>, std::less<>> controls;
    std::vector<ControlImpl*> layout_order;
    std::map<WindowEvent, std::function<void()>> handlers;
    std::map<int, std::unique_ptr<QTimer>> window_timers;
    bool created = false;
    bool shown_once = false;
    bool takes_named_skin_rules = true;
    int design_width = 0, design_height = 0; // outer size, frame included

    void fire(WindowEvent event) const {
        auto it = handlers.find(event);
        if (it != handlers.end() && it->second)
            it->second();
    }
};

// The window's own widget: reports moves, resizes and closing to the program.
class TopLevelWidget : public QWidget {
  public:
    TopLevelWidget(WindowImpl* impl, QWidget* owner, Qt::WindowFlags flags)
        : QWidget(owner, flags), impl_(impl) {}

  protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    WindowImpl* impl_;
};

} // namespace rt::detail
