// Font and colours of the multi-line edit box.
#include "runtime/controls/text_box.h"
#include "control_kind.h"

#include <QFont>
#include <QPalette>
#include <QPlainTextEdit>
#include <QVariant>

namespace rt {
namespace {

// The face name the program gave, kept beside the font that stands in for it.
constexpr const char* face_property = "lanmei_face";

struct FaceStandIn {
    const char* face_utf8;
    const char* installed_family;
};

// The classic Chinese faces map to the CJK faces of a Debian desktop (fonts-noto-cjk), so that
// a serif face still reads like a book.
constexpr FaceStandIn face_stand_ins[] = {
    {"宋体", "Noto Serif CJK SC"}, {"新宋体", "Noto Serif CJK SC"},  {"仿宋", "Noto Serif CJK SC"},
    {"黑体", "Noto Sans CJK SC"},  {"微软雅黑", "Noto Sans CJK SC"},
};

QStringList families_for(const QString& face) {
    QStringList families;
    for (const FaceStandIn& stand_in : face_stand_ins)
        if (face == QString::fromUtf8(stand_in.face_utf8))
            families << QString::fromUtf8(stand_in.installed_family);
    families << face;
    return families;
}

QPlainTextEdit* edit_of(const detail::ControlImpl* impl) {
    return detail::widget_as<QPlainTextEdit>(impl);
}

Colour colour_of(const QColor& colour) {
    return Colour{static_cast<std::uint8_t>(colour.red()),
                  static_cast<std::uint8_t>(colour.green()),
                  static_cast<std::uint8_t>(colour.blue())};
}

void set_palette_colour(QPlainTextEdit* edit, QPalette::ColorRole role, Colour colour) {
    QPalette palette = edit->palette();
    palette.setColor(role, detail::qt_colour(colour));
    edit->setPalette(palette);
}

} // namespace

void TextBox::set_font(const Font& font) {
    QPlainTextEdit* edit = edit_of(impl_);
    const QString face = detail::to_qstring(font.face);
    QFont qt_font;
    qt_font.setFamilies(families_for(face));
    qt_font.setPointSize(font.points > 0 ? font.points : 1);
    qt_font.setBold(font.bold);
    edit->setFont(qt_font);
    edit->setProperty(face_property, face);
}

Font TextBox::font() const {
    QPlainTextEdit* edit = edit_of(impl_);
    const QFont qt_font = edit->font();
    QVariant face = edit->property(face_property);
    return Font{detail::to_gbk(face.isValid() ? face.toString() : qt_font.family()),
                qt_font.pointSize(), qt_font.bold()};
}

Colour TextBox::text_colour() const {
    return colour_of(edit_of(impl_)->palette().color(QPalette::Text));
}
void TextBox::set_text_colour(Colour colour) {
    set_palette_colour(edit_of(impl_), QPalette::Text, colour);
}

Colour TextBox::background_colour() const {
    return colour_of(edit_of(impl_)->palette().color(QPalette::Base));
}
void TextBox::set_background_colour(Colour colour) {
    set_palette_colour(edit_of(impl_), QPalette::Base, colour);
}

} // namespace rt
