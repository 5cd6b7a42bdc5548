#include "kernel/svg/budget.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace kernel::svg {

bool SvgBudget::charge_units(std::uint64_t units) {
  if (error) return false;
  element_units = units > UINT64_MAX - element_units ? UINT64_MAX : element_units + units;
  if (element_units > kMaxElementUnits) {
    error = SvgBudgetError::TooManyElements;
    return false;
  }
  return true;
}

bool SvgBudget::charge_dashes(double n) {
  if (error) return false;
  dashes += n;
  if (!(dashes <= kMaxDashes)) {
    error = SvgBudgetError::TooManyDashes;
    return false;
  }
  return true;
}

bool SvgBudget::charge_pixel_steps(double steps) {
  if (error) return false;
  pixel_steps += steps;
  if (!(pixel_steps <= kMaxPixelSteps)) {
    error = SvgBudgetError::TooManyPixelSteps;
    return false;
  }
  return true;
}

std::string describe_budget_error(SvgBudgetError e) {
  switch (e) {
    case SvgBudgetError::TooManyElements:
      return fmt::format(
          "the SVG expands past {} elements, fewer with long paths or text (its `use`, marker, mask and pattern copies "
          "counted)",
          kMaxElementUnits / kElementUnits);
    case SvgBudgetError::TooManyDashes:
      return fmt::format("the SVG strokes more than {} dashes", 100000);
    case SvgBudgetError::SurfacesTooLarge:
      return fmt::format(
          "the SVG's filters, masks and patterns need more than 2.5 GiB of offscreen surfaces at a device scale of {}", 3);
    case SvgBudgetError::TooManyPixelSteps:
      return fmt::format("the SVG's filters need more than {} pixel steps at a device scale of {}", 1000000000, 3);
  }
  return {};
}

bool charge_offscreen_surface(SvgBudget& budget, const Transform2D& m, float width, float height, std::uint32_t bytes_per_pixel) {
  if (budget.error) return false;
  const double w = std::max(0.0, static_cast<double>(width));
  const double h = std::max(0.0, static_cast<double>(height));
  const double a = m.a, b = m.b, c = m.c, d = m.d;
  const double s = kBudgetDeviceScale * std::sqrt(std::fabs(a * d - b * c));
  auto side = [](double v) { return std::max(1.0, std::ceil(v)); };
  const double a1 = side(s * w) * side(s * h);
  const double a2 = side(kBudgetDeviceScale * (std::fabs(a) * w + std::fabs(c) * h)) *
                    side(kBudgetDeviceScale * (std::fabs(b) * w + std::fabs(d) * h));
  // A NaN side (a matrix with NaN entries) counts as the largest surface.
  double pixels = std::max(a1, a2);
  if (!(pixels <= 16777216.0)) pixels = 16777216.0;
  budget.surface_bytes += pixels * bytes_per_pixel;
  if (!(budget.surface_bytes <= kMaxSurfaceBytes)) {
    budget.error = SvgBudgetError::SurfacesTooLarge;
    return false;
  }
  return true;
}

Rect paint_bounds(const std::optional<Rect>& box, float outset, bool apply_outset) {
  const Rect r = box.value_or(Rect{});
  const float o = apply_outset ? outset : 0.f;
  const float left = std::floor(r.x - o) - 1;
  const float top = std::floor(r.y - o) - 1;
  const float right = std::ceil(r.x + r.width + o) + 1;
  const float bottom = std::ceil(r.y + r.height + o) + 1;
  return {left, top, right - left, bottom - top};
}

std::optional<Transform2D> invert_affine(const Transform2D& m) {
  const double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
  const double a = m.d / det, b = -m.b / det, c = -m.c / det, d = m.a / det;
  const double e = -(a * m.e + c * m.f), f = -(b * m.e + d * m.f);
  const Transform2D out{static_cast<float>(a), static_cast<float>(b), static_cast<float>(c),
                   static_cast<float>(d), static_cast<float>(e), static_cast<float>(f)};
  for (float v : {out.a, out.b, out.c, out.d, out.e, out.f})
    if (!std::isfinite(v)) return std::nullopt;
  return out;
}

}  // namespace kernel::svg
