// Components without a face (volume access, zip): a name in the layout and nothing on screen.
#include "control_kind.h"

namespace rt::detail {
namespace {

QWidget* create_component(ControlImpl&, const ControlSpec&, QWidget*) {
    return nullptr;
}

constexpr ControlKindOps kinds[] = {
    {ControlKind::Invisible, create_component},
};

} // namespace

std::span<const ControlKindOps> component_kinds() {
    return kinds;
}

} // namespace rt::detail
