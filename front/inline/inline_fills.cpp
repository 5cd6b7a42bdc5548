#include "front/inline/inline_fills.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "front/core/calculated_length.h"

namespace front::inline_text {

bool InlineBackground::operator==(const InlineBackground& o) const {
  bool same_boxes = boxes == o.boxes || (boxes && o.boxes && *boxes == *o.boxes);
  if (!(color == o.color && ascent == o.ascent && descent == o.descent && box == o.box && opacity == o.opacity &&
        radii == o.radii && reach == o.reach && border == o.border))
    return false;
  if (outer.size() != o.outer.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i) {
    const auto &a = outer[i], &b = o.outer[i];
    if (a != b && (!a || !b || !(*a == *b))) return false;
  }
  return same_boxes && clone == o.clone && clone_reaches == o.clone_reaches;
}

std::size_t InlineBackground::hash() const {
  std::size_t h = std::hash<double>{}(ascent) ^ (std::hash<double>{}(descent) << 1) ^ (std::size_t{box} << 2);
  for (double c : color) h ^= std::hash<double>{}(c) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

std::shared_ptr<const InlineBackground> InlineBackground::with_boxes(std::shared_ptr<const InlineBoxes> list) const {
  auto copy = std::make_shared<InlineBackground>();
  copy->color = color;
  copy->ascent = ascent;
  copy->descent = descent;
  copy->opacity = opacity;
  copy->clone = clone;
  copy->clone_reaches = clone_reaches;
  copy->boxes = std::move(list);
  return copy;
}

double resolve_radius(const core::InlineRadius& r, double basis) {
  double v = r.calc ? r.calc->resolve(basis) : r.px + basis * r.pct / 100;
  return std::isnan(v) || v < 0 ? 0 : v;
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Piece {
  double lo = 0, hi = 0;
  std::optional<std::int64_t> box;
  Color color;
  std::shared_ptr<const InlineBackground> fill;
};

const InlineBoxes::Box* box_at(const InlineBackground& bg, std::int64_t k) {
  if (!bg.boxes || k < 0 || static_cast<std::size_t>(k) >= bg.boxes->boxes.size()) return nullptr;
  return &bg.boxes->boxes[static_cast<std::size_t>(k)];
}

bool intersects(const platform::text::TextRange& e, std::int64_t from, std::int64_t to) {
  return std::max(e.location, from) < std::min(e.end(), to);
}

std::pair<double, double> glyph_extent(const FillRun& run) {
  double lo = kInf, hi = -kInf;
  for (const FillGlyph& g : run.glyphs) {
    lo = std::min({lo, g.x, g.x + g.advance});
    hi = std::max({hi, g.x, g.x + g.advance});
  }
  return {lo, hi};
}

const InlineCloneReach* reach_for(const InlineBackground& bg, std::uint32_t id) {
  for (const auto& r : bg.clone_reaches)
    if (r.box == id) return &r;
  return nullptr;
}

}  // namespace

std::vector<LineFill> line_fills(const FillLine& line, double ox, double oy) {
  // 1. Backgrounds never cover the line's trailing white space.
  const double w = line.trailing_whitespace;
  double left_limit = -kInf, right_limit = kInf;
  if (!line.rtl) right_limit = w > 0 ? line.typographic_width - w : kInf;
  else left_limit = w > 0 ? 0 : -kInf;

  std::vector<Piece> pieces;
  std::set<std::int64_t> starts, ends;
  std::map<std::int64_t, std::shared_ptr<const InlineBackground>> by_room_run;

  // 2. Runs.
  for (const FillRun& run : line.runs) {
    if (!run.glyphs.empty()) {
      auto [lo, hi] = glyph_extent(run);
      for (const EmptyBoxes& e : run.empty_boxes) {
        if (!e.fill || !e.fill->boxes) continue;
        for (std::int64_t b : e.boxes) {
          const InlineBoxes::Box* box = box_at(*e.fill, b);
          if (!box) continue;
          double anchor = run.rtl ? lo + e.past : hi - e.past;
          pieces.push_back({anchor - (run.rtl ? box->after : box->before), anchor + (run.rtl ? box->before : box->after),
                            b, box->color, e.fill});
          starts.insert(b);
          ends.insert(b);
        }
      }
    }
    if (!run.background) continue;
    const auto& bg = run.background;
    if (run.room_run) by_room_run[*run.room_run] = bg;
    if (run.glyphs.empty()) continue;
    if (!bg->boxes) {
      auto [lo, hi] = glyph_extent(run);
      lo = std::max(left_limit, lo);
      hi = std::min(right_limit, hi);
      if (lo < hi) pieces.push_back({lo, hi, std::nullopt, bg->color, bg});
      continue;
    }
    const std::int64_t run_end = run.range.end();
    std::size_t edge = 0;
    for (std::size_t i = 1; i < run.glyphs.size(); ++i)
      if (run.glyphs[i].x + run.glyphs[i].advance > run.glyphs[edge].x + run.glyphs[edge].advance) edge = i;
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
      const FillGlyph& g = run.glyphs[i];
      std::int64_t c = g.index, cluster_end = run_end;
      for (const FillGlyph& other : run.glyphs)
        if (other.index > c && other.index < cluster_end) cluster_end = other.index;
      std::int64_t n = cluster_end - c;
      if (n <= 0) continue;
      double left = std::max(std::min(g.x, g.x + g.advance), left_limit);
      double right = std::max(g.x, g.x + g.advance);
      if (i == edge) right -= run.edge_room;
      right = std::min(right, right_limit);
      for (std::size_t k = 0; k < bg->boxes->boxes.size(); ++k) {
        const InlineBoxes::Box& box = bg->boxes->boxes[k];
        if (!intersects(box.extent, c, c + n)) continue;
        auto index = static_cast<std::int64_t>(k);
        if (!run.truncation) {
          if (box.extent.location >= c) starts.insert(index);
          if (cluster_end >= box.extent.end()) ends.insert(index);
        }
        if (!(left < right)) continue;
        double per = (right - left) / static_cast<double>(n);
        double s0 = static_cast<double>(std::max(box.extent.location, c) - c);
        double s1 = static_cast<double>(std::min(box.extent.end(), c + n) - c);
        double lo = run.rtl ? right - per * s1 : left + per * s0;
        double hi = run.rtl ? right - per * s0 : left + per * s1;
        if (lo < hi) pieces.push_back({lo, hi, index, box.color, bg});
      }
    }
  }

  // 3. Room the engine placed for inline edges.
  for (const PlacedRoom& r : line.rooms) {
    auto found = by_room_run.find(r.run_index);
    if (found == by_room_run.end() || !found->second->boxes) continue;
    const auto& bg = found->second;
    const auto& g = r.run_range;
    for (std::size_t k = 0; k < bg->boxes->boxes.size(); ++k) {
      const InlineBoxes::Box& box = bg->boxes->boxes[k];
      const auto& e = box.extent;
      if (!intersects(e, g.location, g.end())) continue;
      const InlineCloneReach* reach = reach_for(*bg, box.id);
      std::optional<double> room;
      using Kind = PlacedRoom::Kind;
      switch (r.kind) {
        case Kind::start: room = e.location == g.location ? box.before : r.width; break;
        case Kind::end: room = e.end() == g.end() ? box.after : r.width; break;
        case Kind::clone_start:
          if (reach) room = reach->start;
          else if (box.clone) room = box.before;
          break;
        case Kind::clone_end:
          if (reach) room = reach->end;
          else if (box.clone) room = box.after;
          break;
        case Kind::join_start:
          if (e.location < g.location) {
            if (reach) room = reach->join_start;
            else if (box.clone) room = box.before;
          }
          break;
        case Kind::join_end:
          if (g.end() < e.end()) {
            if (reach) room = reach->join_end;
            else if (box.clone) room = box.after;
          }
          break;
      }
      if (!room) continue;
      double width = std::min(*room, r.width);
      if (!(width > 0)) continue;
      double lo = r.text_left ? r.x : r.x + r.width - width;
      pieces.push_back({lo, lo + width, static_cast<std::int64_t>(k), box.color, bg});
    }
  }

  // 4. Outer boxes first, then left to right.
  auto depth = [](const Piece& p) -> std::int64_t {
    if (!p.box) return 0;
    const InlineBoxes::Box* b = box_at(*p.fill, *p.box);
    return b ? b->depth : 0;
  };
  std::stable_sort(pieces.begin(), pieces.end(), [&](const Piece& a, const Piece& b) {
    std::int64_t da = depth(a), db = depth(b);
    return da != db ? da < db : a.lo < b.lo;
  });

  // 5. Merge touching pieces of one background or one box.
  std::vector<Piece> merged;
  for (Piece& p : pieces) {
    if (!merged.empty()) {
      Piece& kept = merged.back();
      bool same = (!p.box && !kept.box && *p.fill == *kept.fill) || (p.box && kept.box && *p.box == *kept.box);
      if (same && p.lo <= kept.hi + 0.01) {
        kept.hi = std::max(kept.hi, p.hi);
        continue;
      }
    }
    merged.push_back(std::move(p));
  }

  // 6. Which sides show their border and rounded corners.
  std::vector<std::array<bool, 4>> flags(merged.size(), {false, false, false, false});
  std::set<std::int64_t> seen;
  for (std::size_t i = 0; i < merged.size(); ++i) {
    if (!merged[i].box || !seen.insert(*merged[i].box).second) continue;
    std::int64_t k = *merged[i].box;
    std::size_t first = i, last = i;
    for (std::size_t j = i + 1; j < merged.size(); ++j)
      if (merged[j].box == k) last = j;
    const InlineBackground& bg = *merged[first].fill;
    const InlineBoxes::Box* box = box_at(bg, k);
    if (!box) continue;
    bool left_side, right_side;
    if (box->clone) {
      left_side = right_side = true;
    } else if (!bg.boxes->rtl) {
      left_side = starts.contains(k);
      right_side = ends.contains(k);
    } else {
      left_side = ends.contains(k);
      right_side = starts.contains(k);
    }
    if (left_side) flags[first][0] = flags[first][3] = true;
    if (right_side) flags[last][1] = flags[last][2] = true;
  }

  // 7. The fills.
  std::vector<LineFill> out;
  out.reserve(merged.size());
  for (std::size_t i = 0; i < merged.size(); ++i) {
    const Piece& p = merged[i];
    const InlineBackground& bg = *p.fill;
    const InlineBoxes::Box* box = p.box && bg.boxes ? box_at(bg, *p.box) : nullptr;
    LineFill f;
    double top = bg.ascent + (box ? box->above : 0);
    double height = box ? top + bg.descent + box->below : bg.ascent + bg.descent;
    f.rect = {ox + p.lo, oy - top, p.hi - p.lo, height};
    std::array<CornerRadius, 4> radii{};
    bool rounded = false;
    if (box) {
      for (std::size_t c = 0; c < std::min<std::size_t>(4, box->radii.size()); ++c) {
        if (!flags[i][c]) continue;
        radii[c] = {resolve_radius(box->radii[c], f.rect.width), resolve_radius(box->radii[c], f.rect.height)};
        rounded = rounded || radii[c].first != 0 || radii[c].second != 0;
      }
    }
    if (rounded) f.corners = radii;
    f.color = p.color;
    f.opacity = box ? box->opacity : bg.opacity;
    if (box && box->border) {
      const InlineBorder& b = *box->border;
      auto width = [&](std::size_t s) { return s < b.widths.size() ? b.widths[s] : 0.0; };
      LineFill::Border border;
      border.widths = {width(0), flags[i][1] ? width(1) : 0, width(2), flags[i][0] ? width(3) : 0};
      border.colors = b.colors;
      border.styles = b.styles;
      if (rounded) border.radii = radii;
      f.border = std::move(border);
    }
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace front::inline_text
