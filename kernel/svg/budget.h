#pragma once
// How large one SVG scene may grow: elements (in units of which one element
// costs 8), stroked dashes, offscreen surface bytes and filter pixel steps,
// each estimated at a device scale of 3. The first limit passed is kept and
// every later charge of the same build is refused, so the scene is given up
// and nothing of it is drawn.

#include <cstdint>
#include <optional>
#include <string>

#include "kernel/chrome/path_geometry.h"

namespace kernel::svg {

using kernel::chrome::Transform2D;

enum class SvgBudgetError : std::uint8_t {
  TooManyElements = 0,
  TooManyDashes = 1,
  SurfacesTooLarge = 2,
  TooManyPixelSteps = 3,
};

inline constexpr std::uint64_t kMaxElementUnits = 1000000;
inline constexpr std::uint64_t kElementUnits = 8;  // what one element costs
inline constexpr double kMaxDashes = 100000;
inline constexpr double kMaxSurfaceBytes = 2684354560.0;  // 2.5 GiB
inline constexpr double kMaxPixelSteps = 1000000000.0;
inline constexpr double kBudgetDeviceScale = 3;

struct SvgBudget {
  std::uint64_t element_units = 0;
  double dashes = 0;
  double surface_bytes = 0;
  double pixel_steps = 0;
  std::optional<SvgBudgetError> error;

  // Each charge adds, then compares; false once any limit has been passed
  // (by this charge or an earlier one).
  bool charge_units(std::uint64_t units);
  bool charge_dashes(double dashes);
  bool charge_pixel_steps(double steps);
};

// The error's display text.
std::string describe_budget_error(SvgBudgetError error);

// Charges an offscreen surface of width × height user units drawn under the
// transform, at the budget's device scale, with `bytes_per_pixel` per pixel.
bool charge_offscreen_surface(SvgBudget& budget, const Transform2D& transform, float width, float height,
                              std::uint32_t bytes_per_pixel);

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};
// The whole-unit rectangle a gradient-painted shape needs as a surface: the
// box (a zero rectangle at the origin when absent) grown by the outset when
// it applies, and by one unit on every side.
Rect paint_bounds(const std::optional<Rect>& box, float outset, bool apply_outset);

// The inverse, or none when the determinant is not finite or below 1e-12 in
// magnitude, or an entry of the result is not finite.
std::optional<Transform2D> invert_affine(const Transform2D& m);

}  // namespace kernel::svg
