// The Flash player: for now a black face with geometry and visibility only.
#include "control_kind.h"

#include <QFrame>

namespace rt::detail {
namespace {

QWidget* create_player_face(ControlImpl&, const ControlSpec&, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, Qt::black);
    frame->setPalette(palette);
    return frame;
}

constexpr ControlKindOps kinds[] = {
    {ControlKind::FlashPlayer, create_player_face},
};

} // namespace

std::span<const ControlKindOps> flash_player_kinds() {
    return kinds;
}

} // namespace rt::detail
