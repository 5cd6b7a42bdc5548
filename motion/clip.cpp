#include "motion/clip.h"

#include <algorithm>
#include <cmath>

#include "base/ascii.h"
#include "base/fault.h"
#include "base/utf.h"
#include "motion/syntax.h"
#include "num/decimal.h"

namespace motion {
namespace {

constexpr double kF32Max = 3.4028234663852886e38;

bool ascii_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim_unicode(std::string_view t) {
  auto space = [](char32_t c) {
    return (c >= 9 && c <= 13) || c == 32 || c == 133 || c == 160 || c == 5760 || (c >= 8192 && c <= 8202) ||
           c == 8232 || c == 8233 || c == 8239 || c == 8287 || c == 12288;
  };
  for (;;) {
    std::size_t pos = 0;
    if (t.empty() || !space(base::decode_utf8(t, pos))) break;
    t.remove_prefix(pos);
  }
  while (!t.empty()) {
    std::size_t start = t.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    if (!space(base::decode_utf8(t, pos))) break;
    t.remove_suffix(t.size() - start);
  }
  return t;
}

std::vector<std::string_view> words(std::string_view t) {
  std::vector<std::string_view> out;
  for (auto w : split_top_level(t, ' '))
    if (!w.empty()) out.push_back(w);
  return out;
}

std::optional<double> f32_number(std::string_view t) {
  if (!is_decimal_number(t)) return std::nullopt;
  auto v = num::parse_f32(t.starts_with('+') ? t.substr(1) : t);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  const double d = *v;
  return d == 0 ? 0.0 : d;
}

std::optional<ClipLength> length_percentage(std::string_view t) {
  if (t.ends_with('%')) {
    auto v = f32_number(t.substr(0, t.size() - 1));
    if (!v) return std::nullopt;
    return ClipLength{0, *v};
  }
  if (t.ends_with("px")) {
    auto v = f32_number(t.substr(0, t.size() - 2));
    if (!v) return std::nullopt;
    return ClipLength{*v, 0};
  }
  auto v = f32_number(t);
  if (!v || *v != 0) return std::nullopt;
  return ClipLength{};
}

std::optional<std::array<ClipLength, 4>> box_list(std::string_view t) {
  const auto w = words(t);
  if (w.empty() || w.size() > 4) return std::nullopt;
  std::vector<ClipLength> v;
  for (auto x : w) {
    auto l = length_percentage(x);
    if (!l) return std::nullopt;
    v.push_back(*l);
  }
  switch (v.size()) {
    case 1: return std::array{v[0], v[0], v[0], v[0]};
    case 2: return std::array{v[0], v[1], v[0], v[1]};
    case 3: return std::array{v[0], v[1], v[2], v[1]};
    default: return std::array{v[0], v[1], v[2], v[3]};
  }
}

std::optional<ClipRadius> shape_radius(std::string_view t) {
  if (t == "closest-side") return ClipRadius{1, {}};
  if (t == "farthest-side") return ClipRadius{2, {}};
  auto l = length_percentage(t);
  if (!l || l->px < 0 || l->percent < 0) return std::nullopt;
  return ClipRadius{0, *l};
}

std::optional<std::pair<ClipLength, ClipLength>> position(const std::vector<std::string_view>& w) {
  auto hx = [](std::string_view t) -> std::optional<ClipLength> {
    if (t == "left") return ClipLength{0, 0};
    if (t == "center") return ClipLength{0, 50};
    if (t == "right") return ClipLength{0, 100};
    return std::nullopt;
  };
  auto vy = [](std::string_view t) -> std::optional<ClipLength> {
    if (t == "top") return ClipLength{0, 0};
    if (t == "center") return ClipLength{0, 50};
    if (t == "bottom") return ClipLength{0, 100};
    return std::nullopt;
  };
  const ClipLength half{0, 50};
  if (w.size() == 1) {
    const auto t = w[0];
    if (t == "center") return std::pair{half, half};
    if (t == "top") return std::pair{half, ClipLength{0, 0}};
    if (t == "bottom") return std::pair{half, ClipLength{0, 100}};
    if (t == "left") return std::pair{ClipLength{0, 0}, half};
    if (t == "right") return std::pair{ClipLength{0, 100}, half};
    auto x = length_percentage(t);
    if (!x) return std::nullopt;
    return std::pair{*x, half};
  }
  if (w.size() != 2) return std::nullopt;
  if (w[0] == "top" || w[0] == "bottom" || w[1] == "left" || w[1] == "right") {
    auto y = vy(w[0]);
    auto x = hx(w[1]);
    if (!x || !y) return std::nullopt;
    return std::pair{*x, *y};
  }
  auto x = hx(w[0]);
  if (!x) x = length_percentage(w[0]);
  auto y = vy(w[1]);
  if (!y) y = length_percentage(w[1]);
  if (!x || !y) return std::nullopt;
  return std::pair{*x, *y};
}

double clamp_f32(double v) {
  v = std::clamp(v, -kF32Max, kF32Max);
  return v == 0 ? 0.0 : v;
}

ClipLength mix(const ClipLength& a, const ClipLength& b, double t) {
  return {clamp_f32(a.px + t * (b.px - a.px)), clamp_f32(a.percent + t * (b.percent - a.percent))};
}

ClipLength non_negative(ClipLength r) {
  if (r.percent == 0) return {std::max(r.px, 0.0), 0};
  if (r.px == 0) return {0, std::max(r.percent, 0.0)};
  if (r.px < 0 && r.percent < 0) return {0, 0};
  return r;
}

bool finite(const ClipLength& l) { return std::isfinite(l.px) && std::isfinite(l.percent); }
bool negative(const ClipLength& l) { return l.px < 0 || l.percent < 0; }

}  // namespace

std::optional<ClipValue> parse_clip_value(std::string_view raw) {
  const std::string_view T = trim_unicode(raw);
  if (T.empty()) return std::nullopt;
  if (base::ascii_lower(T) == "none") return ClipValue{};
  if (T.size() > 5 && base::ascii_lower(T.substr(0, 5)) == "path(" && T.ends_with(')')) {
    const std::string_view inner = trim(T.substr(5, T.size() - 6));
    ClipValue v;
    v.kind = ClipKind::Path;
    std::string_view str = inner;
    const auto comma = inner.find(',');
    if (comma != std::string_view::npos) {
      const std::string_view before = trim(inner.substr(0, comma));
      if (!(before.starts_with('"') || before.starts_with('\''))) {
        const std::string rule = base::ascii_lower(before);
        if (rule == "nonzero") v.fill_rule = 0;
        else if (rule == "evenodd") v.fill_rule = 1;
        else return std::nullopt;
        str = trim(inner.substr(comma + 1));
        if (str.empty()) return std::nullopt;
      }
    } else if (inner.empty()) {
      return std::nullopt;
    }
    if (str.size() < 2 || (str.front() != '"' && str.front() != '\'') || str.back() != str.front()) return std::nullopt;
    const std::string_view body = str.substr(1, str.size() - 2);
    if (body.find(str.front()) != std::string_view::npos) return std::nullopt;
    auto parsed = parse_path_data(body);
    if (!parsed.complete) return std::nullopt;
    v.path = std::move(parsed.commands);
    return v;
  }
  const std::string lower = base::ascii_lower(T);
  if (!std::string_view(lower).ends_with(')')) return std::nullopt;
  const auto open = lower.find('(');
  if (open == std::string::npos) return std::nullopt;
  const std::string_view name = std::string_view(lower).substr(0, open);
  const std::string_view inner = trim(std::string_view(lower).substr(open + 1, lower.size() - open - 2));
  if (inner.find_first_of("()") != std::string_view::npos) return std::nullopt;
  ClipValue v;
  if (name == "inset") {
    v.kind = ClipKind::Inset;
    std::string_view boxes = inner;
    const auto round = inner.find("round");
    if (round != std::string_view::npos) {
      if (round == 0 || !ascii_ws(inner[round - 1]) || round + 5 >= inner.size() || !ascii_ws(inner[round + 5]))
        return std::nullopt;
      boxes = inner.substr(0, round);
      const std::string_view radii = inner.substr(round + 5);
      const auto slash = radii.find('/');
      auto h = box_list(slash == std::string_view::npos ? radii : radii.substr(0, slash));
      auto vv = slash == std::string_view::npos ? h : box_list(radii.substr(slash + 1));
      if (!h || !vv) return std::nullopt;
      for (const auto& r : *h)
        if (negative(r)) return std::nullopt;
      for (const auto& r : *vv)
        if (negative(r)) return std::nullopt;
      v.radii_x = *h;
      v.radii_y = *vv;
    }
    auto ins = box_list(boxes);
    if (!ins) return std::nullopt;
    v.insets = *ins;
    return v;
  }
  if (name == "circle" || name == "ellipse") {
    v.kind = name == "circle" ? ClipKind::Circle : ClipKind::Ellipse;
    const auto w = words(inner);
    auto at = std::find(w.begin(), w.end(), std::string_view("at"));
    std::vector<std::string_view> sizes(w.begin(), at);
    v.cx = {0, 50};
    v.cy = {0, 50};
    if (at != w.end()) {
      auto pos = position(std::vector<std::string_view>(at + 1, w.end()));
      if (!pos) return std::nullopt;
      v.cx = pos->first;
      v.cy = pos->second;
    }
    v.rx = v.ry = ClipRadius{1, {}};
    if (v.kind == ClipKind::Circle) {
      if (sizes.size() > 1) return std::nullopt;
      if (sizes.size() == 1) {
        auto r = shape_radius(sizes[0]);
        if (!r) return std::nullopt;
        v.rx = *r;
      }
    } else {
      if (sizes.size() == 1 || sizes.size() > 2) return std::nullopt;
      if (sizes.size() == 2) {
        auto a = shape_radius(sizes[0]);
        auto b = shape_radius(sizes[1]);
        if (!a || !b) return std::nullopt;
        v.rx = *a;
        v.ry = *b;
      }
    }
    return v;
  }
  if (name == "polygon") {
    v.kind = ClipKind::Polygon;
    bool first = true;
    for (auto piece : split_top_level(inner, ',')) {
      piece = trim(piece);
      if (first && (piece == "nonzero" || piece == "evenodd")) {
        v.fill_rule = piece == "evenodd";
        first = false;
        continue;
      }
      first = false;
      const auto w = words(piece);
      if (w.size() != 2) return std::nullopt;
      auto x = length_percentage(w[0]);
      auto y = length_percentage(w[1]);
      if (!x || !y) return std::nullopt;
      v.points.push_back({*x, *y});
    }
    if (v.points.empty()) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

bool clip_value_is_finite(const ClipValue& v) {
  for (const auto& c : v.path)
    for (double a : c.args)
      if (!std::isfinite(a)) return false;
  for (const auto& p : v.points)
    if (!finite(p[0]) || !finite(p[1])) return false;
  for (const auto* arr : {&v.insets, &v.radii_x, &v.radii_y})
    for (const auto& l : *arr)
      if (!finite(l)) return false;
  if (!finite(v.cx) || !finite(v.cy)) return false;
  if (v.rx.tag == 0 && !finite(v.rx.length)) return false;
  if (v.ry.tag == 0 && !finite(v.ry.length)) return false;
  return true;
}

std::optional<ClipError> check_clip_value(const ClipValue& v) {
  if (!clip_value_is_finite(v)) return ClipError::NonFinite;
  switch (v.kind) {
    case ClipKind::Path:
      if (v.path.size() > kMaxClipPathCommands) return ClipError::TooManyPathCommands;
      if (v.path.empty() || v.path.front().letter != 'M') return ClipError::InvalidClip;
      for (const auto& c : v.path)
        if (std::string_view("ACHLMQSTVZ").find(c.letter) == std::string_view::npos) return ClipError::InvalidClip;
      return std::nullopt;
    case ClipKind::Polygon:
      if (v.points.size() > kMaxClipPolygonPoints) return ClipError::TooManyPolygonPoints;
      if (v.points.empty()) return ClipError::InvalidClip;
      return std::nullopt;
    case ClipKind::Inset:
      for (const auto* arr : {&v.radii_x, &v.radii_y})
        for (const auto& l : *arr)
          if (negative(l)) return ClipError::InvalidClip;
      return std::nullopt;
    case ClipKind::Circle:
    case ClipKind::Ellipse:
      if ((v.rx.tag == 0 && negative(v.rx.length)) || (v.kind == ClipKind::Ellipse && v.ry.tag == 0 && negative(v.ry.length)))
        return ClipError::InvalidClip;
      return std::nullopt;
    case ClipKind::None:
      return std::nullopt;
  }
  return std::nullopt;
}

bool clip_values_interpolable(const ClipValue& a, const ClipValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case ClipKind::Path:
      if (a.fill_rule != b.fill_rule || a.path.size() != b.path.size()) return false;
      for (std::size_t i = 0; i < a.path.size(); ++i)
        if (a.path[i].letter != b.path[i].letter) return false;
      return true;
    case ClipKind::Polygon:
      return a.fill_rule == b.fill_rule && a.points.size() == b.points.size();
    case ClipKind::Circle:
      return a.rx.tag == 0 && b.rx.tag == 0;
    case ClipKind::Ellipse:
      return a.rx.tag == 0 && b.rx.tag == 0 && a.ry.tag == 0 && b.ry.tag == 0;
    default:
      return true;
  }
}

ClipValue lerp_clip_value(const ClipValue& a, const ClipValue& b, double t) {
  base::check(clip_values_interpolable(a, b), "ClipValue::lerp requires interpolable values");
  ClipValue out = a;
  switch (a.kind) {
    case ClipKind::Path:
      out.path = lerp_path_commands(a.path, b.path, t);
      for (auto& c : out.path)
        for (auto& x : c.args) x = clamp_f32(x);
      break;
    case ClipKind::Polygon:
      for (std::size_t i = 0; i < a.points.size(); ++i)
        out.points[i] = {mix(a.points[i][0], b.points[i][0], t), mix(a.points[i][1], b.points[i][1], t)};
      break;
    case ClipKind::Inset:
      for (std::size_t i = 0; i < 4; ++i) {
        out.insets[i] = mix(a.insets[i], b.insets[i], t);
        out.radii_x[i] = non_negative(mix(a.radii_x[i], b.radii_x[i], t));
        out.radii_y[i] = non_negative(mix(a.radii_y[i], b.radii_y[i], t));
      }
      break;
    case ClipKind::Circle:
    case ClipKind::Ellipse:
      out.cx = mix(a.cx, b.cx, t);
      out.cy = mix(a.cy, b.cy, t);
      if (a.rx.tag == 0 && b.rx.tag == 0) out.rx.length = non_negative(mix(a.rx.length, b.rx.length, t));
      if (a.kind == ClipKind::Ellipse && a.ry.tag == 0 && b.ry.tag == 0)
        out.ry.length = non_negative(mix(a.ry.length, b.ry.length, t));
      break;
    case ClipKind::None:
      break;
  }
  return out;
}

}  // namespace motion
