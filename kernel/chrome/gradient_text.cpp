#include "kernel/chrome/gradient_text.h"

#include <array>
#include <string_view>

#include "kernel/style/color_text.h"
#include "num/float_text.h"

namespace kernel::chrome {

namespace {

constexpr std::array<std::string_view, 15> kSpaces = {
    "srgb", "srgb-linear", "display-p3", "display-p3-linear", "a98-rgb", "prophoto-rgb", "rec2020", "lab",
    "oklab", "xyz-d50", "xyz-d65", "hsl", "hwb", "lch", "oklch"};
constexpr std::array<std::string_view, 4> kHues = {"shorter", "longer", "increasing", "decreasing"};
constexpr std::array<std::string_view, 4> kExtents = {"closest-side", "closest-corner", "farthest-side",
                                                      "farthest-corner"};

void f32(std::string& out, float v) { num::fmt_f32_shortest(out, v); }
void length(std::string& out, float v, bool percent) {
  out += ' ';
  f32(out, v);
  out += percent ? "%" : "px";
}

void head(std::string& out, const LinearGradient& g) {
  out += "linear-gradient(";
  if (g.corner) {
    out += "to ";
    out += g.vertical == 0 ? "top" : "bottom";
    out += ' ';
    out += g.horizontal == 0 ? "left" : "right";
  } else {
    f32(out, g.angle);
    out += "deg";
  }
}
void head(std::string& out, const RadialGradient& g) {
  out += "radial-gradient(";
  out += g.circle ? "circle" : "ellipse";
  if (g.size_kind == 2) {
    // Only the four extents occur; another index writes the default one.
    auto i = static_cast<std::size_t>(g.size);
    out += ' ';
    out += i < kExtents.size() ? kExtents[i] : kExtents[3];
  } else {
    length(out, g.size, g.size_kind == 1);
    if (!g.circle) length(out, g.size2, (g.size2_kind & 1) != 0);
  }
  out += " at";
  length(out, g.x, g.x_kind == 1);
  length(out, g.y, (g.y_kind & 1) != 0);
}
void head(std::string& out, const ConicGradient& g) {
  out += "conic-gradient(from ";
  f32(out, g.from);
  out += "deg at";
  length(out, g.x, g.x_kind == 1);
  length(out, g.y, (g.y_kind & 1) != 0);
}

}  // namespace

std::string image_list_css(const std::vector<Gradient>& list, bool resolve_roles) {
  if (list.empty()) return "none";
  std::string out;
  bool first = true;
  for (const Gradient& g : list) {
    if (!first) out += ", ";
    first = false;
    if (g.repeating) out += "repeating-";
    std::visit([&](const auto& shape) { head(out, shape); }, g.shape);
    if (g.space != kNoInterpolation && g.space < kSpaces.size()) {
      out += " in ";
      out += kSpaces[g.space];
      if (g.hue != 0 && g.hue < kHues.size()) {
        out += ' ';
        out += kHues[g.hue];
        out += " hue";
      }
    }
    for (const GradientStop& s : g.stops) {
      out += ", ";
      style::write_color_css(out, s.color, !resolve_roles);
      if (s.position_kind == 0 || s.position_kind == 1) length(out, s.position, s.position_kind == 0);
    }
    out += ')';
  }
  return out;
}

}  // namespace kernel::chrome
