// How each kind of control is made, read and written. Every family of kinds registers its
// rows in one file of its own; control_kind_registry.cpp lists the families.
#pragma once

#include "../qt_text.h"
#include "../window_impl.h"

#include <QColor>
#include <span>
#include <string>
#include <string_view>

class QWidget;

namespace rt::detail {

constexpr unsigned event_bit(ControlEvent event) {
    return 1u << static_cast<unsigned>(event);
}

struct ControlKindOps {
    ControlKind kind;
    // Makes the widget under `parent` (null for kinds without a face) and connects the
    // widget's signals to the events the kind raises. Kind state goes into control.state.
    QWidget* (*create)(ControlImpl& control, const ControlSpec& spec, QWidget* parent);
    // Caption or contents; null where the kind has no text (reads empty, writes nothing).
    std::string (*text)(const ControlImpl& control) = nullptr;
    void (*set_text)(ControlImpl& control, std::string_view gbk) = nullptr;
    // event_bit()s of the events the kind raises; binding any other is a programming error.
    unsigned events = 0;
    // Pixels the widget has beyond its stated width (an up-down box's arrows).
    int extra_width = 0;
};

// The registered rows of a kind; aborts for a kind no family registered.
const ControlKindOps& control_kind_ops(ControlKind kind);

// The families, one file each.
std::span<const ControlKindOps> button_kinds();
std::span<const ControlKindOps> label_kinds();
std::span<const ControlKindOps> edit_box_kinds();
std::span<const ControlKindOps> list_kinds();
std::span<const ControlKindOps> tab_kinds();
std::span<const ControlKindOps> range_kinds();
std::span<const ControlKindOps> picker_kinds();
std::span<const ControlKindOps> html_view_kinds();
std::span<const ControlKindOps> media_player_kinds();
std::span<const ControlKindOps> flash_player_kinds();
std::span<const ControlKindOps> timer_kinds();
std::span<const ControlKindOps> component_kinds();
std::span<const ControlKindOps> master_volume_kinds();
std::span<const ControlKindOps> bar_chart_kinds();

// Helpers the families share.
inline QColor qt_colour(Colour colour) {
    return QColor(colour.red, colour.green, colour.blue);
}
// Windows captions separate lines with CR LF; Qt wants LF.
inline QString caption_text(std::string_view gbk) {
    QString text = to_qstring(gbk);
    text.replace("\r\n", "\n");
    return text;
}
inline std::string gbk_caption(QString text) {
    return to_gbk(text.replace("\n", "\r\n"));
}

// The black stage the players show their picture on, with a layout that fills it.
QWidget* make_player_face(QWidget* parent);

template <typename T> T* widget_as(const ControlImpl* impl) {
    impl->ensure_made();
    return static_cast<T*>(impl->widget);
}

} // namespace rt::detail
