#pragma once
// Small shared rules of styles and geometry: the order of terms in a calc()
// sum, position-try tactic lists, the `order` comparison of children, a
// position pair resolved against a rectangle, and 2D transform matrices.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/style/calc.h"
#include "kernel/style/computed.h"

namespace kernel::arena {

// Number, then percentage, then dimensions by unit name, then other terms
// in their order; a less-than for a stable sort.
bool calc_term_precedes(const style::CalcNode& a, const style::CalcNode& b);

enum class TryTactic : std::uint8_t { FlipBlock, FlipInline, FlipStart };
using TryTactics = std::vector<std::vector<TryTactic>>;
std::optional<TryTactics> parse_try_tactics(std::string_view text);
std::string write_try_tactics(const TryTactics& list);

bool order_precedes(const Arena& arena, std::uint32_t a, std::uint32_t b);

struct ResolvedPosition {
  double x = 0, y = 0;  // the rectangle origin plus the resolved offsets
  double offset_y = 0;
};
ResolvedPosition resolve_position_pair(const style::StyleLength& lx, const style::StyleLength& ly,
                                       const Rect& rect);

struct Matrix2D {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Matrix2D then(const Matrix2D& next) const;  // this, followed by next
  Matrix2D operator*(const Matrix2D& m) const;  // this applied after m
  double determinant() const { return a * d - b * c; }
  bool finite() const;
  friend bool operator==(const Matrix2D&, const Matrix2D&) = default;
};
// (cos, sin) of an angle in degrees, exact at the quarter turns.
std::pair<double, double> degree_cos_sin(double degrees);
Matrix2D transform_function_matrix(const style::TransformItem& item);
bool transform_list_degenerate(const std::vector<style::TransformItem>& list);

}  // namespace kernel::arena
