#pragma once
// A shape's effective dash array and what its dashing costs the scene's
// budget.

#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/svg/budget.h"

namespace kernel::svg {

// The dash scale `pathLength` asks for: the path's length over it when it is
// a positive, finite, normal number; else 1.
float dash_scale(std::optional<double> path_length_attribute, double path_length);

// The declared dash array scaled, an odd list repeated once to even length;
// empty (a solid stroke) when the declared sum is not positive, or when every
// scaled value and the path's length are 0.
std::vector<float> effective_dashes(const std::vector<float>& declared, float scale, double path_length);

// Charges a dash array: its values in element units, then, when the shape
// strokes with dashes, the dashes along `length` and the dash ends of every
// subpath. False when a limit is passed (the budget records which).
bool charge_dashes(SvgBudget& budget, const std::vector<float>& dashes, bool strokes, double length,
                   std::uint64_t subpaths);

}  // namespace kernel::svg
