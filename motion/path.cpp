#include "motion/path.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/utf.h"
#include "num/decimal.h"
#include "num/float_text.h"

namespace motion {
namespace {

constexpr double kF32Max = 3.4028234663852886e38;
constexpr double kHuge = 16777216;
constexpr double kPi = 3.141592653589793;

bool sep_ws(char c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool digit(char c) { return c >= '0' && c <= '9'; }

struct Parser {
  std::string_view t;
  std::size_t pos = 0;

  void skip_ws() {
    while (pos < t.size() && sep_ws(t[pos])) ++pos;
  }
  void skip_separators() {
    skip_ws();
    if (pos < t.size() && t[pos] == ',') {
      ++pos;
      skip_ws();
    }
  }
  std::optional<float> number() {
    skip_separators();
    const std::size_t start = pos;
    if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) ++pos;
    std::size_t digits = 0;
    while (pos < t.size() && digit(t[pos])) ++pos, ++digits;
    if (pos < t.size() && t[pos] == '.') {
      const std::size_t save = pos;
      ++pos;
      std::size_t frac = 0;
      while (pos < t.size() && digit(t[pos])) ++pos, ++frac;
      if (frac == 0) pos = save;  // a point with no digit after it ends the number
      digits += frac;
    }
    if (digits == 0) {
      pos = start;
      return std::nullopt;
    }
    if (pos < t.size() && (t[pos] == 'e' || t[pos] == 'E')) {
      std::size_t p = pos + 1;
      if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
      if (p < t.size() && digit(t[p])) {
        pos = p;
        while (pos < t.size() && digit(t[pos])) ++pos;
      }
    }
    std::string_view text = t.substr(start, pos - start);
    if (text.starts_with('+')) text.remove_prefix(1);
    auto v = num::parse_f32(text);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return *v;
  }
  std::optional<float> flag() {
    skip_separators();
    if (pos < t.size() && (t[pos] == '0' || t[pos] == '1')) return static_cast<float>(t[pos++] - '0');
    return std::nullopt;
  }
};

struct Builder {
  ParsedPath& out;
  float cx = 0, cy = 0, sx = 0, sy = 0;
  bool open = false;
  enum class Prev { None, Cubic, Quad } prev = Prev::None;
  float px = 0, py = 0;  // remembered control

  void push(PathSegment::Kind k, std::initializer_list<float> v) {
    PathSegment s;
    s.kind = k;
    std::copy(v.begin(), v.end(), s.v.begin());
    out.segments.push_back(s);
  }
  void ensure_open() {
    if (!open) {
      push(PathSegment::MoveTo, {cx, cy});
      sx = cx;
      sy = cy;
      open = true;
    }
  }
  void quad_to(float qx, float qy, float ex, float ey, bool f64) {
    if (f64) {
      const double k = 0.6666666666666666;
      push(PathSegment::CubicTo,
           {static_cast<float>(cx + k * (double{qx} - cx)), static_cast<float>(cy + k * (double{qy} - cy)),
            static_cast<float>(ex + k * (double{qx} - ex)), static_cast<float>(ey + k * (double{qy} - ey)), ex, ey});
    } else {
      const float k = 0.6666667f;
      push(PathSegment::CubicTo, {cx + k * (qx - cx), cy + k * (qy - cy), ex + k * (qx - ex), ey + k * (qy - ey), ex, ey});
    }
  }
  void arc(const PathCommand& c) {
    const double x0 = cx, y0 = cy, x = c.args[5], y = c.args[6];
    if (x0 == x && y0 == y) return;
    double rx = std::fabs(c.args[0]), ry = std::fabs(c.args[1]);
    if (rx == 0 || ry == 0) {
      push(PathSegment::LineTo, {static_cast<float>(x), static_cast<float>(y)});
      return;
    }
    const double phi = c.args[2] * 0.017453292519943295;
    const double cp = std::cos(phi), sp = std::sin(phi);
    const double hx = (x0 - x) / 2, hy = (y0 - y) / 2;
    const double x1 = cp * hx + sp * hy, y1 = -sp * hx + cp * hy;
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    bool huge = false;
    if (lambda > 1) {
      const double s = std::sqrt(lambda);
      rx *= s;
      ry *= s;
      const double reach = std::max({std::fabs(x0), std::fabs(y0), std::fabs(x), std::fabs(y)}) + std::hypot(hx, hy) + kHuge;
      huge = std::max(rx, ry) > reach;
    }
    const bool large = c.args[3] != 0, sweep = c.args[4] != 0;
    double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double root = den > 0 ? std::sqrt(std::max(num, 0.0) / den) : 0;
    if (large == sweep) root = -root;
    const double ccx1 = root * rx * y1 / ry, ccy1 = -root * ry * x1 / rx;
    const double ccx = cp * ccx1 - sp * ccy1 + (x0 + x) / 2, ccy = sp * ccx1 + cp * ccy1 + (y0 + y) / 2;
    auto angle = [](double ux, double uy, double vx, double vy) {
      const double dot = ux * vx + uy * vy, len = std::hypot(ux, uy) * std::hypot(vx, vy);
      double a = std::acos(std::clamp(dot / len, -1.0, 1.0));
      if (ux * vy - uy * vx < 0) a = -a;
      return a;
    };
    const double theta1 = angle(1, 0, (x1 - ccx1) / rx, (y1 - ccy1) / ry);
    double dtheta = angle((x1 - ccx1) / rx, (y1 - ccy1) / ry, (-x1 - ccx1) / rx, (-y1 - ccy1) / ry);
    dtheta = std::fmod(dtheta, 2 * kPi);
    if (!sweep && dtheta > 0) dtheta -= 2 * kPi;
    else if (sweep && dtheta < 0) dtheta += 2 * kPi;
    const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(dtheta) / (kPi / 2))));
    const double step = dtheta / n;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const std::size_t first = out.segments.size();
    auto point = [&](double a) {
      const double ex = rx * std::cos(a), ey = ry * std::sin(a);
      return std::pair{cp * ex - sp * ey + ccx, sp * ex + cp * ey + ccy};
    };
    auto deriv = [&](double a) {
      const double dx = -rx * std::sin(a), dy = ry * std::cos(a);
      return std::pair{cp * dx - sp * dy, sp * dx + cp * dy};
    };
    double a = theta1;
    for (int i = 0; i < n; ++i) {
      const double b = a + step;
      auto [p0x, p0y] = point(a);
      auto [p1x, p1y] = point(b);
      if (i == n - 1) {
        p1x = x;
        p1y = y;
      }
      auto [d0x, d0y] = deriv(a);
      auto [d1x, d1y] = deriv(b);
      push(PathSegment::CubicTo, {static_cast<float>(p0x + k * d0x), static_cast<float>(p0y + k * d0y),
                                  static_cast<float>(p1x - k * d1x), static_cast<float>(p1y - k * d1y),
                                  static_cast<float>(p1x), static_cast<float>(p1y)});
      a = b;
    }
    if (huge) {
      bool beyond = false;
      for (std::size_t i = first; i < out.segments.size(); ++i)
        for (float v : out.segments[i].v)
          if (std::fabs(v) > kHuge) beyond = true;
      if (beyond) {
        out.segments.resize(first);
        push(PathSegment::LineTo, {static_cast<float>(x), static_cast<float>(y)});
      }
    }
  }

  bool append(const PathCommand& c) {
    for (double v : c.args)
      if (!std::isfinite(v)) return false;
    const std::size_t first = out.segments.size();
    const auto f = [&](int i) { return static_cast<float>(c.args[i]); };
    const float saved_cx = cx, saved_cy = cy, saved_sx = sx, saved_sy = sy;
    const bool saved_open = open;
    const Prev saved_prev = prev;
    const float saved_px = px, saved_py = py;
    Prev next = Prev::None;
    switch (c.letter) {
      case 'M':
        push(PathSegment::MoveTo, {f(0), f(1)});
        cx = sx = f(0);
        cy = sy = f(1);
        open = true;
        break;
      case 'Z':
        if (open) {
          push(PathSegment::Close, {});
          cx = sx;
          cy = sy;
          open = false;
        }
        break;
      default:
        ensure_open();
        switch (c.letter) {
          case 'L':
            push(PathSegment::LineTo, {f(0), f(1)});
            cx = f(0), cy = f(1);
            break;
          case 'H':
            push(PathSegment::LineTo, {f(0), cy});
            cx = f(0);
            break;
          case 'V':
            push(PathSegment::LineTo, {cx, f(0)});
            cy = f(0);
            break;
          case 'C':
            push(PathSegment::CubicTo, {f(0), f(1), f(2), f(3), f(4), f(5)});
            px = f(2), py = f(3), next = Prev::Cubic;
            cx = f(4), cy = f(5);
            break;
          case 'S': {
            const float x1 = prev == Prev::Cubic ? 2 * cx - px : cx;
            const float y1 = prev == Prev::Cubic ? 2 * cy - py : cy;
            push(PathSegment::CubicTo, {x1, y1, f(0), f(1), f(2), f(3)});
            px = f(0), py = f(1), next = Prev::Cubic;
            cx = f(2), cy = f(3);
            break;
          }
          case 'Q':
            quad_to(f(0), f(1), f(2), f(3), false);
            px = f(0), py = f(1), next = Prev::Quad;
            cx = f(2), cy = f(3);
            break;
          case 'T': {
            const float qx = prev == Prev::Quad ? 2 * cx - px : cx;
            const float qy = prev == Prev::Quad ? 2 * cy - py : cy;
            quad_to(qx, qy, f(0), f(1), true);
            px = qx, py = qy, next = Prev::Quad;
            cx = f(0), cy = f(1);
            break;
          }
          case 'A':
            arc(c);
            cx = f(5), cy = f(6);
            break;
        }
    }
    prev = next;
    for (std::size_t i = first; i < out.segments.size(); ++i)
      for (float v : out.segments[i].v)
        if (!(std::fabs(double{v}) <= kF32Max)) {
          out.segments.resize(first);
          cx = saved_cx, cy = saved_cy, sx = saved_sx, sy = saved_sy, open = saved_open;
          prev = saved_prev, px = saved_px, py = saved_py;
          return false;
        }
    return true;
  }
};

int arg_count(char upper) {
  switch (upper) {
    case 'A': return 7;
    case 'C': return 6;
    case 'S': case 'Q': return 4;
    case 'M': case 'L': case 'T': return 2;
    case 'H': case 'V': return 1;
    case 'Z': return 0;
    default: return -1;
  }
}

bool unicode_space(char32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 133 || c == 160 || c == 5760 || (c >= 8192 && c <= 8202) ||
         c == 8232 || c == 8233 || c == 8239 || c == 8287 || c == 12288;
}

}  // namespace

ParsedPath parse_path_data(std::string_view text) {
  ParsedPath out;
  Parser p{text};
  Builder b{out};
  p.skip_ws();
  if (p.pos < text.size() && text[p.pos] == ',') ++p.pos;
  char letter = 0;
  bool error = false;
  bool first = true;
  for (;;) {
    p.skip_separators();
    if (p.pos >= text.size()) break;
    const char ch = text[p.pos];
    char cmd;
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
      cmd = ch;
      ++p.pos;
    } else if (digit(ch) || ch == '+' || ch == '-' || ch == '.') {
      if (letter == 0 || letter == 'Z' || letter == 'z') {
        error = true;
        break;
      }
      cmd = letter == 'M' ? 'L' : letter == 'm' ? 'l' : letter;
    } else {
      break;
    }
    const bool relative = cmd >= 'a' && cmd <= 'z';
    const char upper = relative ? static_cast<char>(cmd - 32) : cmd;
    if (first && upper != 'M') {
      error = true;
      break;
    }
    const int n = arg_count(upper);
    if (n < 0) {
      error = true;
      break;
    }
    PathCommand c;
    c.letter = upper;
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
      std::optional<float> v = upper == 'A' && (i == 3 || i == 4) ? p.flag() : p.number();
      if (!v) ok = false;
      else c.args[i] = *v;
    }
    if (!ok) {
      error = true;
      break;
    }
    if (relative) {
      auto add = [&](int i, float base) { c.args[i] = static_cast<float>(static_cast<float>(c.args[i]) + base); };
      switch (upper) {
        case 'H': add(0, b.cx); break;
        case 'V': add(0, b.cy); break;
        case 'A': add(5, b.cx); add(6, b.cy); break;
        case 'Z': break;
        default:
          for (int i = 0; i + 1 < n; i += 2) {
            add(i, b.cx);
            add(i + 1, b.cy);
          }
      }
    }
    if (!b.append(c)) {
      error = true;
      break;
    }
    out.commands.push_back(c);
    out.command_ends.push_back(out.segments.size());
    letter = cmd;
    first = false;
  }
  if (!error) {
    // Only white space may follow, and the last non-white character is no comma.
    std::size_t pos = p.pos;
    bool clean = true;
    while (pos < text.size()) {
      const char32_t c = base::decode_utf8(text, pos);
      if (!unicode_space(c)) clean = false;
    }
    std::size_t end = text.size();
    while (end > 0 && sep_ws(text[end - 1])) --end;
    out.complete = clean && !(end > 0 && text[end - 1] == ',');
  }
  return out;
}

std::vector<float> read_path_numbers(std::string_view text) {
  std::vector<float> out;
  Parser p{text};
  while (auto v = p.number()) out.push_back(*v);
  return out;
}

std::optional<std::vector<PathSegment>> path_if_complete(std::string_view text) {
  auto p = parse_path_data(text);
  if (!p.complete || p.segments.empty()) return std::nullopt;
  return std::move(p.segments);
}

std::vector<PathCommand> lerp_path_commands(const std::vector<PathCommand>& from, const std::vector<PathCommand>& to,
                                            double t) {
  const std::size_t n = std::min(from.size(), to.size());
  std::vector<PathCommand> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    out[i].letter = from[i].letter;
    for (std::size_t k = 0; k < 7; ++k)
      out[i].args[k] = std::clamp(from[i].args[k] + (to[i].args[k] - from[i].args[k]) * t, -kHuge, kHuge);
    if (from[i].letter == 'A')
      for (std::size_t k : {3u, 4u})
        out[i].args[k] = t <= 0 ? from[i].args[k] : t >= 1 ? to[i].args[k] : std::max(from[i].args[k], to[i].args[k]);
  }
  return out;
}

std::string write_path_commands(const std::vector<PathCommand>& commands) {
  std::string out;
  for (const auto& c : commands) {
    out += c.letter;
    const int n = arg_count(c.letter);
    for (int i = 0; i < n; ++i) {
      if (i) out += ' ';
      const double v = c.args[static_cast<std::size_t>(i)];
      if (c.letter == 'A' && (i == 3 || i == 4)) out += v != 0 ? '1' : '0';
      else if (v == 0) out += '0';
      else num::fmt_f64_shortest(out, v);
    }
  }
  return out;
}

}  // namespace motion
