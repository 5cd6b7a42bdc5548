#include "motion/transform.h"

#include <cmath>

#include "base/ascii.h"
#include "base/fault.h"
#include "motion/syntax.h"

namespace motion {
namespace {

constexpr double kDeg = 0.017453292519943295;
constexpr double kFloatMax = 3.4028234663852886e38;

bool ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::size_t value_count(TransformKind k) {
  switch (k) {
    case TransformKind::Matrix:
      return 6;
    case TransformKind::Translate:
    case TransformKind::Scale:
    case TransformKind::Skew:
      return 2;
    default:
      return 1;
  }
}

std::optional<double> finite_value(double v) {
  if (!std::isfinite(v) || std::fabs(v) > kFloatMax) return std::nullopt;
  return v == 0 ? 0.0 : v;
}

std::optional<double> number(std::string_view t) {
  auto v = read_number(t);
  if (!v) return std::nullopt;
  return finite_value(*v);
}

// A unitless argument is accepted only as zero.
std::optional<double> zero_only(std::string_view t) {
  if (!is_decimal_number(t)) return std::nullopt;
  for (char c : t) {
    if (c == 'e' || c == 'E') break;
    if (c >= '1' && c <= '9') return std::nullopt;
  }
  return 0.0;
}

std::optional<double> with_units(std::string_view t, std::initializer_list<std::pair<const char*, double>> units) {
  const std::string lower = base::ascii_lower(t);
  for (auto [u, factor] : units) {
    const std::string_view unit(u);
    if (lower.size() > unit.size() && std::string_view(lower).ends_with(unit)) {
      auto v = read_number(t.substr(0, t.size() - unit.size()));
      if (!v) return std::nullopt;
      return finite_value(*v * factor);
    }
  }
  return zero_only(t);
}

std::optional<double> angle(std::string_view t) {
  return with_units(t, {{"deg", 1}, {"grad", 0.9}, {"rad", 57.29577951308232}, {"turn", 360}});
}
std::optional<double> length(std::string_view t) {
  return with_units(t, {{"px", 1}, {"in", 96}, {"cm", 37.79527559055118}, {"mm", 3.7795275590551185},
                        {"pt", 1.3333333333333333}, {"pc", 16}, {"q", 0.9448818897637796}});
}
std::optional<double> factor(std::string_view t) {
  if (t.ends_with('%')) {
    auto v = read_number(t.substr(0, t.size() - 1));
    if (!v) return std::nullopt;
    return finite_value(*v / 100);
  }
  return number(t);
}

AffineMatrix multiply(const AffineMatrix& p, const AffineMatrix& m) {
  return {p.a * m.a + p.c * m.b, p.b * m.a + p.d * m.b, p.a * m.c + p.c * m.d,
          p.b * m.c + p.d * m.d, p.a * m.e + p.c * m.f + p.e, p.b * m.e + p.d * m.f + p.f};
}

double tan_of(double degrees) {
  double r = std::fmod(degrees, 180.0);
  if (r < 0) r += 180;
  if (r == 0) return 0;
  return std::tan(degrees * kDeg);
}

TransformFn identity_of(TransformKind k) {
  TransformFn f{k, {}};
  if (k == TransformKind::Scale) f.v = {1, 1, 0, 0, 0, 0};
  return f;
}

std::size_t matching_prefix(const TransformList& a, const TransformList& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i].kind == b[i].kind && a[i].kind != TransformKind::Matrix) ++i;
  return i;
}

bool has_matrix(const TransformList& l, std::size_t from) {
  for (std::size_t i = from; i < l.size(); ++i)
    if (l[i].kind == TransformKind::Matrix) return true;
  return false;
}

AffineMatrix suffix_matrix(const TransformList& l, std::size_t from) {
  AffineMatrix m;
  for (std::size_t i = from; i < l.size(); ++i) m = multiply(m, transform_fn_matrix(l[i]));
  return m;
}

}  // namespace

std::optional<TransformList> parse_transform_list(std::string_view raw) {
  std::string_view text = trim(raw);
  if (text.empty()) return std::nullopt;
  if (base::ascii_lower(text) == "none") return TransformList{};
  TransformList out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == ',') return std::nullopt;
    const auto open = text.find('(', pos);
    if (open == std::string_view::npos || open == pos) return std::nullopt;
    const std::string_view name_raw = text.substr(pos, open - pos);
    for (char c : name_raw)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
    int depth = 0;
    std::size_t close = std::string_view::npos;
    for (std::size_t i = open; i < text.size(); ++i) {
      if (text[i] == '(') ++depth;
      else if (text[i] == ')' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close == std::string_view::npos) return std::nullopt;
    if (out.size() == kMaxTransformFunctions) return std::nullopt;
    std::vector<std::string_view> args;
    {  // Every comma splits, parentheses or not; a piece holding "(" fails.
      const std::string_view inner = text.substr(open + 1, close - open - 1);
      std::size_t start = 0;
      for (;;) {
        const auto comma = inner.find(',', start);
        const std::string_view piece = trim(inner.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (piece.empty() || piece.find('(') != std::string_view::npos) return std::nullopt;
        for (char c : piece)
          if (ws(c)) return std::nullopt;
        args.push_back(piece);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
    }
    const std::string name = base::ascii_lower(name_raw);
    const std::size_t n = args.size();
    TransformFn fn;
    auto all = [&](auto reader, std::size_t count) -> bool {
      for (std::size_t i = 0; i < count; ++i) {
        auto v = reader(args[i]);
        if (!v) return false;
        fn.v[i] = *v;
      }
      return true;
    };
    bool ok = false;
    if (name == "matrix" && n == 6) {
      fn.kind = TransformKind::Matrix;
      ok = all(number, 6);
    } else if ((name == "translate" && (n == 1 || n == 2)) || (name == "translatex" && n == 1)) {
      fn.kind = TransformKind::Translate;
      ok = all(length, n);
    } else if (name == "translatey" && n == 1) {
      fn.kind = TransformKind::Translate;
      auto y = length(args[0]);
      ok = y.has_value();
      if (ok) fn.v[1] = *y;
    } else if (name == "scale" && (n == 1 || n == 2)) {
      fn.kind = TransformKind::Scale;
      ok = all(factor, n);
      if (ok && n == 1) fn.v[1] = fn.v[0];
    } else if (name == "scalex" && n == 1) {
      fn.kind = TransformKind::Scale;
      ok = all(factor, 1);
      fn.v[1] = 1;
    } else if (name == "scaley" && n == 1) {
      fn.kind = TransformKind::Scale;
      auto y = factor(args[0]);
      ok = y.has_value();
      fn.v[0] = 1;
      if (ok) fn.v[1] = *y;
    } else if (name == "rotate" && n == 1) {
      fn.kind = TransformKind::Rotate;
      ok = all(angle, 1);
    } else if (name == "skew" && (n == 1 || n == 2)) {
      fn.kind = TransformKind::Skew;
      ok = all(angle, n);
    } else if (name == "skewx" && n == 1) {
      fn.kind = TransformKind::SkewX;
      ok = all(angle, 1);
    } else if (name == "skewy" && n == 1) {
      fn.kind = TransformKind::SkewY;
      ok = all(angle, 1);
    }
    if (!ok) return std::nullopt;
    out.push_back(fn);
    pos = close + 1;
    while (pos < text.size() && ws(text[pos])) ++pos;
  }
  if (!transform_list_is_finite(out)) return std::nullopt;
  return out;
}

AffineMatrix transform_fn_matrix(const TransformFn& fn) {
  const auto& v = fn.v;
  switch (fn.kind) {
    case TransformKind::Matrix:
      return {v[0], v[1], v[2], v[3], v[4], v[5]};
    case TransformKind::Translate:
      return {1, 0, 0, 1, v[0], v[1]};
    case TransformKind::Scale:
      return {v[0], 0, 0, v[1], 0, 0};
    case TransformKind::Rotate: {
      double r = std::fmod(v[0], 360.0);
      if (r < 0) r += 360;
      double c, s;
      if (r == 0) c = 1, s = 0;
      else if (r == 90) c = 0, s = 1;
      else if (r == 180) c = -1, s = 0;
      else if (r == 270) c = 0, s = -1;
      else c = std::cos(v[0] * kDeg), s = std::sin(v[0] * kDeg);
      return {c, s, -s, c, 0, 0};
    }
    case TransformKind::SkewX:
      return {1, 0, tan_of(v[0]), 1, 0, 0};
    case TransformKind::SkewY:
      return {1, tan_of(v[0]), 0, 1, 0, 0};
    case TransformKind::Skew:
      return {1, tan_of(v[1]), tan_of(v[0]), 1, 0, 0};
  }
  return {};
}

AffineMatrix transform_list_matrix(const TransformList& list) { return suffix_matrix(list, 0); }

bool transform_list_is_finite(const TransformList& list) {
  for (const auto& fn : list)
    for (std::size_t i = 0; i < value_count(fn.kind); ++i)
      if (!std::isfinite(fn.v[i])) return false;
  const AffineMatrix m = transform_list_matrix(list);
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.e) &&
         std::isfinite(m.f);
}

std::optional<AffineParts> decompose_affine(const AffineMatrix& m) {
  if (!(std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.e) &&
        std::isfinite(m.f)))
    return std::nullopt;
  const double det = m.a * m.d - m.b * m.c;
  if (!std::isfinite(det) || det == 0) return std::nullopt;
  AffineParts p;
  p.sx = std::hypot(m.a, m.b);
  if (!std::isfinite(p.sx) || p.sx == 0) return std::nullopt;
  double ua = m.a / p.sx, ub = m.b / p.sx;
  const double r = m.c * ua + m.d * ub;
  const double vc = m.c - ua * r, vd = m.d - ub * r;
  p.sy = std::hypot(vc, vd);
  if (!std::isfinite(p.sy) || p.sy == 0) return std::nullopt;
  p.skew = r / p.sy;
  if (ua * (vd / p.sy) < ub * (vc / p.sy)) {
    if (m.a < m.d) {
      p.sx = -p.sx;
      ua = -ua;
      ub = -ub;
    } else {
      p.sy = -p.sy;
    }
    p.skew = -p.skew;
  }
  p.angle = std::atan2(ub, ua);
  if (!std::isfinite(p.skew) || !std::isfinite(p.angle)) return std::nullopt;
  p.tx = m.e;
  p.ty = m.f;
  return p;
}

AffineMatrix recompose_affine(const AffineParts& p) {
  const double c = std::cos(p.angle), s = std::sin(p.angle);
  return {p.sx * c, p.sx * s, p.sy * (p.skew * c - s), p.sy * (c + p.skew * s), p.tx, p.ty};
}

bool transform_lists_interpolable(const TransformList& from, const TransformList& to) {
  const std::size_t i = matching_prefix(from, to);
  if (i == from.size() && !has_matrix(to, i)) return true;
  if (i == to.size() && !has_matrix(from, i)) return true;
  return decompose_affine(suffix_matrix(from, i)).has_value() && decompose_affine(suffix_matrix(to, i)).has_value();
}

TransformFn lerp_transform_fn(const TransformFn& a, const TransformFn& b, double t) {
  base::check(a.kind == b.kind && a.kind != TransformKind::Matrix, "TransformFn::lerp requires matching primitives");
  TransformFn out{a.kind, {}};
  for (std::size_t i = 0; i < value_count(a.kind); ++i) {
    const double v = a.v[i] + t * (b.v[i] - a.v[i]);
    out.v[i] = v == 0 ? 0.0 : v;
  }
  return out;
}

TransformList lerp_transform_lists(const TransformList& from, const TransformList& to, double t) {
  if (t == 0) return from;
  if (t == 1) return to;
  const std::size_t i = matching_prefix(from, to);
  TransformList out;
  out.reserve(std::max(from.size(), to.size()));
  for (std::size_t k = 0; k < i; ++k) out.push_back(lerp_transform_fn(from[k], to[k], t));
  if (i == from.size() && !has_matrix(to, i)) {
    for (std::size_t k = i; k < to.size(); ++k) out.push_back(lerp_transform_fn(identity_of(to[k].kind), to[k], t));
    return out;
  }
  if (i == to.size() && !has_matrix(from, i)) {
    for (std::size_t k = i; k < from.size(); ++k)
      out.push_back(lerp_transform_fn(from[k], identity_of(from[k].kind), t));
    return out;
  }
  auto A = decompose_affine(suffix_matrix(from, i));
  auto B = decompose_affine(suffix_matrix(to, i));
  base::check(A.has_value() && B.has_value(), "interpolable suffix");
  constexpr double kPi = 3.141592653589793;
  if (std::fabs(A->angle - B->angle) > kPi) (A->angle < B->angle ? A->angle : B->angle) += 2 * kPi;
  auto mix = [&](double a, double b) { return a + t * (b - a); };
  const AffineParts P{mix(A->tx, B->tx), mix(A->ty, B->ty), mix(A->sx, B->sx),
                      mix(A->sy, B->sy), mix(A->skew, B->skew), mix(A->angle, B->angle)};
  const AffineMatrix m = recompose_affine(P);
  TransformFn fn{TransformKind::Matrix, {m.a, m.b, m.c, m.d, m.e, m.f}};
  for (auto& v : fn.v)
    if (v == 0) v = 0;
  out.push_back(fn);
  return out;
}

}  // namespace motion
