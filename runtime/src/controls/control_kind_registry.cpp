// The table of control-kind families. A new family is one file and one row here.
#include "control_kind.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace rt::detail {
namespace {

using Family = std::span<const ControlKindOps> (*)();

// The order here does not affect lookup, since rows are indexed by their kind. If two rows name
// the same kind, the later one replaces the earlier.
constexpr Family families[] = {
    button_kinds, label_kinds,     edit_box_kinds,      list_kinds,         tab_kinds,
    range_kinds,  picker_kinds,    html_view_kinds,     media_player_kinds, flash_player_kinds,
    timer_kinds,  component_kinds, master_volume_kinds, bar_chart_kinds,
};

// Takes Invisible as the highest kind. A row with a higher value would make `index.at` throw while
// the table is built.
constexpr size_t kind_count = static_cast<size_t>(ControlKind::Invisible) + 1;

// Keeps addresses of the rows, not copies, so the family arrays must last as long as the program.
// Kinds without a row stay null.
std::array<const ControlKindOps*, kind_count> build_index() {
    std::array<const ControlKindOps*, kind_count> index{};
    for (Family family : families)
        for (const ControlKindOps& ops : family())
            index.at(static_cast<size_t>(ops.kind)) = &ops;
    return index;
}

} // namespace

const ControlKindOps& control_kind_ops(ControlKind kind) {
    // Built on the first call; later calls are a plain array lookup.
    static const auto index = build_index();
    const auto slot = static_cast<size_t>(kind);
    // The range test comes first, so that a value outside the enumeration never indexes the array.
    if (slot >= index.size() || !index[slot]) {
        std::fprintf(stderr, "runtime: control kind %zu has no registered family\n", slot);
        std::abort();
    }
    return *index[slot];
}

} // namespace rt::detail
