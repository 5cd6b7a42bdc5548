#include "kernel/arena/geometry.h"

#include <algorithm>
#include <cmath>

#include "base/ascii.h"
#include "kernel/arena/controls.h"

namespace kernel::arena {

namespace {

constexpr double kDegree = 0.017453292519943295;

int term_class(const style::CalcNode& n) {
  if (n.kind != style::CalcNodeKind::Leaf) return 3;
  if (n.unit == style::CalcUnit::Number) return 0;
  if (n.unit == style::CalcUnit::Percent) return 1;
  return 2;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Trims Unicode white space (ASCII blanks, U+0085, U+00A0 and the other
// space separators are all taken as blanks here by their UTF-8 forms).
std::string_view trim_white(std::string_view s) {
  auto lead = [](std::string_view t) -> std::size_t {
    if (t.empty()) return 0;
    if (is_space(t[0]) || t[0] == '\v') return 1;
    auto u = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
    if (t.size() >= 2 && u(0) == 0xC2 && (u(1) == 0x85 || u(1) == 0xA0)) return 2;
    if (t.size() >= 3 && u(0) == 0xE3 && u(1) == 0x80 && u(2) == 0x80) return 3;
    if (t.size() >= 3 && u(0) == 0xE2 && u(1) == 0x80 &&
        (u(2) <= 0x8A || u(2) == 0xA8 || u(2) == 0xA9 || u(2) == 0xAF))
      return 3;
    if (t.size() >= 3 && u(0) == 0xE2 && u(1) == 0x81 && u(2) == 0x9F) return 3;
    if (t.size() >= 3 && u(0) == 0xE1 && u(1) == 0x9A && u(2) == 0x80) return 3;
    return 0;
  };
  while (std::size_t n = lead(s)) s.remove_prefix(n);
  // From the end: find the last code point start and test it.
  for (;;) {
    std::size_t start = s.size();
    while (start > 0 && (static_cast<unsigned char>(s[start - 1]) & 0xC0) == 0x80) --start;
    if (start == 0) break;
    --start;
    std::size_t n = lead(s.substr(start));
    if (n == 0 || start + n != s.size()) break;
    s.remove_suffix(n);
  }
  return s;
}

double reduce(double deg, double period) {
  double r = std::fmod(deg, period);
  return r < 0 ? r + period : r;
}

}  // namespace

bool calc_term_precedes(const style::CalcNode& a, const style::CalcNode& b) {
  int ca = term_class(a), cb = term_class(b);
  if (ca != cb) return ca < cb;
  if (ca != 2) return false;
  std::string na(style::calc_unit_name(a.unit)), nb(style::calc_unit_name(b.unit));
  for (char& c : na) c = base::ascii_lower(c);
  for (char& c : nb) c = base::ascii_lower(c);
  return na < nb;
}

std::optional<TryTactics> parse_try_tactics(std::string_view text) {
  std::string_view t = trim_white(text);
  if (base::ascii_iequals(t, "none")) return TryTactics{};
  TryTactics out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t comma = t.find(',', pos);
    std::string_view piece = t.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    std::vector<TryTactic> group;
    std::size_t i = 0;
    while (i < piece.size()) {
      while (i < piece.size() && is_space(piece[i])) ++i;
      std::size_t j = i;
      while (j < piece.size() && !is_space(piece[j])) ++j;
      if (j == i) break;
      std::string_view word = piece.substr(i, j - i);
      TryTactic tactic;
      if (base::ascii_iequals(word, "flip-block"))
        tactic = TryTactic::FlipBlock;
      else if (base::ascii_iequals(word, "flip-inline"))
        tactic = TryTactic::FlipInline;
      else if (base::ascii_iequals(word, "flip-start"))
        tactic = TryTactic::FlipStart;
      else
        return std::nullopt;
      if (std::find(group.begin(), group.end(), tactic) != group.end()) return std::nullopt;
      group.push_back(tactic);
      i = j;
    }
    if (group.empty()) return std::nullopt;
    out.push_back(std::move(group));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return out;
}

std::string write_try_tactics(const TryTactics& list) {
  if (list.empty()) return "none";
  static constexpr std::string_view kNames[3] = {"flip-block", "flip-inline", "flip-start"};
  std::string out;
  for (std::size_t g = 0; g < list.size(); ++g) {
    if (g) out += ", ";
    for (std::size_t i = 0; i < list[g].size(); ++i) {
      if (i) out += ' ';
      out += kNames[static_cast<std::size_t>(list[g][i])];
    }
  }
  return out;
}

bool order_precedes(const Arena& arena, std::uint32_t a, std::uint32_t b) {
  auto order = [&](std::uint32_t s) -> std::int32_t {
    const style::Field& f = style::read_field(arena.style_of(s).style, style::prop::order);
    if (const auto* i = std::get_if<std::int32_t>(&f)) return *i;
    if (const auto* n = std::get_if<float>(&f)) return static_cast<std::int32_t>(*n);
    return 0;
  };
  return order(a) < order(b);
}

ResolvedPosition resolve_position_pair(const style::StyleLength& lx, const style::StyleLength& ly,
                                       const Rect& r) {
  auto resolve = [](const style::StyleLength& l, double size) -> double {
    switch (l.tag) {
      case style::LengthTag::Px:
        return l.value;
      case style::LengthTag::Percent:
        return l.value / 100.0 * size;
      case style::LengthTag::PercentPx:
        return l.value2 + l.value / 100.0 * size;
      default:
        return 0;
    }
  };
  double rx = resolve(lx, r.width), ry = resolve(ly, r.height);
  return {r.x + rx, r.y + ry, ry};
}

Matrix2D Matrix2D::operator*(const Matrix2D& m) const {
  return {a * m.a + c * m.b,       b * m.a + d * m.b,       a * m.c + c * m.d,
          b * m.c + d * m.d,       a * m.e + c * m.f + e,   b * m.e + d * m.f + f};
}
Matrix2D Matrix2D::then(const Matrix2D& next) const {
  return next * *this;
}
bool Matrix2D::finite() const {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
         std::isfinite(e) && std::isfinite(f);
}

std::pair<double, double> degree_cos_sin(double degrees) {
  double r = reduce(degrees, 360);
  if (r == 0) return {1, 0};
  if (r == 90) return {0, 1};
  if (r == 180) return {-1, 0};
  if (r == 270) return {0, -1};
  return {std::cos(r * kDegree), std::sin(r * kDegree)};
}

Matrix2D transform_function_matrix(const style::TransformItem& t) {
  using K = style::TransformItem;
  switch (t.kind) {
    case K::Matrix:
      return {t.a, t.b, t.c, t.d, t.e, t.f};
    case K::Translate:
      return {1, 0, 0, 1, t.a, t.b};
    case K::Scale:
      return {t.a, 0, 0, t.b, 0, 0};
    case K::Rotate: {
      auto [cs, sn] = degree_cos_sin(t.a);
      double cx = t.b, cy = t.c;
      return {cs, sn, -sn, cs, cx - cs * cx + sn * cy, cy - sn * cx - cs * cy};
    }
    case K::SkewX:
      return {1, 0, std::tan(t.a * kDegree), 1, 0, 0};
    case K::SkewY:
      return {1, std::tan(t.a * kDegree), 0, 1, 0, 0};
    default:
      return {1, std::tan(static_cast<double>(t.b) * kDegree), std::tan(static_cast<double>(t.a) * kDegree), 1, 0, 0};
  }
}

bool transform_list_degenerate(const std::vector<style::TransformItem>& list) {
  Matrix2D product;
  for (const style::TransformItem& t : list) {
    if (t.kind == style::TransformItem::Skew) {
      double ax = reduce(t.a, 180), ay = reduce(t.b, 180);
      if (ax != 90 && ay != 90 && reduce(ax + ay, 180) == 90) return true;
    }
    Matrix2D m = transform_function_matrix(t);
    double det = m.determinant();
    if (!m.finite() || det == 0 || !std::isfinite(det)) return true;
    product = product * m;
  }
  double det = product.determinant();
  return !product.finite() || det == 0 || !std::isfinite(det);
}

}  // namespace kernel::arena
