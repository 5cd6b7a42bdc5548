#include "kernel/svg/transform.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace kernel::svg {
namespace {

bool unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 character (an invalid byte reads as itself).
char32_t next_char(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 < 0xE0 && cont(i + 1)) {
    const char32_t c = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
    i += 2;
    return c;
  }
  if (b0 >= 0xE0 && b0 < 0xF0 && cont(i + 1) && cont(i + 2)) {
    const char32_t c = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                       (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
    i += 3;
    return c;
  }
  ++i;
  return b0;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0, start = 0;
  bool in_word = false;
  while (i < text.size()) {
    const std::size_t at = i;
    const char32_t c = next_char(text, i);
    if (unicode_space(c)) {
      if (in_word) out.push_back(text.substr(start, at - start));
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      start = at;
    }
  }
  if (in_word) out.push_back(text.substr(start));
  return out;
}

constexpr std::array<std::string_view, 9> kAlignments = {"xMinYMin", "xMidYMin", "xMaxYMin", "xMinYMid", "xMidYMid",
                                                         "xMaxYMid", "xMinYMax", "xMidYMax", "xMaxYMax"};

// 0 min, 1 mid, 2 max for x and y; none for "none"; -1 for not an alignment.
int alignment_index(std::string_view word) {
  if (word == "none") return 9;
  for (std::size_t i = 0; i < kAlignments.size(); ++i)
    if (kAlignments[i] == word) return static_cast<int>(i);
  return -1;
}

}  // namespace

Transform2D multiply(const Transform2D& m, const Transform2D& n) {
  return {m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b, m.a * n.c + m.c * n.d,
          m.b * n.c + m.d * n.d, m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
}

std::optional<Transform2D> view_box_transform(const std::optional<ViewBox>& view_box, std::string_view preserve,
                                              float viewport_width, float viewport_height) {
  if (!view_box) return Transform2D{};
  const ViewBox& vb = *view_box;
  if (!(vb.width > 0) || !(vb.height > 0)) return std::nullopt;
  int align = 4;  // xMidYMid
  bool slice = false;
  const auto w = words(preserve);
  if (w.size() == 1 && alignment_index(w[0]) >= 0) {
    align = alignment_index(w[0]);
  } else if (w.size() == 2 && alignment_index(w[0]) >= 0 && (w[1] == "meet" || w[1] == "slice")) {
    align = alignment_index(w[0]);
    slice = w[1] == "slice";
  }
  float sx = viewport_width / vb.width;
  float sy = viewport_height / vb.height;
  if (align != 9) {
    // fmin and fmax pass over a NaN operand.
    const float s = slice ? std::fmax(sx, sy) : std::fmin(sx, sy);
    sx = sy = s;
  }
  float e = -vb.x * sx;
  float f = -vb.y * sy;
  if (align != 9) {
    const int ax = align % 3, ay = align / 3;
    const float free_x = viewport_width - vb.width * sx;
    const float free_y = viewport_height - vb.height * sy;
    if (ax == 1) e += free_x / 2;
    if (ax == 2) e += free_x;
    if (ay == 1) f += free_y / 2;
    if (ay == 2) f += free_y;
  }
  return Transform2D{sx, 0, 0, sy, e, f};
}

Transform2D compose_element_transform(const ElementTransform& t) {
  float reduced = std::fmod(t.rotate, 360.f);
  if (reduced < 0) reduced += 360.f;
  float cos = 1, sin = 0;
  if (reduced == 0) {
    cos = 1, sin = 0;
  } else if (reduced == 90) {
    cos = 0, sin = 1;
  } else if (reduced == 180) {
    cos = -1, sin = 0;
  } else if (reduced == 270) {
    cos = 0, sin = -1;
  } else {
    const double radians = static_cast<double>(t.rotate) * std::numbers::pi / 180.0;
    cos = static_cast<float>(std::cos(radians));
    sin = static_cast<float>(std::sin(radians));
  }
  Transform2D m{1, 0, 0, 1, t.origin_x, t.origin_y};
  m = multiply(m, {1, 0, 0, 1, t.translate_x, t.translate_y});
  m = multiply(m, {cos, sin, -sin, cos, 0, 0});
  m = multiply(m, {t.scale_x, 0, 0, t.scale_y, 0, 0});
  m = multiply(m, t.matrix);
  return multiply(m, {1, 0, 0, 1, -t.origin_x, -t.origin_y});
}

namespace {

bool all_finite(const std::array<double, 4>& v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

ElementTransform element_transform(const TransformInputs& in, const ReferenceGeometry& g) {
  float px = in.translate_x, py = in.translate_y, pcx = in.translate_percent_x, pcy = in.translate_percent_y;
  if (in.translate_motion && all_finite(*in.translate_motion)) {
    const auto& m = *in.translate_motion;
    px = static_cast<float>(m[0]);
    py = static_cast<float>(m[1]);
    pcx = static_cast<float>(m[2]);
    pcy = static_cast<float>(m[3]);
  }
  float angle = in.rotate;
  if (in.rotate_motion && all_finite(*in.rotate_motion)) {
    angle = static_cast<float>((*in.rotate_motion)[0]);
  } else if (in.rotate_axis_z && *in.rotate_axis_z < 0) {
    angle = -angle;
  }
  float sx = in.scale_x, sy = in.scale_y;
  if (in.scale_motion && all_finite(*in.scale_motion)) {
    sx = static_cast<float>((*in.scale_motion)[0]);
    sy = static_cast<float>((*in.scale_motion)[1]);
  }
  const Transform2D matrix = in.animated_matrix.value_or(in.matrix);

  ElementTransform out;
  if (px == 0 && py == 0 && pcx == 0 && pcy == 0 && angle == 0 && sx == 1 && sy == 1 && matrix == Transform2D{} &&
      !in.declares_animation)
    return out;

  ViewBox box{0, 0, g.viewport_width, g.viewport_height};
  if (in.transform_box != 0) {
    box = g.bounding_box.value_or(ViewBox{});
    if ((in.transform_box == 2 || in.transform_box == 4) && g.strokes) {
      const float half = std::fmax(g.stroke_width, 0.f) / 2;
      box = {box.x - half, box.y - half, box.width + 2 * half, box.height + 2 * half};
    }
  }
  out.present = true;
  out.box_width = box.width;
  out.box_height = box.height;
  if (in.origin) {
    out.origin_x = box.x + in.origin->first.px + box.width * in.origin->first.percent / 100;
    out.origin_y = box.y + in.origin->second.px + box.height * in.origin->second.percent / 100;
  }
  out.translate_x = px + box.width * pcx / 100;
  out.translate_y = py + box.height * pcy / 100;
  out.scale_x = sx;
  out.scale_y = sy;
  out.matrix = matrix;
  out.rotate = angle;
  return out;
}

}  // namespace kernel::svg
