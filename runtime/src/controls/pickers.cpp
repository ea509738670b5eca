// Colour pickers (a swatch that opens the colour dialog) and hyperlinks (open their address in
// the system browser).
#include "runtime/controls/pickers.h"
#include "colour_swatch.h"
#include "control_kind.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

namespace rt {
namespace detail {

// Starts from a default Colour, so the stored value and the painted background agree before the
// first pick. The dialog opens on the current colour and belongs to the swatch's top-level window.
ColourSwatch::ColourSwatch(QWidget* parent) : QPushButton(parent) {
    set_colour(Colour{});
    connect(this, &QPushButton::clicked, this, [this] {
        QColor chosen =
            QColorDialog::getColor(QColor(colour_.red, colour_.green, colour_.blue), window());
        // Cancelling the dialog gives an invalid colour; the old one then stays and no change is
        // reported.
        if (!chosen.isValid())
            return;
        set_colour(Colour{static_cast<std::uint8_t>(chosen.red()),
                          static_cast<std::uint8_t>(chosen.green()),
                          static_cast<std::uint8_t>(chosen.blue())});
        // Only a pick in the dialog reports a change. set_colour stays silent, so a colour set by
        // the program raises no ColourChanged.
        if (on_changed)
            on_changed();
    });
}

void ColourSwatch::set_colour(Colour colour) {
    colour_ = colour;
    setStyleSheet(QString("background-color: rgb(%1,%2,%3); border: 1px solid gray;")
                      .arg(colour.red)
                      .arg(colour.green)
                      .arg(colour.blue));
}
namespace {

// A hyperlink keeps its caption apart from the markup that shows it.
struct LinkState : KindState {
    std::string caption;
    std::string address;
};

// The caption is escaped because the label reads its text as markup: a caption of a<b would
// otherwise lose its tail. The href is a mere placeholder that makes the text clickable.
QString link_markup(std::string_view caption) {
    return QString("<a href=\"#\">%1</a>").arg(to_qstring(caption).toHtmlEscaped());
}

QWidget* create_colour_picker(ControlImpl& control, const ControlSpec& spec, QWidget* parent) {
    auto* swatch = new ColourSwatch(parent);
    swatch->set_colour(spec.background);
    swatch->on_changed = [&control] { control.fire(ControlEvent::ColourChanged); };
    return swatch;
}

// The click handler looks up the address in the control's state at the time of the click, not in
// the markup. It holds the control by reference, so the control has to outlive the label's last
// click.
QWidget* create_hyperlink(ControlImpl& control, const ControlSpec& spec, QWidget* parent) {
    auto state = std::make_unique<LinkState>();
    state->caption = spec.text;
    state->address = spec.address;
    control.state = std::move(state);
    auto* label = new QLabel(link_markup(spec.text), parent);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    QObject::connect(label, &QLabel::linkActivated, label, [&control] {
        QDesktopServices::openUrl(QUrl(to_qstring(control.state_as<LinkState>().address)));
    });
    return label;
}

// Read from the state, since the label's own text is the escaped markup.
std::string link_caption(const ControlImpl& control) {
    return control.state_as<LinkState>().caption;
}
// State and label change together; updating one alone would make the caption read back differ from
// the one shown.
void set_link_caption(ControlImpl& control, std::string_view gbk) {
    control.state_as<LinkState>().caption = std::string(gbk);
    widget_as<QLabel>(&control)->setText(link_markup(gbk));
}

constexpr ControlKindOps kinds[] = {
    {ControlKind::ColourPicker, create_colour_picker, nullptr, nullptr,
     event_bit(ControlEvent::ColourChanged)},
    {ControlKind::Hyperlink, create_hyperlink, link_caption, set_link_caption},
};

} // namespace

std::span<const ControlKindOps> picker_kinds() {
    return kinds;
}

} // namespace detail

Colour ColourPicker::colour() const {
    return detail::widget_as<detail::ColourSwatch>(impl_)->colour();
}
void ColourPicker::set_colour(Colour colour) {
    detail::widget_as<detail::ColourSwatch>(impl_)->set_colour(colour);
}

std::string Hyperlink::address() const {
    return impl_->state_as<detail::LinkState>().address;
}

} // namespace rt
