#pragma once
// A node's computed style as the layout engine reads it: lengths to
// CompactLength words (with calculation handles for what only layout can
// resolve), keywords to engine codes, the cell and device-pixel snapping of
// the length context, and computed lengths to pixels outside the engine.

#include <array>
#include <functional>
#include <string_view>

#include "kernel/arena/calc_handles.h"
#include "kernel/arena/layout_style.h"
#include "kernel/arena/length_context.h"
#include "kernel/arena/node.h"
#include "kernel/style/computed.h"

namespace kernel::arena {

// A computed length in px for a percentage basis; whatever cannot be
// resolved is 0, NaN is 0, and results are limited to +-2^25 (a plain px
// value excepted).
float resolve_calc_px(const style::StyleLength& value, const LengthContext& context, float basis);
// Whether the expression cannot be resolved without a percentage basis.
bool expression_needs_basis(const LengthContext& context, const style::CalcHandle& expression);
// The name of each var() reference in the text, in text order, fallbacks
// and nested blocks included.
void visit_var_references(std::string_view text,
                          const std::function<void(std::string_view name)>& visit);

// True when the length names a viewport segment the context does not have.
bool value_outside_context(const style::StyleLength& value, const LengthContext& context);

// The record itself when every length resolves in the context; else a copy
// with those lengths set back to their defaults.
std::shared_ptr<const style::StyleRecord> style_within_context(
    const std::shared_ptr<const style::StyleRecord>& record, const LengthContext& context);

// Top, right, bottom, left.
std::array<float, 4> used_border_widths(const style::StyleRecord& record);
std::array<float, 4> snap_border_widths(const style::StyleRecord& record,
                                        const LengthContext& context);
style::StyleLength snap_length_to_cell(const style::StyleLength& value,
                                       const LengthContext& context, float step);

enum class SideBox : std::uint8_t { Padding = 0, Margin = 1, Inset = 2 };
bool mirrors_sides_in_rtl(const style::StyleRecord& record, SideBox box);

LayoutStyle build_layout_style(const std::shared_ptr<const style::StyleRecord>& record,
                               NodeKind kind, const LengthContext& context);

}  // namespace kernel::arena
