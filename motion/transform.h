#pragma once
// Two-dimensional transform lists as the motion engine animates them: the
// function values, their text, their matrices, and interpolation function by
// function or through a decomposed matrix.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace motion {

enum class TransformKind : std::uint8_t { Matrix, Translate, Scale, Rotate, SkewX, SkewY, Skew };

struct TransformFn {
  TransformKind kind = TransformKind::Translate;
  std::array<double, 6> v{};
  friend bool operator==(const TransformFn&, const TransformFn&) = default;
};

using TransformList = std::vector<TransformFn>;
inline constexpr std::size_t kMaxTransformFunctions = 32;

struct AffineMatrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  friend bool operator==(const AffineMatrix&, const AffineMatrix&) = default;
};

struct AffineParts {
  double tx = 0, ty = 0, sx = 1, sy = 1, skew = 0, angle = 0;
};

std::optional<TransformList> parse_transform_list(std::string_view text);
AffineMatrix transform_fn_matrix(const TransformFn& fn);
AffineMatrix transform_list_matrix(const TransformList& list);
bool transform_list_is_finite(const TransformList& list);
bool transform_lists_interpolable(const TransformList& from, const TransformList& to);
TransformList lerp_transform_lists(const TransformList& from, const TransformList& to, double t);
TransformFn lerp_transform_fn(const TransformFn& a, const TransformFn& b, double t);
std::optional<AffineParts> decompose_affine(const AffineMatrix& m);
AffineMatrix recompose_affine(const AffineParts& p);

}  // namespace motion
