#pragma once
// Translation offsets: one or two lengths (x, y) and for translate an
// optional z, each px, rem, a viewport unit, a percentage of the box or a
// calc() of them; and their resolution against a layout context.

#include <expected>
#include <optional>
#include <string_view>

#include "kernel/style/calc.h"
#include "kernel/style/value.h"

namespace kernel::style {

std::optional<TranslateLength> parse_translate_length(std::string_view text);

struct PxRemPercent {
  double px = 0, rem = 0;
  float percent = 0;
};
std::optional<PxRemPercent> sum_px_rem_percent(const CalcNode& node);
std::optional<TranslateLength> px_rem_length(double px, double rem);
struct ViewportTerm {
  double amount = 0;
  CalcUnit unit = CalcUnit::Vw;
  float percent = 0;
};
std::optional<ViewportTerm> single_viewport_term(const CalcNode& node);

struct TranslateOffset {
  TranslateLength x, y, z;
};
// The refusal of a z part that is no length.
inline constexpr std::string_view kZLengthExpectation =
    "a z length in px or rem, or a calc() of them, after x and y";

// press: the 2D form of the press offsets. Refusals carry the expectation.
std::expected<TranslateOffset, std::string_view> parse_translate_offset(std::string_view text,
                                                                        bool press);

struct LayoutContext {
  float viewport_width = 0, viewport_height = 0;
  bool has_container = false;
  float container_width = 0, container_height = 0;
  float root_font_size = 16;
};
float resolve_translate_length(const TranslateLength& c, const LayoutContext& context);

}  // namespace kernel::style
