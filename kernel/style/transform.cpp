#include "kernel/style/transform.h"

#include <cmath>
#include <vector>

#include "kernel/style/numtext.h"
#include "kernel/style/text_util.h"

namespace kernel::style {

namespace {

bool is_separator(char c) {
  return is_blank(c) || c == ',';
}

std::optional<float> finite_number(std::string_view t) {
  auto v = decimal_value(base::trim_white_space(t));
  if (!v) return std::nullopt;
  auto f = static_cast<float>(*v);
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

}  // namespace

std::optional<float> parse_plain_number(std::string_view text) {
  return finite_number(text);
}

std::optional<float> parse_svg_px_number(std::string_view text) {
  std::string_view t = base::trim_white_space(text);
  if (t.size() >= 2 && ieq(t.substr(t.size() - 2), "px")) t.remove_suffix(2);
  return finite_number(t);
}

std::optional<float> parse_angle_degrees(std::string_view text) {
  std::string_view t = base::trim_white_space(text);
  struct Unit {
    std::string_view suffix;
    float factor;
  };
  static constexpr Unit kUnits[] = {{"deg", 1}, {"grad", 0.9f}, {"rad", 57.295776f}, {"turn", 360}};
  float factor = 1;
  for (const auto& u : kUnits) {
    if (t.size() >= u.suffix.size() && ieq(t.substr(t.size() - u.suffix.size()), u.suffix)) {
      t.remove_suffix(u.suffix.size());
      factor = u.factor;
      break;
    }
  }
  auto v = finite_number(t);
  if (!v) return std::nullopt;
  float deg = *v * factor;
  if (!std::isfinite(deg)) return std::nullopt;
  return deg;
}

SvgLength parse_svg_length(std::string_view text) {
  std::string_view t = base::trim_white_space(text);
  SvgLength out;
  if (t.empty()) return out;
  if (t.back() == '%') {
    auto v = decimal_value(t.substr(0, t.size() - 1));
    if (!v || !std::isfinite(static_cast<float>(*v))) return out;
    return {SvgLength::Percent, static_cast<float>(*v)};
  }
  std::size_t unit_at = t.size();
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = ascii_lower(t[i]);
    if (c >= 'a' && c <= 'z' && c != 'e') {
      unit_at = i;
      break;
    }
  }
  std::string_view unit = t.substr(unit_at);
  if (unit.size() > 15) return out;
  double factor;
  if (unit.empty() || ieq(unit, "px"))
    factor = 1;
  else if (ieq(unit, "in"))
    factor = 96;
  else if (ieq(unit, "cm"))
    factor = 37.795277;
  else if (ieq(unit, "mm"))
    factor = 3.7795277;
  else if (ieq(unit, "pt"))
    factor = 1.3333334;
  else if (ieq(unit, "pc"))
    factor = 16;
  else
    return out;
  auto v = decimal_value(t.substr(0, unit_at));
  if (!v) return out;
  auto f = static_cast<float>(*v * factor);
  if (!std::isfinite(f)) return out;
  return {SvgLength::Px, f};
}

std::optional<TransformList> parse_transform_list(std::string_view text) {
  std::string_view t = base::trim_white_space(text);
  TransformList list;
  if (t.empty() || ieq(t, "none")) return list;
  std::size_t i = 0;
  while (true) {
    while (i < t.size() && is_separator(t[i]))
      ++i;
    if (i >= t.size()) return list;
    std::size_t open = t.find('(', i);
    if (open == std::string_view::npos) return std::nullopt;
    std::size_t close = t.find(')', open);
    if (close == std::string_view::npos) return std::nullopt;
    std::string name(base::trim_white_space(t.substr(i, open - i)));
    for (auto& c : name)
      c = ascii_lower(c);
    auto args = split_words(t.substr(open + 1, close - open - 1), true);
    std::size_t n = args.size();
    std::vector<float> v;
    using Reader = std::optional<float> (*)(std::string_view);
    auto read_all = [&](Reader reader) {
      for (auto a : args) {
        auto x = reader(a);
        if (!x) return false;
        v.push_back(*x);
      }
      return true;
    };
    TransformItem item;
    bool ok = false;
    if (name == "matrix" && n == 6 && read_all(parse_plain_number)) {
      item = {TransformItem::Matrix, v[0], v[1], v[2], v[3], v[4], v[5]};
      ok = true;
    } else if (name == "translate" && (n == 1 || n == 2) && read_all(parse_svg_px_number)) {
      item = {TransformItem::Translate, v[0], n == 2 ? v[1] : 0};
      ok = true;
    } else if (name == "translatex" && n == 1 && read_all(parse_svg_px_number)) {
      item = {TransformItem::Translate, v[0], 0};
      ok = true;
    } else if (name == "translatey" && n == 1 && read_all(parse_svg_px_number)) {
      item = {TransformItem::Translate, 0, v[0]};
      ok = true;
    } else if (name == "scale" && (n == 1 || n == 2) && read_all(parse_plain_number)) {
      item = {TransformItem::Scale, v[0], n == 2 ? v[1] : v[0]};
      ok = true;
    } else if (name == "scalex" && n == 1 && read_all(parse_plain_number)) {
      item = {TransformItem::Scale, v[0], 1};
      ok = true;
    } else if (name == "scaley" && n == 1 && read_all(parse_plain_number)) {
      item = {TransformItem::Scale, 1, v[0]};
      ok = true;
    } else if (name == "rotate" && (n == 1 || n == 3)) {
      auto angle = parse_angle_degrees(args[0]);
      std::optional<float> cx = 0.0f, cy = 0.0f;
      if (n == 3) {
        cx = parse_plain_number(args[1]);
        cy = parse_plain_number(args[2]);
      }
      if (angle && cx && cy) {
        item = {TransformItem::Rotate, *angle, *cx, *cy};
        ok = true;
      }
    } else if (name == "skew" && (n == 1 || n == 2) && read_all(parse_angle_degrees)) {
      item = {TransformItem::Skew, v[0], n == 2 ? v[1] : 0};
      ok = true;
    } else if (name == "skewx" && n == 1 && read_all(parse_angle_degrees)) {
      item = {TransformItem::SkewX, v[0]};
      ok = true;
    } else if (name == "skewy" && n == 1 && read_all(parse_angle_degrees)) {
      item = {TransformItem::SkewY, v[0]};
      ok = true;
    }
    if (!ok) return std::nullopt;
    list.items.push_back(item);
    if (list.items.size() > 32) return std::nullopt;
    i = close + 1;
  }
}

void write_transform_list(std::string& out, const TransformList& list) {
  if (list.items.empty()) {
    out += "none";
    return;
  }
  auto nums = [&](std::initializer_list<float> vs) {
    bool first = true;
    for (float x : vs) {
      if (!first) out += ' ';
      first = false;
      append_f32(out, x);
    }
  };
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    const TransformItem& t = list.items[i];
    if (i) out += ' ';
    switch (t.kind) {
      case TransformItem::Matrix:
        out += "matrix(";
        nums({t.a, t.b, t.c, t.d, t.e, t.f});
        break;
      case TransformItem::Translate:
        out += "translate(";
        nums({t.a, t.b});
        break;
      case TransformItem::Scale:
        out += "scale(";
        nums({t.a, t.b});
        break;
      case TransformItem::Rotate:
        out += "rotate(";
        nums({t.a, t.b, t.c});
        break;
      case TransformItem::SkewX:
        out += "skewX(";
        nums({t.a});
        break;
      case TransformItem::SkewY:
        out += "skewY(";
        nums({t.a});
        break;
      case TransformItem::Skew:
        out += "skew(";
        nums({t.a, t.b});
        break;
    }
    out += ')';
  }
}

}  // namespace kernel::style
