#include "runtime/window.h"

#include "qt_text.h"
#include "window_impl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

namespace rt {
namespace detail {

void TopLevelWidget::closeEvent(QCloseEvent* event) {
    impl_->fire(WindowEvent::Destroying);
    QWidget::closeEvent(event);
}

void TopLevelWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    impl_->fire(WindowEvent::Moved);
}

void TopLevelWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    impl_->fire(WindowEvent::Resized);
}

namespace {

// Turns a left-button press on a plain widget into the control's LeftButtonPressed event.
class LeftButtonFilter : public QObject {
  public:
    LeftButtonFilter(ControlImpl* control, QObject* parent) : QObject(parent), control_(control) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            control_->fire(ControlEvent::LeftButtonPressed);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    ControlImpl* control_;
};

QColor qt_colour(Colour colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

// Windows captions separate lines with CR LF; Qt wants LF.
QString caption_text(std::string_view gbk) {
    QString text = to_qstring(gbk);
    text.replace("\r\n", "\n");
    return text;
}

QWidget* make_widget(ControlImpl& control, const ControlSpec& spec, QWidget* parent) {
    switch (spec.kind) {
    case ControlKind::Button: {
        auto* button = new QPushButton(caption_text(spec.text), parent);
        QObject::connect(button, &QPushButton::clicked, button,
                         [&control] { control.fire(ControlEvent::Click); });
        return button;
    }
    case ControlKind::SuperButton: {
        auto* button = new QToolButton(parent);
        button->setText(caption_text(spec.text));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        if (!spec.sound.empty())
            control.sound = std::make_unique<WavePlayer>(spec.sound);
        QObject::connect(button, &QToolButton::pressed, button, [&control] {
            if (control.sound)
                control.sound->play();
        });
        QObject::connect(button, &QToolButton::clicked, button,
                         [&control] { control.fire(ControlEvent::Click); });
        return button;
    }
    case ControlKind::Label:
    case ControlKind::TransparentLabel: {
        auto* label = new QLabel(caption_text(spec.text), parent);
        label->setAutoFillBackground(spec.kind == ControlKind::Label && spec.has_background);
        label->installEventFilter(new LeftButtonFilter(&control, label));
        return label;
    }
    case ControlKind::GroupBox: {
        auto* group = new QGroupBox(to_qstring(spec.text), parent);
        group->setAutoFillBackground(true);
        return group;
    }
    case ControlKind::PictureBox: {
        auto* frame = new QFrame(parent);
        frame->installEventFilter(new LeftButtonFilter(&control, frame));
        return frame;
    }
    case ControlKind::EditBox:
    case ControlKind::MaskedEditBox: {
        auto* edit = new QLineEdit(to_qstring(spec.text), parent);
        if (spec.kind == ControlKind::MaskedEditBox)
            edit->setEchoMode(QLineEdit::Password);
        return edit;
    }
    case ControlKind::MultiLineEditBox: {
        auto* edit = new QPlainTextEdit(caption_text(spec.text), parent);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return edit;
    }
    case ControlKind::UpDownEditBox: {
        auto* box = new UpDownBox(spec.range_min, spec.range_max, parent);
        box->line_edit()->setText(to_qstring(spec.text));
        return box;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(caption_text(spec.text), parent);
        box->setChecked(spec.checked);
        QObject::connect(box, &QCheckBox::clicked, box,
                         [&control] { control.fire(ControlEvent::Click); });
        return box;
    }
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(parent);
        for (const std::string& item : spec.items)
            combo->addItem(to_qstring(item));
        combo->setCurrentIndex(-1);
        QObject::connect(combo, &QComboBox::activated, combo,
                         [&control](int) { control.fire(ControlEvent::SelectionChanged); });
        return combo;
    }
    case ControlKind::ListView: {
        auto* tree = new QTreeWidget(parent);
        tree->setRootIsDecorated(false);
        tree->setUniformRowHeights(true);
        tree->setColumnCount(static_cast<int>(spec.columns.size()));
        QStringList titles;
        for (const ListColumn& column : spec.columns)
            titles << to_qstring(column.title);
        tree->setHeaderLabels(titles);
        tree->header()->setMinimumSectionSize(0);
        tree->header()->setStretchLastSection(false);
        for (size_t i = 0; i < spec.columns.size(); ++i)
            tree->setColumnWidth(static_cast<int>(i), spec.columns[i].width);
        if (spec.has_background) {
            QPalette palette = tree->palette();
            palette.setColor(QPalette::Base, qt_colour(spec.background));
            tree->setPalette(palette);
        }
        QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree,
                         [&control] { control.fire(ControlEvent::DoubleClick); });
        QObject::connect(tree, &QTreeWidget::currentItemChanged, tree,
                         [&control] { control.fire(ControlEvent::CurrentRowChanged); });
        return tree;
    }
    case ControlKind::TabControl: {
        auto* tabs = new QTabWidget(parent);
        for (const std::string& title : spec.items)
            tabs->addTab(new QWidget(tabs), to_qstring(title));
        QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [&control, tabs](int) {
            for (auto& [name, other] : control.window->controls)
                if (other->tab_control == tabs)
                    other->apply_visibility();
        });
        return tabs;
    }
    case ControlKind::HtmlView:
        return new HtmlViewHost(parent);
    case ControlKind::Slider: {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setRange(spec.range_min, spec.range_max);
        slider->setPageStep(spec.page_step);
        slider->setSingleStep(spec.line_step);
        slider->setValue(spec.position);
        QObject::connect(slider, &QSlider::valueChanged, slider,
                         [&control](int) { control.fire(ControlEvent::PositionChanged); });
        return slider;
    }
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(parent);
        bar->setRange(spec.range_min, spec.range_max);
        bar->setValue(spec.position);
        bar->setTextVisible(false);
        return bar;
    }
    case ControlKind::ColourPicker: {
        auto* swatch = new ColourSwatch(parent);
        swatch->set_colour(spec.background);
        swatch->on_changed = [&control] { control.fire(ControlEvent::ColourChanged); };
        return swatch;
    }
    case ControlKind::Hyperlink: {
        control.caption = spec.text;
        control.address = spec.address;
        auto* label = new QLabel(parent);
        label->setText(QString("<a href=\"#\">%1</a>").arg(to_qstring(spec.text).toHtmlEscaped()));
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        QObject::connect(label, &QLabel::linkActivated, label, [&control] {
            QDesktopServices::openUrl(QUrl(to_qstring(control.address)));
        });
        return label;
    }
    case ControlKind::MediaPlayer:
    case ControlKind::FlashPlayer: {
        auto* frame = new QFrame(parent);
        frame->setAutoFillBackground(true);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::Window, Qt::black);
        frame->setPalette(palette);
        return frame;
    }
    case ControlKind::Timer:
    case ControlKind::Invisible:
        return nullptr;
    }
    return nullptr;
}

void apply_common(ControlImpl& control, QWidget* widget, const ControlSpec& spec) {
    int extra_width = spec.kind == ControlKind::UpDownEditBox ? UpDownBox::arrows_width : 0;
    widget->setGeometry(spec.left, spec.top, spec.width + extra_width, spec.height);
    if (spec.has_foreground) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, qt_colour(spec.foreground));
        palette.setColor(QPalette::Text, qt_colour(spec.foreground));
        widget->setPalette(palette);
    }
    if (!spec.font_face.empty() || spec.font_points > 0) {
        QFont font = widget->font();
        if (!spec.font_face.empty())
            font.setFamilies({to_qstring(spec.font_face), "Noto Sans CJK SC"});
        if (spec.font_points > 0)
            font.setPointSize(spec.font_points);
        widget->setFont(font);
    }
    control.apply_visibility();
}

[[noreturn]] void layout_error(const std::string& window, const std::string& control,
                               const char* what) {
    std::fprintf(stderr, "runtime: window %s, control %s: %s\n", gbk_to_utf8(window).c_str(),
                 gbk_to_utf8(control).c_str(), what);
    std::abort();
}

} // namespace
} // namespace detail

using detail::ControlImpl;
using detail::to_qstring;

Window::Window(const WindowSpec& spec, Window* owner)
    : impl_(std::make_unique<detail::WindowImpl>()) {
    impl_->name = spec.name;
    impl_->design_width = spec.width;
    impl_->design_height = spec.height;
    Qt::WindowFlags flags = owner ? Qt::Tool : Qt::Window;
    if (!spec.has_border)
        flags |= Qt::FramelessWindowHint;
    QWidget* owner_widget = owner ? owner->impl()->widget : nullptr;
    impl_->widget = new detail::TopLevelWidget(impl_.get(), owner_widget, flags);
    QWidget* top = impl_->widget;
    top->setWindowTitle(to_qstring(spec.caption));
    top->resize(spec.width, spec.height);
    if (spec.left >= 0 && spec.top >= 0)
        top->move(spec.left, spec.top);
    if (spec.icon_size > 0 &&
        spec.icon_rgba.size() == static_cast<size_t>(spec.icon_size * spec.icon_size * 4)) {
        QImage image(spec.icon_rgba.data(), spec.icon_size, spec.icon_size, spec.icon_size * 4,
                     QImage::Format_RGBA8888);
        top->setWindowIcon(QIcon(QPixmap::fromImage(image.copy())));
    }

    for (const ControlSpec& control_spec : spec.controls) {
        auto control = std::make_unique<ControlImpl>();
        control->name = control_spec.name;
        control->kind = control_spec.kind;
        control->window = impl_.get();
        control->range_min = control_spec.range_min;
        control->range_max = control_spec.range_max;
        control->page_step = control_spec.page_step;
        control->line_step = control_spec.line_step;
        control->hidden_flag = !control_spec.visible;

        QWidget* parent = top;
        if (!control_spec.parent.empty()) {
            auto found = impl_->controls.find(control_spec.parent);
            if (found == impl_->controls.end() || !found->second->widget)
                detail::layout_error(spec.name, control_spec.name,
                                     "parent is not defined before it");
            parent = found->second->widget;
            if (auto* tabs = qobject_cast<QTabWidget*>(parent)) {
                if (control_spec.page < 0 || control_spec.page >= tabs->count())
                    detail::layout_error(spec.name, control_spec.name, "no such tab page");
                control->tab_control = tabs;
                control->tab_page = control_spec.page;
            }
        }
        if (control_spec.kind == ControlKind::Timer) {
            control->timer = new QTimer(top);
            ControlImpl* raw = control.get();
            QObject::connect(control->timer, &QTimer::timeout, top,
                             [raw] { raw->fire(ControlEvent::Tick); });
            Timer(raw).set_interval_ms(control_spec.interval_ms);
        } else if (QWidget* widget = detail::make_widget(*control, control_spec, parent)) {
            control->widget = widget;
            detail::apply_common(*control, widget, control_spec);
        }
        if (impl_->controls.count(control_spec.name))
            detail::layout_error(spec.name, control_spec.name, "name used twice");
        impl_->controls.emplace(control_spec.name, std::move(control));
    }
}

Window::~Window() {
    // Children and timers go with the top-level widget.
    impl_->window_timers.clear();
    impl_->handlers.clear();
    for (auto& [name, control] : impl_->controls)
        control->handlers.clear();
    delete impl_->widget;
}

const std::string& Window::name() const {
    return impl_->name;
}

Control Window::control(std::string_view name) const {
    auto found = impl_->controls.find(name);
    if (found == impl_->controls.end())
        detail::layout_error(impl_->name, std::string(name), "no such control");
    return Control(found->second.get());
}

detail::ControlImpl* Window::checked_impl(std::string_view name, const ControlKind* kinds_begin,
                                          const ControlKind* kinds_end) const {
    auto found = impl_->controls.find(name);
    if (found == impl_->controls.end())
        detail::layout_error(impl_->name, std::string(name), "no such control");
    if (std::find(kinds_begin, kinds_end, found->second->kind) == kinds_end)
        detail::layout_error(impl_->name, std::string(name), "control is of another kind");
    return found->second.get();
}

void Window::bind(std::string_view control_name, ControlEvent event,
                  std::function<void()> handler) {
    control(control_name); // aborts on an unknown name
    impl_->controls.find(control_name)->second->handlers[event] = std::move(handler);
}

void Window::bind(WindowEvent event, std::function<void()> handler) {
    impl_->handlers[event] = std::move(handler);
}

void Window::load() {
    if (!impl_->created) {
        impl_->created = true;
        impl_->fire(WindowEvent::Created);
    }
    show();
}

void Window::show() {
    impl_->widget->show();
    // The design size includes the frame, which is known only once the window is shown.
    if (!impl_->shown_once) {
        impl_->shown_once = true;
        resize_outer(impl_->design_width, impl_->design_height);
    }
}
void Window::hide() {
    impl_->widget->hide();
}
bool Window::visible() const {
    return impl_->widget->isVisible();
}
void Window::close() {
    impl_->widget->close();
}

std::string Window::caption() const {
    return detail::to_gbk(impl_->widget->windowTitle());
}
void Window::set_caption(std::string_view gbk) {
    impl_->widget->setWindowTitle(to_qstring(gbk));
}

int Window::left() const {
    return impl_->widget->frameGeometry().left();
}
int Window::top() const {
    return impl_->widget->frameGeometry().top();
}
int Window::width() const {
    return impl_->widget->frameGeometry().width();
}
int Window::height() const {
    return impl_->widget->frameGeometry().height();
}

void Window::move_to(int left, int top) {
    impl_->widget->move(left, top);
}

void Window::resize_outer(int width, int height) {
    QWidget* widget = impl_->widget;
    int frame_width = widget->frameGeometry().width() - widget->width();
    int frame_height = widget->frameGeometry().height() - widget->height();
    widget->resize(width - frame_width, height - frame_height);
}

int Window::set_window_timer(int timer_id, int interval_ms, std::function<void()> callback) {
    if (timer_id <= 0 || interval_ms <= 0)
        return 0;
    auto timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(callback));
    timer->start(interval_ms);
    impl_->window_timers[timer_id] = std::move(timer);
    return timer_id;
}

void Window::kill_window_timer(int timer_id) {
    impl_->window_timers.erase(timer_id);
}

int Window::window_timer_interval(int timer_id) const {
    auto found = impl_->window_timers.find(timer_id);
    return found == impl_->window_timers.end() ? 0 : found->second->interval();
}

bool Window::save_screenshot(const std::string& native_png_path) const {
    return impl_->widget->grab().save(QString::fromStdString(native_png_path), "PNG");
}

} // namespace rt
