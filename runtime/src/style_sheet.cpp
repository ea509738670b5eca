// The styling interface: a skin engine's rules become one style sheet on the application.
// Rules are checked one by one as they arrive, so that a damaged or hostile skin can neither
// break out of its declaration nor reach widgets the runtime did not mark.
#include "runtime/style.h"
#include "style_rules.h"

#include "qt_text.h"
#include "runtime/style_testing.h"
#include "window_impl.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QWidget>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace rt::detail {
namespace {

// Must be spelled as in the selectors of style_kinds; a differing name would leave every marked
// widget outside its kind's rules.
constexpr const char* kind_property = "lanmeiKind";

struct StyleKind {
    // The word a caller of lanmei_style_set_rule puts before the first colon.
    const char* name;
    // The selector the kind's rules get, before any state or part.
    const char* selector;
};

// The kinds an engine may style. Several kinds share a Qt class, so each widget carries its
// kind in a property of its own.
constexpr StyleKind style_kinds[] = {
    {"button", "QPushButton[lanmeiKind=\"button\"]"},
    {"super_button", "QToolButton[lanmeiKind=\"super_button\"]"},
    {"check_box", "QCheckBox[lanmeiKind=\"check_box\"]"},
    {"label", "QLabel[lanmeiKind=\"label\"]"},
    {"transparent_label", "QLabel[lanmeiKind=\"transparent_label\"]"},
    {"group_box", "QGroupBox[lanmeiKind=\"group_box\"]"},
    {"picture_box", "QFrame[lanmeiKind=\"picture_box\"]"},
    {"edit_box", "QLineEdit[lanmeiKind=\"edit_box\"]"},
    {"masked_edit_box", "QLineEdit[lanmeiKind=\"masked_edit_box\"]"},
    {"multi_line_edit_box", "QPlainTextEdit[lanmeiKind=\"multi_line_edit_box\"]"},
    {"up_down_edit_box", "QWidget[lanmeiKind=\"up_down_edit_box\"] QLineEdit"},
    {"combo_box", "QComboBox[lanmeiKind=\"combo_box\"]"},
    {"list", "QTreeWidget[lanmeiKind=\"list\"]"},
    {"list_header", "QTreeWidget[lanmeiKind=\"list\"] QHeaderView::section"},
    {"tab_control", "QTabWidget[lanmeiKind=\"tab_control\"]"},
    {"tab", "QTabWidget[lanmeiKind=\"tab_control\"] QTabBar::tab"},
    {"slider", "QSlider[lanmeiKind=\"slider\"]"},
    {"progress_bar", "QProgressBar[lanmeiKind=\"progress_bar\"]"},
    {"hyperlink", "QLabel[lanmeiKind=\"hyperlink\"]"},
    {"bar_chart", "QWidget[lanmeiKind=\"bar_chart\"]"},
    {"window", "QWidget[lanmeiKind=\"window\"]"},
    {"message_box", "QMessageBox"},
    {"message_box_button", "QMessageBox QPushButton"},
};

// The name each control kind carries; kinds without a styled face carry none.
const char* kind_name(ControlKind kind) {
    // Each name returned here has to equal a lanmeiKind value in style_kinds. The rows for a list
    // header, a tab or a message box are not returned: their selectors reach them through the
    // parent's kind or the Qt class.
    switch (kind) {
    case ControlKind::Button:
        return "button";
    case ControlKind::SuperButton:
        return "super_button";
    case ControlKind::CheckBox:
        return "check_box";
    case ControlKind::Label:
        return "label";
    case ControlKind::TransparentLabel:
        return "transparent_label";
    case ControlKind::GroupBox:
        return "group_box";
    case ControlKind::PictureBox:
        return "picture_box";
    case ControlKind::EditBox:
        return "edit_box";
    case ControlKind::MaskedEditBox:
        return "masked_edit_box";
    case ControlKind::MultiLineEditBox:
        return "multi_line_edit_box";
    case ControlKind::UpDownEditBox:
        return "up_down_edit_box";
    case ControlKind::ComboBox:
        return "combo_box";
    case ControlKind::ListView:
        return "list";
    case ControlKind::TabControl:
        return "tab_control";
    case ControlKind::Slider:
        return "slider";
    case ControlKind::ProgressBar:
        return "progress_bar";
    case ControlKind::Hyperlink:
        return "hyperlink";
    case ControlKind::BarChart:
        return "bar_chart";
    // A null name makes mark_for_styling leave the kind property off, so no kind selector matches
    // the widget.
    default:
        return nullptr;
    }
}

// The properties a rule may set; is_style_property scans the whole table, so its order carries no
// meaning.
constexpr std::string_view style_properties[] = {
    "alternate-background-color",
    "background",
    "background-color",
    "border",
    "border-bottom",
    "border-color",
    "border-left",
    "border-radius",
    "border-right",
    "border-style",
    "border-top",
    "border-top-left-radius",
    "border-top-right-radius",
    "border-width",
    "color",
    "font-size",
    "font-weight",
    "height",
    "margin",
    "margin-top",
    "min-height",
    "min-width",
    "outline",
    "padding",
    "padding-top",
    "selection-background-color",
    "selection-color",
    "subcontrol-position",
    "width",
};

// In bytes and inclusive: a value of 240 bytes passes, one of 241 is refused.
constexpr std::size_t longest_value = 240;

bool is_style_property(std::string_view property) {
    return std::find(std::begin(style_properties), std::end(style_properties), property) !=
           std::end(style_properties);
}

// Values are colours, lengths, keywords and gradients: nothing that could end the
// declaration, open a block or quote a text.
bool is_safe_value(std::string_view value) {
    // An empty value is refused as well, so a declaration in the sheet has some text after its
    // colon.
    if (value.empty() || value.size() > longest_value)
        return false;
    // An allow-list, so bytes outside ASCII fail too. "rgb(1, 2, 3)" passes, while "red; }" fails
    // at the semicolon.
    return std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view(" #(),.%-:_").find(c) != std::string_view::npos;
    });
}

// A state or part after the kind: ":hover", "::handle:horizontal", ":!enabled".
bool is_safe_part(std::string_view part) {
    // No part means the rule is for the widget itself, in every state.
    if (part.empty())
        return true;
    // Both callers cut their target at its first colon, so what they pass is either empty or
    // starts with one.
    if (part.front() != ':' || part.size() > 64)
        return false;
    // Without spaces, commas and brackets a part cannot begin a second selector or open a block.
    return std::all_of(part.begin(), part.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || c == ':' || c == '-' || c == '!';
    });
}

// One "property: value" pair, stored after both texts have passed their checks.
struct Declaration {
    std::string property, value;
};

// Rules in the order stated, gathered per selector.
struct RuleSet {
    // The map sorts its keys, so this list holds the order of first appearance, each selector
    // once. The order matters because of equally specific rules the later one wins.
    std::vector<std::string> selector_order;
    std::map<std::string, std::vector<Declaration>> declarations;

    void add(const std::string& selector, std::string_view property, std::string_view value) {
        // try_emplace keeps an existing list. Stating button, label, then button again gives two
        // blocks: button with both its declarations, then label.
        auto [at, inserted] = declarations.try_emplace(selector);
        if (inserted)
            selector_order.push_back(selector);
        // A property stated twice stays twice, and the later one takes effect when the block is
        // read.
        at->second.push_back({std::string(property), std::string(value)});
    }
    void append_to(QString& sheet) const {
        for (const std::string& selector : selector_order) {
            QString block = QString::fromUtf8(selector) + " {";
            // Both texts go into one arg() call, which fills the placeholders in a single pass. A
            // value may contain '%', and a chained second call could take "%2" inside it for a
            // placeholder.
            for (const Declaration& declaration : declarations.at(selector))
                block += QString(" %1: %2;")
                             .arg(QString::fromStdString(declaration.property),
                                  QString::fromStdString(declaration.value));
            sheet += block + " }\n";
        }
    }
};

struct LayoutColours {
    bool has_background = false, has_foreground = false;
    Colour background, foreground;
    bool operator==(const LayoutColours&) const = default;
};

// Holds two generations of rules. The setters fill kind_rules and control_rules, and
// lanmei_style_apply moves them into the applied pair, from which the sheet is built. A
// half-stated skin therefore never shows.
struct StyleState {
    RuleSet kind_rules, control_rules;
    bool applied = false;
    RuleSet applied_kind_rules, applied_control_rules;
    // Colours the layouts set themselves, by the control's name (UTF-8).
    std::map<std::string, LayoutColours> layout_colours;
};

// Created at the first call and shared by the marking functions and the C interface, so widgets
// may be marked before any skin is stated.
StyleState& style_state() {
    static StyleState state;
    return state;
}

QString colour_text(Colour colour) {
    return QString("rgb(%1, %2, %3)").arg(colour.red).arg(colour.green).arg(colour.blue);
}

// Matches by object name whatever the widget's class, since a QWidget selector covers derived
// classes. The name goes between quotes unescaped, which is why lanmei_style_set_control_rule
// refuses quotes and backslashes.
QString control_selector(const QString& name) {
    return QString("QWidget[objectName=\"%1\"]").arg(name);
}

// Builds the whole sheet anew from the applied rules and the layout colours; rules still being
// gathered are left out. Kind rules precede control rules, so that on equal specificity the rule
// for the named control wins.
QString build_style_sheet(const StyleState& state) {
    QString sheet;
    state.applied_kind_rules.append_to(sheet);
    state.applied_control_rules.append_to(sheet);
    // The layout's own colours come last and with the more specific selector: no rule of a
    // skin may repaint the list's background or a warning's red.
    for (const auto& [name, colours] : state.layout_colours) {
        // Asks for the marker property as well as the name, so a widget of the same name without
        // colours of its own is left alone. A red background alone gives "background-color:
        // rgb(255, 0, 0);" and no text colour.
        QString block =
            control_selector(QString::fromStdString(name)) + "[lanmeiLayoutColours=\"true\"] {";
        if (colours.has_background)
            block += " background-color: " + colour_text(colours.background) + ";";
        if (colours.has_foreground)
            block += " color: " + colour_text(colours.foreground) + ";";
        sheet += block + " }\n";
    }
    return sheet;
}

// Replaces the application's sheet as a whole, so rules of an earlier skin vanish with it. Without
// a QApplication it does nothing.
void put_style_sheet_on_application() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application)
        application->setStyleSheet(build_style_sheet(style_state()));
}

} // namespace

void note_layout_colours(const ControlSpec& spec) {
    if (!spec.has_background && !spec.has_foreground)
        return;
    StyleState& state = style_state();
    const LayoutColours colours{spec.has_background, spec.has_foreground, spec.background,
                                spec.foreground};
    const auto [at, added] = state.layout_colours.try_emplace(to_qstring(spec.name).toStdString());
    if (!added && at->second == colours)
        return;
    at->second = colours;
    // A control made after the skin still keeps its own colours.
    if (state.applied)
        put_style_sheet_on_application();
}

void mark_for_styling(QWidget* widget, const ControlSpec& spec, bool takes_named_skin_rules) {
    widget->setObjectName(to_qstring(spec.name));
    if (takes_named_skin_rules)
        widget->setProperty("lanmeiNamedRules", true);
    if (const char* kind = kind_name(spec.kind))
        widget->setProperty(kind_property, kind);
    if (!spec.has_background && !spec.has_foreground)
        return;
    widget->setProperty("lanmeiLayoutColours", true);
    note_layout_colours(spec);
}

void mark_window_for_styling(QWidget* widget) {
    widget->setProperty(kind_property, "window");
}

// Looks in the applied rules only, so a skin still being stated has no effect on the answer.
std::optional<Colour> skin_background_of(std::string_view control_name) {
    const StyleState& state = style_state();
    // Must be composed exactly as lanmei_style_set_control_rule composes its key. No part is
    // added, so a colour given only for ":hover" is not found.
    const std::string selector =
        (control_selector(to_qstring(control_name)) + "[lanmeiNamedRules=\"true\"]").toStdString();
    const auto found = state.applied_control_rules.declarations.find(selector);
    if (found == state.applied_control_rules.declarations.end())
        return std::nullopt;
    // The first colour the value names: "#e53935", or a gradient's first "stop:0 #...".
    static const QRegularExpression colour_pattern("#[0-9a-fA-F]{6}");
    // The first declaration with a usable colour answers: after "background: red", a
    // "background-color: #e53935" gives 229, 57, 53. A value without a six-digit hex colour is
    // passed over.
    for (const Declaration& declaration : found->second) {
        if (declaration.property != "background-color" && declaration.property != "background")
            continue;
        const QRegularExpressionMatch match =
            colour_pattern.match(QString::fromStdString(declaration.value));
        const QColor colour(match.hasMatch() ? match.captured() : QString());
        if (colour.isValid())
            return Colour{static_cast<std::uint8_t>(colour.red()),
                          static_cast<std::uint8_t>(colour.green()),
                          static_cast<std::uint8_t>(colour.blue())};
    }
    return std::nullopt;
}

} // namespace rt::detail

namespace rt::testing {

// Reads the sheet back from the application rather than from the stored rules, so it shows what
// was really set.
std::string applied_style_sheet() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    return application ? application->styleSheet().toStdString() : std::string();
}

ControlPicture control_picture(Control control) {
    // As the control shows on its window: grabbed through its parent, so that what the parent
    // lays over it when painting (an opacity effect, say) is in the picture too.
    control.impl()->ensure_made();
    QWidget* widget = control.impl()->widget;
    QWidget* parent = widget->parentWidget();
    const QImage image = (parent ? parent->grab(widget->geometry()) : widget->grab()).toImage();
    ControlPicture picture{image.width(), image.height(), {}};
    picture.pixels.reserve(static_cast<size_t>(image.width() * image.height()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            picture.pixels.push_back({static_cast<std::uint8_t>(colour.red()),
                                      static_cast<std::uint8_t>(colour.green()),
                                      static_cast<std::uint8_t>(colour.blue())});
        }
    return picture;
}

} // namespace rt::testing

using namespace rt::detail;

extern "C" {

// Drops the rules gathered so far; the applied skin stays on screen until lanmei_style_apply.
void lanmei_style_begin(void) {
    style_state().kind_rules = {};
    style_state().control_rules = {};
}

// Returns 1 when the rule was taken and 0 when refused, in which case nothing is stored. The null
// checks come first because the later checks build string views from the pointers.
int lanmei_style_set_rule(const char* kind_name, const char* property, const char* value) {
    if (!kind_name || !property || !value || !is_style_property(property) || !is_safe_value(value))
        return 0;
    const std::string_view target(kind_name);
    // "slider::handle:horizontal" splits into the kind "slider" and the part
    // "::handle:horizontal". Without a colon the kind is the whole text and the part is empty.
    const std::string_view kind = target.substr(0, target.find(':'));
    const std::string_view part = target.substr(kind.size());
    const auto* found = std::find_if(std::begin(style_kinds), std::end(style_kinds),
                                     [&](const StyleKind& k) { return k.name == kind; });
    if (found == std::end(style_kinds) || !is_safe_part(part))
        return 0;
    // The selector comes from the table; the caller's own text adds no more than the checked part.
    style_state().kind_rules.add(std::string(found->selector) + std::string(part), property, value);
    return 1;
}

int lanmei_style_set_control_rule(const char* control_name, const char* property,
                                  const char* value) {
    if (!control_name || !property || !value || !is_style_property(property) ||
        !is_safe_value(value))
        return 0;
    const std::string_view target(control_name);
    // Without a colon find gives npos, and substr would throw for a start beyond the end; the
    // minimum turns that into an empty part.
    const std::size_t part_at = std::min(target.find(':'), target.size());
    const QString name = to_qstring(target.substr(0, part_at));
    const std::string_view part = target.substr(part_at);
    // Checked after conversion, because a GBK trail byte can equal a backslash without being one.
    // A real quote or backslash would disturb the quoted name in the selector.
    if (name.isEmpty() || name.contains('"') || name.contains('\\') || !is_safe_part(part))
        return 0;
    style_state().control_rules.add(
        (control_selector(name) + "[lanmeiNamedRules=\"true\"]" + QString::fromUtf8(part))
            .toStdString(),
        property, value);
    return 1;
}

// Without a QApplication it returns 0 and keeps the gathered rules, so the call can be repeated
// later.
int lanmei_style_apply(void) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    StyleState& state = style_state();
    state.applied_kind_rules = std::move(state.kind_rules);
    state.applied_control_rules = std::move(state.control_rules);
    // A moved-from container has no promised content, so both sets are emptied explicitly. The
    // next skin starts clean even without lanmei_style_begin.
    state.kind_rules = {};
    state.control_rules = {};
    // From now on mark_for_styling rebuilds the sheet whenever a control brings its own colours.
    state.applied = true;
    put_style_sheet_on_application();
    return 1;
}

} // extern "C"
