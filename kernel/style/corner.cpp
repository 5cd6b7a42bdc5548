#include "kernel/style/corner.h"

#include <cmath>
#include <limits>

#include "kernel/style/numtext.h"
#include "kernel/style/position.h"
#include "kernel/style/readers.h"
#include "kernel/style/text_util.h"
#include "kernel/style/transform.h"

namespace kernel::style {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

std::optional<CornerShapeValue::Corner> corner_word(std::string_view w, std::string_view& error) {
  struct Row {
    std::string_view name;
    std::uint32_t kind;
    float k;
  };
  static constexpr Row kRows[] = {
      {"round", 0, 1},  {"squircle", 0, 2},  {"square", 0, kInf},         {"bevel", 0, 0},
      {"scoop", 0, -1}, {"notch", 0, -kInf}, {"-loram-continuous", 1, 0},
  };
  for (const auto& r : kRows)
    if (ieq(w, r.name)) return CornerShapeValue::Corner{r.kind, r.k};
  constexpr std::string_view kFn = "superellipse(";
  if (w.size() > kFn.size() && ieq(w.substr(0, kFn.size()), kFn) && w.back() == ')') {
    std::string_view arg = base::trim_white_space(w.substr(kFn.size(), w.size() - kFn.size() - 1));
    if (ieq(arg, "infinity")) return CornerShapeValue::Corner{0, kInf};
    if (ieq(arg, "-infinity")) return CornerShapeValue::Corner{0, -kInf};
    if (auto v = decimal_value(arg)) {
      auto f = static_cast<float>(*v);
      if (std::isfinite(f)) return CornerShapeValue::Corner{0, f};
    }
    error = "superellipse() takes a number, infinity or -infinity";
    return std::nullopt;
  }
  error =
      "round, squircle, square, bevel, scoop, notch, superellipse(<number>) or -loram-continuous";
  return std::nullopt;
}

}  // namespace

std::expected<CornerShapeValue, std::string_view> parse_corner_shape(std::string_view text) {
  constexpr std::string_view kCount = "one to four corner shapes";
  std::string_view rest = base::trim_white_space(text);
  if (rest.empty()) return std::unexpected(kCount);
  std::vector<CornerShapeValue::Corner> shapes;
  while (!rest.empty()) {
    std::size_t blank = 0;
    while (blank < rest.size() && !base::white_space_at(rest, blank))
      ++blank;
    std::size_t paren = rest.find('(');
    std::size_t end = blank;
    if (paren != std::string_view::npos && paren < blank) {
      std::size_t close = rest.find(')', paren);
      if (close == std::string_view::npos) return std::unexpected("superellipse( needs its )");
      end = close + 1;
    }
    std::string_view error;
    auto c = corner_word(rest.substr(0, end), error);
    if (!c) return std::unexpected(error);
    shapes.push_back(*c);
    rest = base::trim_white_space(rest.substr(end));
  }
  if (shapes.size() > 4) return std::unexpected(kCount);
  CornerShapeValue out;
  const auto& s = shapes;
  switch (s.size()) {
    case 1:
      out.corners[0] = out.corners[1] = out.corners[2] = out.corners[3] = s[0];
      break;
    case 2:
      out.corners[0] = out.corners[2] = s[0];
      out.corners[1] = out.corners[3] = s[1];
      break;
    case 3:
      out.corners[0] = s[0];
      out.corners[1] = out.corners[3] = s[1];
      out.corners[2] = s[2];
      break;
    default:
      for (int i = 0; i < 4; ++i)
        out.corners[i] = s[static_cast<std::size_t>(i)];
  }
  return out;
}

std::vector<std::string_view> split_whitespace_pieces(std::string_view text) {
  return split_words(text);
}

std::optional<Axis> parse_rotate_axis(std::string_view text) {
  if (const RotationAxisReader* reader = rotation_axis_reader()) {
    if (auto reading = (*reader)(text)) {
      float x = static_cast<float>(reading->x), y = static_cast<float>(reading->y),
            z = static_cast<float>(reading->z);
      if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
        if (x == 0 && y == 0 && z == 0) return Axis{0, 0, 1};
        return Axis{x, y, z};
      }
    }
  }
  auto words = split_whitespace_pieces(text);
  if (words.size() == 3) {
    float v[3];
    for (int i = 0; i < 3; ++i) {
      auto d = decimal_value(words[static_cast<std::size_t>(i)]);
      if (!d) return std::nullopt;
      v[i] = static_cast<float>(*d);
      if (!std::isfinite(v[i])) return std::nullopt;
    }
    if (v[0] == 0 && v[1] == 0 && v[2] == 0) return std::nullopt;
    return Axis{v[0], v[1], v[2]};
  }
  if (words.size() == 1) {
    if (ieq(words[0], "x")) return Axis{1, 0, 0};
    if (ieq(words[0], "y")) return Axis{0, 1, 0};
    if (ieq(words[0], "z")) return Axis{0, 0, 1};
  }
  return std::nullopt;
}

OriginComponent parse_origin_component(std::string_view piece) {
  struct Row {
    std::string_view name;
    float value;
    std::uint8_t axis;
  };
  static constexpr Row kRows[] = {
      {"top", 0, 0}, {"bottom", 100, 0}, {"left", 0, 1}, {"right", 100, 1}, {"center", 50, 2}};
  for (const auto& r : kRows)
    if (ieq(piece, r.name)) return {2, r.value, r.axis};
  SvgLength l = parse_svg_length(piece);
  if (l.kind == SvgLength::Px) return {1, l.value, 2};
  if (l.kind == SvgLength::Percent) return {2, l.value, 2};
  return {};
}

std::optional<LengthPair> parse_transform_origin(std::string_view text) {
  auto words = base::split_white_space_words(text);
  auto to_length = [](const OriginComponent& c) {
    return c.unit == 2 ? StyleLength::percent(c.value) : StyleLength::px(c.value);
  };
  if (words.empty() || words.size() > 3) return std::nullopt;
  OriginComponent c1 = parse_origin_component(words[0]);
  if (c1.axis == 255) return std::nullopt;
  if (words.size() == 1) {
    if (c1.axis == 0) return LengthPair{StyleLength::percent(50), to_length(c1), nullptr};
    return LengthPair{to_length(c1), StyleLength::percent(50), nullptr};
  }
  OriginComponent c2 = parse_origin_component(words[1]);
  if (c2.axis == 255) return std::nullopt;
  if (words.size() == 3) {
    auto z = parse_svg_px_number(words[2]);
    if (!z || *z != 0) return std::nullopt;
  }
  bool keyword1 = c1.unit == 2 && c1.axis != 2;
  bool center1 = c1.axis == 2 && c1.unit == 2 && c1.value == 50 && ieq(words[0], "center");
  LengthPair straight{to_length(c1), to_length(c2), nullptr};
  LengthPair swapped{to_length(c2), to_length(c1), nullptr};
  if (keyword1 && c1.axis == c2.axis) return std::nullopt;
  if (c1.axis == 2) {  // a length or center first
    if (c2.axis == 1) {
      if (center1) return swapped;
      return std::nullopt;
    }
    return straight;
  }
  if (c1.axis == 0) {  // vertical keyword first
    if (c2.axis == 1 || (c2.axis == 2 && ieq(words[1], "center"))) return swapped;
    return std::nullopt;
  }
  return straight;  // horizontal keyword first
}

void write_corner_shape(std::string& out, const CornerShapeValue& v) {
  for (int i = 0; i < 4; ++i) {
    if (i) out += ' ';
    const auto& c = v.corners[i];
    if (c.kind == 1) {
      out += "-loram-continuous";
    } else if (std::isinf(c.k)) {
      out += c.k > 0 ? "superellipse(infinity)" : "superellipse(-infinity)";
    } else {
      out += "superellipse(";
      append_f32(out, c.k);
      out += ')';
    }
  }
}

void write_axis(std::string& out, const Axis& a) {
  append_f32(out, a.x);
  out += ' ';
  append_f32(out, a.y);
  out += ' ';
  append_f32(out, a.z);
}

void write_length_pair(std::string& out, const LengthPair& p) {
  if (p.deferred) {
    out += std::get<DeferredDeclaration>(p.deferred->value).text;
    return;
  }
  write_style_length_css(p.x, out);
  out += ' ';
  write_style_length_css(p.y, out);
}

}  // namespace kernel::style
