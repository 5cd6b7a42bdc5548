#include "kernel/chrome/path_geometry.h"

#include <cmath>
#include <limits>

namespace kernel::chrome {

namespace {

constexpr double kDegree = 0.017453292519943295;
thread_local std::uint64_t t_pieces = 0;

struct P64 {
  double x, y;
};
P64 wide(PathPoint p) {
  return {p.x, p.y};
}
bool finite(PathPoint p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}
double dist(P64 a, P64 b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

double cubic_len(P64 p0, P64 p1, P64 p2, P64 p3, int depth) {
  ++t_pieces;
  double chord = dist(p0, p3);
  double polygon = dist(p0, p1) + dist(p1, p2) + dist(p2, p3);
  // A non-finite point never settles the tolerance test: stop at once
  // rather than subdividing to the full depth.
  if (!std::isfinite(chord) || !std::isfinite(polygon)) return (chord + polygon) / 2;
  if (depth >= 16 || polygon - chord <= std::max(polygon, 1.0) * 1e-6) return (chord + polygon) / 2;
  auto mid = [](P64 a, P64 b) { return P64{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
  P64 a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
  P64 d = mid(a, b), e = mid(b, c), m = mid(d, e);
  return cubic_len(p0, a, d, m, depth + 1) + cubic_len(m, e, c, p3, depth + 1);
}

std::pair<double, double> cos_sin(double angle) {
  double r = std::fmod(angle, 360.0);
  if (r < 0) r += 360;
  if (r == 0) return {1, 0};
  if (r == 90) return {0, 1};
  if (r == 180) return {-1, 0};
  if (r == 270) return {0, -1};
  return {std::cos(angle * kDegree), std::sin(angle * kDegree)};
}

}  // namespace

Path transform_path(const Path& path, const Transform2D& m) {
  for (float v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v)) return {};
  Path out;
  out.reserve(path.size());
  auto map = [&](PathPoint& p) {
    if (!finite(p)) return false;
    double x = static_cast<double>(m.a) * p.x + static_cast<double>(m.c) * p.y + m.e;
    double y = static_cast<double>(m.b) * p.x + static_cast<double>(m.d) * p.y + m.f;
    p = {static_cast<float>(x), static_cast<float>(y)};
    return finite(p);
  };
  for (PathCommand c : path) {
    bool ok = true;
    switch (c.kind) {
      case PathCommand::MoveTo:
      case PathCommand::LineTo:
        ok = map(c.p1);
        break;
      case PathCommand::CubicTo:
        ok = map(c.p1) && map(c.p2) && map(c.p3);
        break;
      case PathCommand::Close:
        break;
    }
    if (!ok) return {};
    out.push_back(c);
  }
  return out;
}

std::optional<PathRect> path_bounds(const Path& path) {
  if (path.empty()) return std::nullopt;
  for (const PathCommand& c : path) {
    if ((c.kind == PathCommand::MoveTo || c.kind == PathCommand::LineTo) && !finite(c.p1))
      return std::nullopt;
    if (c.kind == PathCommand::CubicTo && !(finite(c.p1) && finite(c.p2) && finite(c.p3)))
      return std::nullopt;
  }
  double inf = std::numeric_limits<double>::infinity();
  double min_x = inf, min_y = inf, max_x = -inf, max_y = -inf;
  bool any = false;
  auto include = [&](double x, double y) {
    min_x = std::min(min_x, x);
    min_y = std::min(min_y, y);
    max_x = std::max(max_x, x);
    max_y = std::max(max_y, y);
    any = true;
  };
  P64 cur{0, 0};
  for (const PathCommand& c : path) {
    switch (c.kind) {
      case PathCommand::MoveTo:
      case PathCommand::LineTo:
        include(c.p1.x, c.p1.y);
        cur = wide(c.p1);
        break;
      case PathCommand::CubicTo: {
        P64 p0 = cur, p1 = wide(c.p1), p2 = wide(c.p2), p3 = wide(c.p3);
        include(p3.x, p3.y);
        for (int axis = 0; axis < 2; ++axis) {
          auto pick = [axis](P64 p) { return axis == 0 ? p.x : p.y; };
          double A = -pick(p0) + 3 * pick(p1) - 3 * pick(p2) + pick(p3);
          double B = 2 * (pick(p0) - 2 * pick(p1) + pick(p2));
          double C = pick(p1) - pick(p0);
          double ts[2];
          int n = 0;
          if (std::fabs(A) < 1e-12) {
            if (std::fabs(B) >= 1e-12) ts[n++] = -C / B;
          } else {
            double D = B * B - 4 * A * C;
            if (D >= 0) {
              ts[n++] = (std::sqrt(D) - B) / (2 * A);
              ts[n++] = (-B - std::sqrt(D)) / (2 * A);
            }
          }
          for (int i = 0; i < n; ++i) {
            double t = ts[i];
            if (!(t > 0 && t < 1)) continue;
            double u = 1 - t;
            double x = u * u * u * p0.x + 3 * t * u * u * p1.x + 3 * t * t * u * p2.x + t * t * t * p3.x;
            double y = u * u * u * p0.y + 3 * t * u * u * p1.y + 3 * t * t * u * p2.y + t * t * t * p3.y;
            if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
            include(x, y);
          }
        }
        cur = p3;
        break;
      }
      case PathCommand::Close:
        break;
    }
  }
  if (!any) return std::nullopt;
  PathRect r{static_cast<float>(min_x), static_cast<float>(min_y), static_cast<float>(max_x - min_x),
             static_cast<float>(max_y - min_y)};
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height))
    return std::nullopt;
  return r;
}

double cubic_length(PathPoint p0, PathPoint p1, PathPoint p2, PathPoint p3, int depth) {
  return cubic_len(wide(p0), wide(p1), wide(p2), wide(p3), depth);
}

std::uint64_t cubic_length_pieces() {
  return t_pieces;
}

double path_length(const Path& path) {
  double total = 0;
  P64 cur{0, 0}, start{0, 0};
  for (const PathCommand& c : path) {
    switch (c.kind) {
      case PathCommand::MoveTo:
        if (!finite(c.p1)) return std::numeric_limits<double>::quiet_NaN();
        cur = start = wide(c.p1);
        break;
      case PathCommand::LineTo:
        if (!finite(c.p1)) return std::numeric_limits<double>::quiet_NaN();
        total += dist(cur, wide(c.p1));
        cur = wide(c.p1);
        break;
      case PathCommand::CubicTo:
        if (!(finite(c.p1) && finite(c.p2) && finite(c.p3)))
          return std::numeric_limits<double>::quiet_NaN();
        total += cubic_len(cur, wide(c.p1), wide(c.p2), wide(c.p3), 0);
        cur = wide(c.p3);
        break;
      case PathCommand::Close:
        total += dist(cur, start);
        cur = start;
        break;
    }
  }
  return total;
}

Transform2D svg_transform_matrix(const style::TransformItem& t) {
  using K = style::TransformItem;
  if (t.kind == K::Rotate && (t.b != 0 || t.c != 0)) {
    auto [cs64, sn64] = cos_sin(t.a);
    float cs = static_cast<float>(cs64), sn = static_cast<float>(sn64);
    float cx = t.b, cy = t.c;
    return {cs, sn, -sn, cs, cx - cx * cs + cy * sn, cy - cx * sn - cy * cs};
  }
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  switch (t.kind) {
    case K::Matrix:
      a = t.a, b = t.b, c = t.c, d = t.d, e = t.e, f = t.f;
      break;
    case K::Translate:
      e = t.a, f = t.b;
      break;
    case K::Scale:
      a = t.a, d = t.b;
      break;
    case K::Rotate: {
      auto [cs, sn] = cos_sin(t.a);
      a = cs, b = sn, c = -sn, d = cs;
      break;
    }
    case K::SkewX:
      c = std::tan(t.a * kDegree);
      break;
    case K::SkewY:
      b = std::tan(t.a * kDegree);
      break;
    default:
      b = std::tan(static_cast<double>(t.b) * kDegree);
      c = std::tan(static_cast<double>(t.a) * kDegree);
      break;
  }
  return {static_cast<float>(a), static_cast<float>(b), static_cast<float>(c),
          static_cast<float>(d), static_cast<float>(e), static_cast<float>(f)};
}

}  // namespace kernel::chrome
