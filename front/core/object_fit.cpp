#include "front/core/object_fit.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "num/decimal.h"

namespace front::core {

Rect object_fit_rect(std::string_view fit, const std::vector<BatchValue>* position, double width, double height,
                     const Rect& box) {
  if (!(width > 0) || !(height > 0) || !(box.width > 0) || !(box.height > 0)) return {};
  double s;
  if (fit == "cover") {
    s = std::max(box.width / width, box.height / height);
  } else if (fit == "none") {
    s = 1;
  } else {
    s = std::min(box.height / height, box.width / width);
    if (fit == "scale-down") s = std::min(s, 1.0);
  }
  double w = fit == "fill" ? box.width : width * s;
  double h = fit == "fill" ? box.height : height * s;
  if (position && position->size() == 2) {
    auto ox = (*position)[0].length(box.width - w);
    auto oy = (*position)[1].length(box.height - h);
    if (ox && oy && std::isfinite(*ox) && std::isfinite(*oy)) return {box.x + *ox, box.y + *oy, w, h};
  }
  return {box.x + (box.width - w) * 0.5, box.y + (box.height - h) * 0.5, w, h};
}

namespace icon_path {
namespace {
std::vector<std::string_view> tokens(std::string_view s, std::string_view separators) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && separators.find(s[i]) != std::string_view::npos) ++i;
    std::size_t j = i;
    while (j < s.size() && separators.find(s[j]) == std::string_view::npos) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}
std::optional<double> number(std::string_view t) {
  auto r = num::parse_f64(t);
  if (!r || !std::isfinite(*r)) return std::nullopt;
  return *r;
}
}  // namespace

std::optional<std::vector<SvgSegment>> path(std::string_view text) {
  auto t = tokens(text, " ");
  std::vector<SvgSegment> out;
  for (std::size_t i = 0; i < t.size();) {
    std::string_view cmd = t[i++];
    SvgSegment seg;
    int count;
    if (cmd == "M") {
      seg.tag = SvgSegment::Tag::move;
      count = 2;
    } else if (cmd == "L") {
      seg.tag = SvgSegment::Tag::line;
      count = 2;
    } else if (cmd == "C") {
      seg.tag = SvgSegment::Tag::curve;
      count = 6;
    } else if (cmd == "Z") {
      seg.tag = SvgSegment::Tag::close;
      count = 0;
    } else {
      return std::nullopt;
    }
    for (int k = 0; k < count; ++k) {
      if (i >= t.size()) return std::nullopt;
      auto n = number(t[i++]);
      if (!n) return std::nullopt;
      seg.v[static_cast<std::size_t>(k)] = static_cast<float>(*n);
    }
    out.push_back(seg);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::vector<std::vector<SvgSegment>> paths(std::string_view text) {
  std::vector<std::vector<SvgSegment>> out;
  for (auto piece : tokens(text, ";"))
    if (auto p = path(piece)) out.push_back(std::move(*p));
  return out;
}

Rect view_box(std::string_view text) {
  auto t = tokens(text, " \t\n\r,");
  if (t.size() == 4) {
    std::array<double, 4> v{};
    bool ok = true;
    for (std::size_t i = 0; i < 4 && ok; ++i) {
      auto n = number(t[i]);
      ok = n.has_value();
      if (ok) v[i] = *n;
    }
    if (ok && v[2] > 0 && v[3] > 0) return {v[0], v[1], v[2], v[3]};
  }
  return {0, 0, 24, 24};
}

bool even_odd(const std::optional<std::string>& rule) { return rule == "evenodd"; }

std::pair<double, double> fitted_size(const Rect& vb, double point_size) {
  double scale = point_size / std::max(vb.width, vb.height);
  return {vb.width * scale, vb.height * scale};
}

std::array<double, 6> aspect_fit_transform(const Rect& s, const Rect& d) {
  double k = std::min(d.height / s.height, d.width / s.width);
  return {k, 0, 0, k, d.x + (d.width - s.width * k) * 0.5 - k * s.x, d.y + (d.height - s.height * k) * 0.5 - k * s.y};
}

Rect fit_rect(std::string_view fit, const std::vector<BatchValue>* position, const Rect& vb, double point_size,
              const Rect& box) {
  auto [w, h] = fitted_size(vb, point_size);
  return object_fit_rect(fit, position, w, h, box);
}

}  // namespace icon_path

bool inline_is_link(const InlineText& t) {
  auto it = t.props.find("href");
  return it != t.props.end() && !it->second.empty();
}

bool inline_has_hit_slop(const InlineText& t) {
  return std::any_of(t.style.hit_slop.begin(), t.style.hit_slop.end(), [](double d) { return d > 0; });
}

std::vector<std::pair<std::uint32_t, double>> opacity_groups(const InlineText& t,
                                                             const std::map<std::uint32_t, InlineText>& runs) {
  std::vector<const InlineText*> chain{&t};
  std::set<std::uint32_t> seen{t.id};
  for (const InlineText* at = &t;;) {
    auto it = runs.find(at->parent);
    if (it == runs.end() || !seen.insert(it->first).second) break;  // missing, or a cycle
    at = &it->second;
    chain.push_back(at);
  }
  std::vector<std::pair<std::uint32_t, double>> out;
  double p = 1;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    double o = (*it)->opacity;
    if (o != p && p > 0) out.emplace_back((*it)->id, o / p);
    p = o;
  }
  return out;
}

}  // namespace front::core
