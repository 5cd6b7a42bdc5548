#include "front/core/clip_geometry.h"

#include <algorithm>
#include <cmath>

namespace front::core::clip_geometry {
namespace {

using Kind = ClipPath::Step::Kind;
constexpr double kKappa = 0.5522848;

void add(ClipPath& p, Kind k, std::initializer_list<double> v) {
  ClipPath::Step s{k, {}};
  std::copy(v.begin(), v.end(), s.v.begin());
  p.steps.push_back(s);
}

}  // namespace

double radius(int axis, const std::vector<double>& v, double c, double s) {
  std::size_t i = axis == 2 ? 4 : 6;
  double px = v[i], pct = v[i + 1];
  if (pct == 0 && px == -1) return std::min(std::fabs(c), std::fabs(s - c));
  if (pct == 0 && px == -2) return std::max(std::fabs(c), std::fabs(s - c));
  return std::max(0.0, px + s * pct / 100);
}

std::optional<InsetFrame> inset_frame(const std::vector<double>& v, double width, double height) {
  if (v.size() != 24) return std::nullopt;
  double top = v[0] + height * v[1] / 100, right = v[2] + width * v[3] / 100;
  double bottom = v[4] + height * v[5] / 100, left = v[6] + width * v[7] / 100;
  if (height < top + bottom) {
    double f = height / (top + bottom);
    top *= f;
    bottom *= f;
  }
  if (width < left + right) {
    double f = width / (left + right);
    left *= f;
    right *= f;
  }
  double w = std::max(0.0, width - left - right), h = std::max(0.0, height - top - bottom);
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  InsetFrame f{{left, top, w, h}, {}};
  for (std::size_t j = 0; j < 4; ++j) {
    f.radii[j].first = std::max(0.0, v[8 + 2 * j] + width * v[9 + 2 * j] / 100);
    f.radii[j].second = std::max(0.0, v[16 + 2 * j] + height * v[17 + 2 * j] / 100);
  }
  auto& r = f.radii;
  double sums[4][2] = {{r[0].first + r[1].first, w},
                       {r[3].first + r[2].first, w},
                       {r[0].second + r[3].second, h},
                       {r[1].second + r[2].second, h}};
  double scale = 1;
  for (auto& s : sums)
    if (s[0] > 0) scale = std::min(scale, s[1] / s[0]);
  for (auto& p : r) {
    p.first *= scale;
    p.second *= scale;
  }
  return f;
}

std::optional<ClipPath> shape_path(std::string_view shape, const std::vector<double>& v, double width,
                                   double height) {
  ClipPath p;
  if (shape == "polygon" && v.size() >= 4 && v.size() % 4 == 0) {
    for (std::size_t i = 0; i < v.size() / 4; ++i) {
      double x = v[4 * i] + width * v[4 * i + 1] / 100, y = v[4 * i + 2] + height * v[4 * i + 3] / 100;
      add(p, i == 0 ? Kind::move : Kind::line, {x, y});
    }
    add(p, Kind::close, {});
    return p;
  }
  if (shape == "inset" && v.size() == 24) {
    auto f = inset_frame(v, width, height);
    if (!f) return p;
    auto [x, y, w, h] = std::array{f->rect.x, f->rect.y, f->rect.width, f->rect.height};
    auto [tl, tr, br, bl] = f->radii;
    const double k = kKappa;
    add(p, Kind::move, {x + tl.first, y});
    add(p, Kind::line, {x + w - tr.first, y});
    add(p, Kind::curve, {x + w - tr.first + k * tr.first, y, x + w, y + tr.second - k * tr.second, x + w, y + tr.second});
    add(p, Kind::line, {x + w, y + h - br.second});
    add(p, Kind::curve, {x + w, y + h - br.second + k * br.second, x + w - br.first + k * br.first, y + h,
                         x + w - br.first, y + h});
    add(p, Kind::line, {x + bl.first, y + h});
    add(p, Kind::curve, {x + bl.first - k * bl.first, y + h, x, y + h - bl.second + k * bl.second, x,
                         y + h - bl.second});
    add(p, Kind::line, {x, y + tl.second});
    add(p, Kind::curve, {x, y + tl.second - k * tl.second, x + tl.first - k * tl.first, y, x + tl.first, y});
    add(p, Kind::close, {});
    return p;
  }
  if ((shape == "circle" || shape == "ellipse") && v.size() == 8) {
    double cx = v[0] + width * v[1] / 100, cy = v[2] + height * v[3] / 100;
    double rx = radius(2, v, cx, width), ry = radius(3, v, cy, height);
    if (shape == "circle") {
      double r;
      if (v[5] != 0) {
        r = std::max(0.0, v[4] + v[5] * (std::sqrt(width * width + height * height) / std::sqrt(2.0)) / 100);
      } else if (v[4] == -1) {
        r = std::min(rx, ry);
      } else if (v[4] == -2) {
        r = std::max(rx, ry);
      } else {
        r = std::max(0.0, v[4]);
      }
      rx = ry = r;
    }
    if (!(rx > 0) || !(ry > 0)) return p;
    add(p, Kind::ellipse, {cx - rx, cy - ry, 2 * rx, 2 * ry});
    return p;
  }
  return std::nullopt;
}

std::optional<ClipPath> path(const BatchValue& value, double width, double height) {
  auto m = value.object();
  if (!m || m->empty()) return std::nullopt;
  auto shape = m->find("shape");
  auto values = m->find("values");
  auto shape_text = shape ? shape->string_value() : std::nullopt;
  auto numbers = values ? values->number_array() : std::nullopt;
  if (shape_text && numbers) return shape_path(*shape_text, *numbers, width, height);
  auto commands = m->find("commands");
  auto list = commands ? commands->array() : nullptr;
  if (!list || list->empty()) return std::nullopt;
  ClipPath p;
  for (const auto& c : *list) {
    auto cmd = c.array();
    if (!cmd || cmd->empty()) continue;
    auto letter = cmd->front().string_value();
    auto coords = cmd->back().number_array();
    if (!letter || !cmd->back().array() || !coords) continue;
    const auto& n = *coords;
    if (*letter == "M" && n.size() == 2) add(p, Kind::move, {n[0], n[1]});
    else if (*letter == "L" && n.size() == 2) add(p, Kind::line, {n[0], n[1]});
    else if (*letter == "Q" && n.size() == 4) add(p, Kind::quad, {n[0], n[1], n[2], n[3]});
    else if (*letter == "C" && n.size() == 6) add(p, Kind::curve, {n[0], n[1], n[2], n[3], n[4], n[5]});
    else if (*letter == "Z") add(p, Kind::close, {});
  }
  return p;
}

}  // namespace front::core::clip_geometry
