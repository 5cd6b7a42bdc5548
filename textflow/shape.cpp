#include "textflow/shape.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/ascii.h"
#include "num/decimal.h"
#include "num/float_text.h"
#include "textflow/heap_sort.h"

namespace textflow {
namespace {

constexpr double kFloatMax = 3.4028234663852886e38;
constexpr double kInf = std::numeric_limits<double>::infinity();

bool finite(float v) { return std::isfinite(v); }

double clamp(double v, double a, double b) { return std::max(a, std::min(b, v)); }

bool is_ws(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ws(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> tokens(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_ws(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && !is_ws(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::optional<LengthPercentage> number_token(std::string_view t) {
  LengthPercentage lp;
  if (t.ends_with("%")) {
    lp.unit = LengthPercentage::Percent;
    t.remove_suffix(1);
  } else if (t.ends_with("px")) {
    t.remove_suffix(2);
  }
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
      return std::nullopt;
  auto v = num::parse_f32(t);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  lp.value = *v;
  return lp;
}

std::optional<ShapeRadius> radius_token(std::string_view t) {
  if (t == "closest-side") return ShapeRadius{ShapeRadius::ClosestSide, 0};
  if (t == "farthest-side") return ShapeRadius{ShapeRadius::FarthestSide, 0};
  auto lp = number_token(t);
  if (!lp || lp->value < 0) return std::nullopt;
  return ShapeRadius{lp->unit == LengthPercentage::Percent ? ShapeRadius::Percent : ShapeRadius::Points, lp->value};
}

constexpr LengthPercentage kHalf{LengthPercentage::Percent, 50};
constexpr ShapeRadius kClosestSide{ShapeRadius::ClosestSide, 0};

// Splits radius tokens from an "at" position; false on a bad position.
bool split_position(const std::vector<std::string_view>& toks, std::vector<std::string_view>& radii,
                    LengthPercentage& x, LengthPercentage& y) {
  x = kHalf;
  y = kHalf;
  auto at = std::find(toks.begin(), toks.end(), std::string_view("at"));
  radii.assign(toks.begin(), at);
  if (at == toks.end()) return true;
  const std::size_t rest = static_cast<std::size_t>(toks.end() - at) - 1;
  if (rest == 1 && *(at + 1) == "center") return true;
  if (rest != 2) return false;
  auto px = number_token(*(at + 1));
  auto py = number_token(*(at + 2));
  if (!px || !py) return false;
  x = *px;
  y = *py;
  return true;
}

void write_lp(std::string& out, const LengthPercentage& lp) {
  num::fmt_f32_shortest(out, lp.value);
  out += lp.unit == LengthPercentage::Percent ? "%" : "px";
}

void write_radius(std::string& out, const ShapeRadius& r) {
  switch (r.kind) {
    case ShapeRadius::ClosestSide:
      out += "closest-side";
      return;
    case ShapeRadius::FarthestSide:
      out += "farthest-side";
      return;
    default:
      write_lp(out, LengthPercentage{r.kind == ShapeRadius::Percent ? LengthPercentage::Percent : LengthPercentage::Points, r.value});
  }
}

void json_number(std::string& out, float f) {
  const double v = f;
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    if (v < 0) out += '-';
    num::append_u64(out, static_cast<std::uint64_t>(std::fabs(v)));
    return;
  }
  num::fmt_f64_shortest(out, v);
}

}  // namespace

float narrow(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<float>(clamp(v, -kFloatMax, kFloatMax));
}

ExclusionShape make_polygon(FillRule rule, std::vector<Point> points) {
  return ExclusionShape{shape::Polygon{rule, std::make_shared<const std::vector<Point>>(std::move(points))}};
}

ExclusionShape make_spans(float x, float y, float row_height, std::vector<SpanRow> rows) {
  return ExclusionShape{shape::Spans{x, y, row_height, std::make_shared<const std::vector<SpanRow>>(std::move(rows))}};
}

bool shape_is_valid(const ExclusionShape& s) {
  struct V {
    bool operator()(const shape::Circle& c) const {
      return finite(c.cx) && finite(c.cy) && finite(c.r) && c.r > 0;
    }
    bool operator()(const shape::Ellipse& e) const {
      return finite(e.cx) && finite(e.cy) && finite(e.rx) && finite(e.ry) && e.rx > 0 && e.ry > 0;
    }
    bool operator()(const shape::RoundRect& r) const {
      return finite(r.x) && finite(r.y) && finite(r.width) && finite(r.height) && finite(r.radius) &&
             r.width > 0 && r.height > 0 && r.radius >= 0;
    }
    bool operator()(const shape::Polygon& p) const {
      if (!p.points || p.points->size() < 3 || p.points->size() > kMaxShapePolygonPoints) return false;
      for (const auto& pt : *p.points)
        if (!finite(pt.x) || !finite(pt.y)) return false;
      return true;
    }
    bool operator()(const shape::Spans& s) const {
      return finite(s.x) && finite(s.y) && finite(s.row_height) && s.row_height > 0;
    }
  };
  return std::visit(V{}, s.v);
}

// ---------------------------------------------------------------------------
// Parsing and writing the authored value.

std::optional<ShapeValue> parse_shape_value(std::string_view raw) {
  const std::string lowered = base::ascii_lower(trim(raw));
  const std::string_view text = lowered;
  if (text == "none") return ShapeValue{shape_value::None{}};
  const auto open = text.find('(');
  if (open == std::string_view::npos || open + 1 >= text.size() || text.back() != ')')
    return std::nullopt;
  const std::string_view name = text.substr(0, open);
  const std::string_view args = text.substr(open + 1, text.size() - open - 2);
  if (args.find_first_of("()") != std::string_view::npos) return std::nullopt;

  if (name == "circle" || name == "ellipse") {
    std::vector<std::string_view> radii;
    LengthPercentage x, y;
    if (!split_position(tokens(args), radii, x, y)) return std::nullopt;
    std::vector<ShapeRadius> r;
    for (auto t : radii) {
      auto v = radius_token(t);
      if (!v) return std::nullopt;
      r.push_back(*v);
    }
    if (name == "circle") {
      if (r.size() > 1) return std::nullopt;
      return ShapeValue{shape_value::Circle{x, y, r.empty() ? kClosestSide : r[0]}};
    }
    if (r.size() == 1 || r.size() > 2) return std::nullopt;
    return ShapeValue{shape_value::Ellipse{x, y, r.empty() ? kClosestSide : r[0], r.empty() ? kClosestSide : r[1]}};
  }
  if (name == "inset") {
    const auto toks = tokens(args);
    auto round_at = std::find(toks.begin(), toks.end(), std::string_view("round"));
    LengthPercentage round{};
    if (round_at != toks.end()) {
      if (toks.end() - round_at != 2) return std::nullopt;
      auto r = number_token(*(round_at + 1));
      if (!r) return std::nullopt;
      round = *r;
    }
    std::vector<LengthPercentage> v;
    for (auto it = toks.begin(); it != round_at; ++it) {
      auto lp = number_token(*it);
      if (!lp) return std::nullopt;
      v.push_back(*lp);
    }
    switch (v.size()) {
      case 1:
        return ShapeValue{shape_value::Inset{v[0], v[0], v[0], v[0], round}};
      case 2:
        return ShapeValue{shape_value::Inset{v[0], v[1], v[0], v[1], round}};
      case 3:
        return ShapeValue{shape_value::Inset{v[0], v[1], v[2], v[1], round}};
      case 4:
        return ShapeValue{shape_value::Inset{v[0], v[1], v[2], v[3], round}};
      default:
        return std::nullopt;
    }
  }
  if (name == "polygon") {
    shape_value::Polygon poly;
    std::size_t start = 0;
    bool first = true;
    for (;;) {
      const auto comma = args.find(',', start);
      const std::string_view item =
          trim(args.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (first && (item == "nonzero" || item == "evenodd")) {
        poly.evenodd = item == "evenodd";
      } else {
        const auto toks = tokens(item);
        if (toks.size() != 2) return std::nullopt;
        auto px = number_token(toks[0]);
        auto py = number_token(toks[1]);
        if (!px || !py) return std::nullopt;
        if (poly.points.size() == kMaxParsedPolygonPoints) return std::nullopt;
        poly.points.push_back({*px, *py});
      }
      first = false;
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    if (poly.points.empty()) return std::nullopt;
    return ShapeValue{std::move(poly)};
  }
  return std::nullopt;
}

std::string write_shape_css(const ShapeValue& value) {
  std::string out;
  struct V {
    std::string& out;
    void operator()(const shape_value::None&) const { out += "none"; }
    void operator()(const shape_value::Circle& c) const {
      out += "circle(";
      write_radius(out, c.radius);
      out += " at ";
      write_lp(out, c.x);
      out += ' ';
      write_lp(out, c.y);
      out += ')';
    }
    void operator()(const shape_value::Ellipse& e) const {
      out += "ellipse(";
      write_radius(out, e.rx);
      out += ' ';
      write_radius(out, e.ry);
      out += " at ";
      write_lp(out, e.x);
      out += ' ';
      write_lp(out, e.y);
      out += ')';
    }
    void operator()(const shape_value::Inset& i) const {
      out += "inset(";
      write_lp(out, i.top);
      out += ' ';
      write_lp(out, i.right);
      out += ' ';
      write_lp(out, i.bottom);
      out += ' ';
      write_lp(out, i.left);
      out += " round ";
      write_lp(out, i.round);
      out += ')';
    }
    void operator()(const shape_value::Polygon& p) const {
      out += p.evenodd ? "polygon(evenodd, " : "polygon(";
      for (std::size_t k = 0; k < p.points.size(); ++k) {
        if (k) out += ", ";
        write_lp(out, p.points[k].first);
        out += ' ';
        write_lp(out, p.points[k].second);
      }
      out += ')';
    }
  };
  std::visit(V{out}, value.v);
  return out;
}

void write_shape_json(const ExclusionShape& s, std::string& out) {
  struct V {
    std::string& out;
    void field(const char* name, float v, bool first = false) const {
      if (!first) out += ',';
      out += '"';
      out += name;
      out += "\":";
      json_number(out, v);
    }
    void operator()(const shape::Circle& c) const {
      out += "{\"kind\":\"Circle\"";
      field("cx", c.cx);
      field("cy", c.cy);
      field("r", c.r);
      out += '}';
    }
    void operator()(const shape::Ellipse& e) const {
      out += "{\"kind\":\"Ellipse\"";
      field("cx", e.cx);
      field("cy", e.cy);
      field("rx", e.rx);
      field("ry", e.ry);
      out += '}';
    }
    void operator()(const shape::RoundRect& r) const {
      out += "{\"kind\":\"RoundRect\"";
      field("x", r.x);
      field("y", r.y);
      field("width", r.width);
      field("height", r.height);
      field("radius", r.radius);
      out += '}';
    }
    void operator()(const shape::Polygon& p) const {
      out += "{\"kind\":\"Polygon\",\"fill_rule\":\"";
      out += p.fill_rule == FillRule::EvenOdd ? "evenodd" : "nonzero";
      out += "\",\"points\":[";
      if (p.points)
        for (std::size_t k = 0; k < p.points->size(); ++k) {
          if (k) out += ',';
          out += '[';
          json_number(out, (*p.points)[k].x);
          out += ',';
          json_number(out, (*p.points)[k].y);
          out += ']';
        }
      out += "]}";
    }
    void operator()(const shape::Spans& s) const {
      out += "{\"kind\":\"Spans\"";
      field("x", s.x);
      field("y", s.y);
      field("row_height", s.row_height);
      out += ",\"rows\":[";
      if (s.rows)
        for (std::size_t k = 0; k < s.rows->size(); ++k) {
          if (k) out += ',';
          out += '[';
          json_number(out, (*s.rows)[k].left);
          out += ',';
          json_number(out, (*s.rows)[k].right);
          out += ']';
        }
      out += "]}";
    }
  };
  std::visit(V{out}, s.v);
}

// ---------------------------------------------------------------------------
// Geometry.

namespace {

bool row_blocks(const SpanRow& r) {
  return std::isfinite(r.left) && std::isfinite(r.right) && r.left < r.right;
}

Rect make_rect(double l, double t, double r, double b) {
  if (!(r - l > 0) || !(b - t > 0)) return {};
  const Rect out{narrow(l), narrow(t), narrow(r), narrow(b)};
  if (!(out.right > out.left) || !(out.bottom > out.top)) return {};
  return out;
}

}  // namespace

Rect shape_bounds(const ExclusionShape& s) {
  if (!shape_is_valid(s)) return {};
  struct V {
    Rect operator()(const shape::Circle& c) const {
      const double cx = c.cx, cy = c.cy, r = c.r;
      return make_rect(cx - r, cy - r, cx + r, cy + r);
    }
    Rect operator()(const shape::Ellipse& e) const {
      const double cx = e.cx, cy = e.cy, rx = e.rx, ry = e.ry;
      return make_rect(cx - rx, cy - ry, cx + rx, cy + ry);
    }
    Rect operator()(const shape::RoundRect& r) const {
      return make_rect(r.x, r.y, double{r.x} + r.width, double{r.y} + r.height);
    }
    Rect operator()(const shape::Polygon& p) const {
      double l = kInf, t = kInf, r = -kInf, b = -kInf;
      for (const auto& pt : *p.points) {
        l = std::min(l, double{pt.x});
        r = std::max(r, double{pt.x});
        t = std::min(t, double{pt.y});
        b = std::max(b, double{pt.y});
      }
      return make_rect(l, t, r, b);
    }
    Rect operator()(const shape::Spans& s) const {
      if (!s.rows) return {};
      double l = kInf, r = -kInf;
      std::size_t first = SIZE_MAX, last = 0;
      for (std::size_t i = 0; i < s.rows->size(); ++i) {
        const auto& row = (*s.rows)[i];
        if (!row_blocks(row)) continue;
        l = std::min(l, double{row.left});
        r = std::max(r, double{row.right});
        first = std::min(first, i);
        last = i;
      }
      if (first == SIZE_MAX) return {};
      const double h = s.row_height;
      return make_rect(s.x + l, s.y + h * static_cast<double>(first), s.x + r,
                       s.y + h * static_cast<double>(last + 1));
    }
  };
  return std::visit(V{}, s.v);
}

void polygon_slab_spans(std::span<const Point> pts, bool evenodd, double top, double bottom,
                        const SlabVisitor& visit) {
  const std::size_t n = pts.size();
  if (n < 3 || n > kMaxShapePolygonPoints || !(top < bottom)) return;
  for (const auto& p : pts)
    if (!finite(p.x) || !finite(p.y)) return;

  struct P {
    double x, y;
  };
  auto at = [&](std::size_t i) { return P{pts[i % n].x, pts[i % n].y}; };
  auto cross = [](P a, P b) { return a.x * b.y - a.y * b.x; };

  std::vector<double> critical;
  critical.reserve(n + 2);
  critical.push_back(top);
  critical.push_back(bottom);
  for (std::size_t i = 0; i < n; ++i) {
    const double y = pts[i].y;
    if (top < y && y < bottom) critical.push_back(y);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const P a = at(i), b = at(i + 1);
    if (top >= std::max(a.y, b.y) || bottom <= std::min(a.y, b.y)) continue;
    const P di{b.x - a.x, b.y - a.y};
    for (std::size_t j = i + 1; j < n; ++j) {
      const P c = at(j), d = at(j + 1);
      const P dj{d.x - c.x, d.y - c.y};
      const double denom = cross(di, dj);
      if (denom == 0) continue;
      const P w{c.x - a.x, c.y - a.y};
      const double t = cross(w, dj) / denom;
      const double u = cross(w, di) / denom;
      const double y = a.y + t * di.y;
      if (0 < t && t < 1 && 0 < u && u < 1 && top < y && y < bottom) critical.push_back(y);
    }
  }
  heap_sort(std::span<double>(critical), [](double v) { return v; });

  struct Crossing {
    double mid, x0, x1;
    int winding;
  };
  std::vector<Crossing> crossings;
  crossings.reserve(n);
  for (std::size_t k = 0; k + 1 < critical.size(); ++k) {
    const double y0 = critical[k], y1 = critical[k + 1];
    if (!(y0 < y1)) continue;
    const double mid = y0 + 0.5 * (y1 - y0);
    crossings.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const P a = at(i), b = at(i + 1);
      if (a.y == b.y) continue;
      if (!(std::min(a.y, b.y) < mid && mid < std::max(a.y, b.y))) continue;
      auto x_at = [&](double y) { return (y - a.y) / (b.y - a.y) * (b.x - a.x) + a.x; };
      crossings.push_back({x_at(mid), x_at(y0), x_at(y1), b.y > a.y ? 1 : -1});
    }
    heap_sort(std::span<Crossing>(crossings), [](const Crossing& c) { return c.mid; });
    auto inside = [&](long w) { return evenodd ? (w % 2 != 0) : w != 0; };
    long winding = 0;
    bool open = false;
    double open_left = 0;
    for (std::size_t g = 0; g < crossings.size();) {
      std::size_t end = g;
      long sum = 0;
      while (end < crossings.size() && crossings[end].mid == crossings[g].mid) sum += crossings[end++].winding;
      const bool was = inside(winding);
      winding += sum;
      const bool now = inside(winding);
      if (!was && now) {
        open = true;
        open_left = std::min(crossings[g].x0, crossings[g].x1);
      } else if (was && !now && open) {
        // The closing group's first crossing bounds the interval on the right.
        visit(open_left, std::max(crossings[g].x0, crossings[g].x1));
        open = false;
      }
      g = end;
    }
  }
}

std::optional<Span> blocked_span(const ExclusionShape& s, double top, double bottom) {
  if (!(top < bottom) || !shape_is_valid(s)) return std::nullopt;
  struct V {
    double top, bottom;
    std::optional<std::pair<double, double>> operator()(const shape::Circle& c) const {
      const double cy = c.cy, r = c.r;
      const double dy = std::fabs(cy - clamp(cy, top, bottom));
      if (r <= dy) return std::nullopt;
      const double half = r * std::sqrt(std::max(1 - (dy / r) * (dy / r), 0.0));
      return std::pair{c.cx - half, c.cx + half};
    }
    std::optional<std::pair<double, double>> operator()(const shape::Ellipse& e) const {
      const double cy = e.cy, ry = e.ry;
      const double dy = std::fabs(cy - clamp(cy, top, bottom));
      if (ry <= dy) return std::nullopt;
      const double half = double{e.rx} * std::sqrt(std::max(1 - (dy / ry) * (dy / ry), 0.0));
      return std::pair{e.cx - half, e.cx + half};
    }
    std::optional<std::pair<double, double>> operator()(const shape::RoundRect& rr) const {
      const double x = rr.x, y = rr.y, w = rr.width, h = rr.height;
      if (bottom <= y || top >= y + h) return std::nullopt;
      const double r = std::min(double{rr.radius}, 0.5 * std::min(w, h));
      const double c = clamp(y + 0.5 * h, top, bottom);
      const double d = std::min(std::max({r + y - c, c - (y + h - r), 0.0}), r);
      const double inset = r - std::sqrt(std::max(r * r - d * d, 0.0));
      return std::pair{x + inset, x + w - inset};
    }
    std::optional<std::pair<double, double>> operator()(const shape::Polygon& p) const {
      double l = kInf, r = -kInf;
      polygon_slab_spans(*p.points, p.fill_rule == FillRule::EvenOdd, top, bottom,
                         [&](double a, double b) {
                           l = std::min(l, a);
                           r = std::max(r, b);
                         });
      return std::pair{l, r};
    }
    std::optional<std::pair<double, double>> operator()(const shape::Spans& s) const {
      if (!s.rows) return std::nullopt;
      const double h = s.row_height;
      auto to_index = [&](double v) -> std::size_t {
        v = std::max(v, 0.0);
        if (!(v < 18446744073709551616.0)) return SIZE_MAX;
        return static_cast<std::size_t>(v);
      };
      const std::size_t count = s.rows->size();
      const std::size_t first = std::min(to_index(std::floor((top - s.y) / h)), count);
      const std::size_t last = std::min(to_index(std::ceil((bottom - s.y) / h)), count);
      double l = kInf, r = -kInf;
      for (std::size_t i = first; i < last; ++i) {
        const auto& row = (*s.rows)[i];
        if (!row_blocks(row)) continue;
        l = std::min(l, double{row.left});
        r = std::max(r, double{row.right});
      }
      return std::pair{s.x + l, s.x + r};
    }
  };
  std::optional<std::pair<double, double>> span;
  try {
    span = std::visit(V{top, bottom}, s.v);
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // no room for the sweep: nothing blocked
  }
  if (!span || !(span->first < span->second)) return std::nullopt;
  return Span{narrow(span->first), narrow(span->second)};
}

ExclusionShape translate_shape(const ExclusionShape& s, float dx, float dy) {
  auto mx = [&](float v) { return narrow(double{v} + dx); };
  auto my = [&](float v) { return narrow(double{v} + dy); };
  struct V {
    decltype(mx)& fx;
    decltype(my)& fy;
    ExclusionShape operator()(const shape::Circle& c) const { return ExclusionShape{shape::Circle{fx(c.cx), fy(c.cy), c.r}}; }
    ExclusionShape operator()(const shape::Ellipse& e) const {
      return ExclusionShape{shape::Ellipse{fx(e.cx), fy(e.cy), e.rx, e.ry}};
    }
    ExclusionShape operator()(const shape::RoundRect& r) const {
      return ExclusionShape{shape::RoundRect{fx(r.x), fy(r.y), r.width, r.height, r.radius}};
    }
    ExclusionShape operator()(const shape::Polygon& p) const {
      std::vector<Point> pts;
      if (p.points) {
        pts.reserve(p.points->size());
        for (const auto& pt : *p.points) pts.push_back({fx(pt.x), fy(pt.y)});
      }
      return make_polygon(p.fill_rule, std::move(pts));
    }
    ExclusionShape operator()(const shape::Spans& s) const {
      return ExclusionShape{shape::Spans{fx(s.x), fy(s.y), s.row_height, s.rows}};
    }
  };
  return std::visit(V{mx, my}, s.v);
}

}  // namespace textflow
