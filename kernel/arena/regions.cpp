#include "kernel/arena/regions.h"

#include <algorithm>
#include <cmath>

#include "kernel/arena/bar_layout.h"
#include "kernel/arena/controls.h"
#include "kernel/arena/queries.h"
#include "kernel/arena/sources.h"

namespace kernel::arena {

namespace prop = kernel::style::prop;

namespace {

constexpr std::uint8_t kDisplayNone = 3;

std::int32_t registration_kind(const Arena& a, std::uint32_t slot) {
  const RegionRegistration* r = a.registration_of(slot);
  return r ? r->kind : -1;
}
bool display_none(const Arena& a, std::uint32_t slot) {
  return computed_keyword(a.style_of(slot), prop::display) == kDisplayNone;
}
std::uint32_t safe_area_bar_bits(const Arena& a, std::uint32_t slot) {
  const style::Field& f = style::read_field(a.style_of(slot).style, prop::safe_area_bar);
  if (const auto* u = std::get_if<std::uint32_t>(&f)) return *u;
  return 0;
}

}  // namespace

EdgeInsets owner_region_insets(const Arena& arena, std::uint32_t n) {
  const RegionRegistration* reg = arena.registration_of(n);
  if (!reg || reg->kind != 0) return {};
  if (is_counted_bar(arena, n)) return {};
  EdgeInsets insets{reg->a, reg->b, reg->c, reg->d};
  if (!(insets.bottom > 0)) return insets;
  std::uint32_t x = n;
  for (;;) {
    std::vector<std::uint32_t> kids;
    for (std::uint32_t c : arena.children_of(x)) kids.push_back(c);
    std::optional<std::uint32_t> last;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      std::uint32_t y = *it;
      std::int32_t k = registration_kind(arena, y);
      bool skip = (display_none(arena, y) && k != 3) || registration_kind(arena, x) == 3 ||
                  is_dialog_tag(arena, y) || arena.kind_of(y) == NodeKind::Head;
      if (!skip) {
        std::uint8_t p = node_used_position(arena, y);
        skip = p == 1 || p == 4 || k == 1 || k == 2 || is_counted_bar(arena, y);
      }
      if (!skip) {
        last = y;
        break;
      }
    }
    if (!last) return insets;
    const RegionRegistration* yr = arena.registration_of(*last);
    if (yr && yr->kind == 0) return insets;
    if (yr && yr->kind == 4) {
      if (yr->b > 0) insets.bottom = 0;
      return insets;
    }
    if (overflow_scrolls(arena, *last)) return insets;
    x = *last;
  }
}

bool meets_owner_boundary(const Arena& arena, std::uint32_t n, bool include_start,
                          bool stop_at_hidden) {
  bool passed_bar = false;
  for (std::optional<std::uint32_t> m = n; m; m = arena.parent_of(*m)) {
    bool self = *m == n;
    if (include_start || !self) {
      std::int32_t k = registration_kind(arena, *m);
      if (k == 1) return true;
      if (k == 2 && !passed_bar) return true;
      if (k == 3 && !self) return true;
    }
    if (stop_at_hidden && !self && display_none(arena, *m)) return true;
    const BarRecord* bar = bar_record_of(arena, *m);
    if (bar && !bar->content_placement.is_none()) passed_bar = true;
  }
  return false;
}

std::pair<bool, std::uint32_t> safe_area_bar_edge(const Arena& arena, std::uint32_t n) {
  if (!arena.safe_area_bar_nodes.contains(n)) return {false, 0};
  auto parent = arena.parent_of(n);
  if (!parent) return {false, 0};
  std::uint8_t p = node_used_position(arena, n);
  if (p == 1 || p == 4 || display_none(arena, n)) return {false, 0};
  NodeKind pk = arena.kind_of(*parent);
  if (pk == NodeKind::Image || pk == NodeKind::Svg || pk == NodeKind::Canvas ||
      pk == NodeKind::WebView || pk == NodeKind::Video)
    return {false, 0};
  if (arena.bar_nodes.contains(n)) return {false, 0};
  std::uint32_t mask = safe_area_bar_bits(arena, n);
  bool rtl =
      computed_keyword(style_source_for_property(arena, *parent, prop::direction), prop::direction) != 0;
  for (std::uint32_t bit = 0; bit < 6; ++bit) {
    if (!(mask & (1u << bit))) continue;
    std::uint32_t edge = bit <= 3 ? bit : bit == 4 ? (rtl ? 1u : 3u) : (rtl ? 3u : 1u);
    bool later = (mask & (0x3Fu & ~((2u << bit) - 1))) != 0;
    return {!later, edge};
  }
  return {false, 0};
}

std::array<std::uint8_t, 4> safe_area_bar_children(const Arena& arena, std::uint32_t n) {
  std::array<std::uint8_t, 4> out{};
  for (std::uint32_t c : arena.children_of(n)) {
    if (!arena.safe_area_bar_nodes.contains(c)) continue;
    auto [is_bar, edge] = safe_area_bar_edge(arena, c);
    if (is_bar) out[edge] = 1;
  }
  return out;
}

bool safe_area_bar_has_region(const Arena& arena, std::uint32_t n) {
  return (safe_area_bar_bits(arena, n) & 0x80) != 0;
}

EdgeInsets bar_safe_area_insets(const Arena& arena, std::uint32_t n) {
  if (!is_counted_bar(arena, n)) return {};
  const BarRecord& bar = *bar_record_of(arena, n);
  return safe_area_insets_for(arena, bar, bar_offsets_in_pass(arena, bar).offsets, true, true);
}

MeasuredSize keyboard_clamped_size(const Arena& arena, std::uint32_t n, MeasuredSize size) {
  if (size.height.kind != 3 || arena.keyboard_off || arena.keyboard_exempt.contains(n) ||
      arena.keyboard_frames.empty())
    return size;
  if (safe_area_ignored_edges(arena, n, SafeAreaRegion::Keyboard).bottom) return size;
  auto it = arena.keyboard_frames.find(n);
  if (it == arena.keyboard_frames.end()) return size;
  const KeyboardFrame& k = it->second;
  if (!(k.y + k.height > 0 && k.x + k.width > 0 && k.x < k.container_width && (k.visible & 1)))
    return size;
  float v = size.height.value;
  float smaller = std::isnan(k.container_height) ? v : std::isnan(v) ? k.container_height
                                                                     : std::min(v, k.container_height);
  if (smaller < v) size.height.value = smaller;
  return size;
}

std::optional<std::pair<float, float>> node_size_override(const Arena& arena, std::uint32_t n) {
  if (!arena.size_requests.contains(n)) return std::nullopt;
  if (auto it = arena.measured_sizes.find(n); it != arena.measured_sizes.end()) return it->second;
  if (auto it = arena.fallback_sizes.find(n); it != arena.fallback_sizes.end()) return it->second;
  return std::nullopt;
}

}  // namespace kernel::arena
