#pragma once
// Small kernel services beside the SVG scene: a length resolved to a
// non-negative px value, a node's record by its external id, and the value
// text of a node.

#include <cstdint>
#include <optional>
#include <string>

#include "kernel/arena/arena.h"
#include "kernel/arena/length_context.h"

namespace kernel::svg {

// A length style value in px against the reference length. Plain values
// (auto, px, percentages, relative units, sizing keywords) resolve only to a
// result that is not negative; values that combine parts (a percentage plus
// px, safe-area and segment offsets, calculations) are raised to 0. A value
// waiting for var() or env() is substituted first; a failed substitution,
// like any value that does not resolve, gives none.
std::optional<float> resolve_nonnegative_length(const arena::LengthContext& context, const style::StyleLength& length,
                                                float reference);

// The record of the live node with this external id; none for an id the
// arena does not know.
std::optional<arena::NodeRow> node_record_by_id(const arena::Arena& arena, std::uint32_t external_id);

// A text input's control value; any other node's `value` attribute as
// text; empty when there is none.
std::string node_value_text(const arena::Arena& arena, arena::NodeKind kind, std::uint32_t slot);

}  // namespace kernel::svg
