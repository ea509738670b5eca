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

// The reader's colours, kept beside the box until the reader picks again.
constexpr const char* text_colour_property = "lanmeiReaderText";
constexpr const char* background_colour_property = "lanmeiReaderBackground";

Colour reader_colour(const QPlainTextEdit* edit, const char* property, QPalette::ColorRole role) {
    const QVariant chosen = edit->property(property);
    return colour_of(chosen.isValid() ? chosen.value<QColor>() : edit->palette().color(role));
}

// The reader's colours go into the box's own style sheet: a widget's own sheet wins over every
// rule of the application's sheet (the skin's, the layouts' colours), where a palette loses to
// them. Setting the sheet repaints the box, text that stands in it included.
void set_reader_colour(QPlainTextEdit* edit, const char* property, Colour colour) {
    edit->setProperty(property, detail::qt_colour(colour));
    QString sheet;
    const QVariant text = edit->property(text_colour_property);
    if (text.isValid())
        sheet += QString(" color: %1;").arg(text.value<QColor>().name());
    const QVariant background = edit->property(background_colour_property);
    if (background.isValid())
        sheet += QString(" background-color: %1;").arg(background.value<QColor>().name());
    edit->setStyleSheet("QPlainTextEdit {" + sheet + " }");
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
    return reader_colour(edit_of(impl_), text_colour_property, QPalette::Text);
}
void TextBox::set_text_colour(Colour colour) {
    set_reader_colour(edit_of(impl_), text_colour_property, colour);
}

Colour TextBox::background_colour() const {
    return reader_colour(edit_of(impl_), background_colour_property, QPalette::Base);
}
void TextBox::set_background_colour(Colour colour) {
    set_reader_colour(edit_of(impl_), background_colour_property, colour);
}

} // namespace rt
