#include "kernel/arena/engine_glue.h"

#include "base/fault.h"

#include <bit>
#include <cmath>
#include <limits>

namespace kernel::arena {

namespace {

bool lengths_equal(const CompactLength* a, const CompactLength* b, int n) {
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Set when the thread's pool has been destroyed; trivially destructible, so
// it can still be read by other thread-exit code after the pool is gone.
thread_local bool t_pool_gone = false;
struct Pool {
  std::vector<ScratchBuffer> buffers;
  ~Pool() { t_pool_gone = true; }
};
thread_local Pool t_pool;

}  // namespace

std::uint8_t layout_style_class(const LayoutStyle& s) {
  if (s.further[0] == 0) return 0;
  auto calc_or_percent = [](CompactLength w) { return (w.word() & 4) != 0; };
  bool edges = false;
  for (int i = 0; i < 4; ++i) edges = edges || calc_or_percent(s.padding[i]) || calc_or_percent(s.border[i]);
  if (s.aspect_ratio_present || edges) return 1;
  std::uint8_t c = s.display == EngineDisplay::Block ? 3 : 7;
  bool sizes_auto = true;
  for (int i = 0; i < 2; ++i)
    sizes_auto = sizes_auto && s.size[i].is_auto() && s.min_size[i].is_auto() && s.max_size[i].is_auto();
  const LayoutExtras& x = s.extras_or_default();
  if (sizes_auto && !x.natural_width && !x.natural_height) c += 8;
  return c;
}

EngineNodeRecord new_engine_node(std::shared_ptr<const LayoutStyle> style) {
  EngineNodeRecord r;
  r.style_class = style ? layout_style_class(*style) : 0;
  r.style = std::move(style);
  return r;
}

bool shared_extras_equal(const std::shared_ptr<LayoutExtras>& a, const std::shared_ptr<LayoutExtras>& b) {
  if (!a && !b) return true;
  if (a == b) return true;
  return layout_extras_equal(a ? *a : default_layout_extras(), b ? *b : default_layout_extras());
}

bool layout_style_equal(const LayoutStyle& a, const LayoutStyle& b) {
  if (&a == &b) return true;
  auto bytes2 = [](const std::uint8_t (&x)[2], const std::uint8_t (&y)[2]) {
    return x[0] == y[0] && x[1] == y[1];
  };
  return a.aspect_ratio_present == b.aspect_ratio_present &&
         (!a.aspect_ratio_present || a.aspect_ratio == b.aspect_ratio) &&
         lengths_equal(a.inset, b.inset, 4) && lengths_equal(a.size, b.size, 2) &&
         lengths_equal(a.min_size, b.min_size, 2) && lengths_equal(a.max_size, b.max_size, 2) &&
         lengths_equal(a.margin, b.margin, 4) && lengths_equal(a.padding, b.padding, 4) &&
         lengths_equal(a.border, b.border, 4) && lengths_equal(a.gap, b.gap, 2) &&
         a.flex_basis == b.flex_basis && a.scrollbar_width == b.scrollbar_width &&
         a.flex_grow == b.flex_grow && a.flex_shrink == b.flex_shrink &&
         bytes2(a.align_items, b.align_items) && bytes2(a.justify_items, b.justify_items) &&
         bytes2(a.align_content, b.align_content) && bytes2(a.justify_content, b.justify_content) &&
         a.overflow_x == b.overflow_x && a.overflow_y == b.overflow_y &&
         bytes2(a.align_self, b.align_self) && bytes2(a.reserved, b.reserved) &&
         bytes2(a.form_control, b.form_control) && a.replaced == b.replaced &&
         bytes2(a.further, b.further) && a.box_sizing == b.box_sizing && a.direction == b.direction &&
         a.content_aspect == b.content_aspect && a.flex_wrap == b.flex_wrap && a.spare == b.spare &&
         a.flex_direction == b.flex_direction && a.grid_auto_flow == b.grid_auto_flow &&
         a.display == b.display && a.position == b.position &&
         a.measured_with_children == b.measured_with_children &&
         shared_extras_equal(a.extras, b.extras);
}

bool layout_style_equal(const std::shared_ptr<const LayoutStyle>& a,
                        const std::shared_ptr<const LayoutStyle>& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return layout_style_equal(*a, *b);
}

std::uint64_t request_space_key(const SpaceKeyRequest& r) {
  auto axis = [](const std::optional<float>& known, morle::SpaceLimit space, std::uint8_t override_byte) {
    using K = morle::SpaceLimit;
    K::Kind kind = (!known || override_byte) ? K::MaxContentProbe : space.kind;
    float v = kind == K::MaxContentProbe   ? std::numeric_limits<float>::infinity()
              : kind == K::MinContentProbe ? -std::numeric_limits<float>::infinity()
                                           : -space.value;
    return std::bit_cast<std::uint32_t>(v);
  };
  return (std::uint64_t{axis(r.known_width, r.available_width, r.override_width)} << 32) |
         axis(r.known_height, r.available_height, r.override_height);
}

bool layout_request_matches(std::uint8_t mode, const MemoProbe& a, const MemoProbe& b) {
  auto trailing = [&] {
    for (int i = 0; i < 4; ++i)
      if (a.trailing[i] != b.trailing[i]) return false;
    return true;
  };
  auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
  if (mode == 1) return a.e1 == b.e1 && a.e2 == b.e2 && trailing() && a.mode == b.mode;
  bool common = a.mode == b.mode && a.e1 == b.e1 && a.e2 == b.e2 && a.p1 == b.p1 && a.p2 == b.p2 && trailing();
  if (common && bits(a.a1) == bits(b.a1) && bits(a.s1) == bits(b.s1) && bits(a.a2) == bits(b.a2) &&
      bits(a.s2) == bits(b.s2))
    return true;
  auto fits = [](const MemoProbe& p) {
    return p.a1 >= 0 && p.a2 >= 0 && std::fabs(p.s1) <= p.e1 && std::fabs(p.s2) <= p.e2;
  };
  if (!fits(a) || !fits(b)) return false;
  if (std::signbit(a.s1) != std::signbit(b.s1) || std::signbit(a.s2) != std::signbit(b.s2)) return false;
  return common;
}

void cache_set_side_key(SideKeys& cache, std::size_t i, std::pair<float, float> k) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  if (k.first == inf && k.second == inf) {
    if (cache.keys && i < cache.keys->size()) (*cache.keys)[i] = {inf, inf};
    return;
  }
  if (!cache.keys) cache.keys.emplace();
  if (cache.keys->size() < i + 1) cache.keys->resize(i + 1, {inf, inf});
  (*cache.keys)[i] = k;
}

void LayoutMemo::insert_entry(std::uint32_t n, const MemoRequest& r, const MemoOutput& o) {
  if (heads_.size() < std::size_t{n} + 1) heads_.resize(std::size_t{n} + 1, kNone);
  entries_.push_back(Entry{r, heads_[n]});
  heads_[n] = static_cast<std::uint32_t>(entries_.size() - 1);
  if (r.run_mode == 0) {
    if (previous_.size() < std::size_t{n} + 1) previous_.resize(std::size_t{n} + 1);
    previous_[n] = o;
  }
}

void LayoutMemo::record_layout(std::uint32_t n, const MemoOutput& o) {
  if (n < previous_.size() && previous_[n])
    for (int i = 0; i < 4; ++i)
      if (previous_[n]->words[i] != o.words[i]) changed_ |= 1;
  journal_.push_back(JournalEntry{4, n, o});
}

std::uint8_t LayoutMemo::map_insert(std::uint64_t key, std::uint32_t value) {
  auto [it, fresh] = map_.try_emplace(key, value, std::uint8_t{0});
  if (fresh) return 2;
  std::uint8_t old = it->second.second;
  it->second = {value, 0};
  return old;
}
bool LayoutMemo::map_contains(std::uint64_t key) const {
  return map_.contains(key);
}
std::optional<std::uint32_t> LayoutMemo::map_get(std::uint64_t key) {
  auto it = map_.find(key);
  if (it == map_.end()) {
    changed_ |= 1;
    return std::nullopt;
  }
  return it->second.first;
}
bool LayoutMemo::map_flag(std::uint64_t key) const {
  auto it = map_.find(key);
  return it != map_.end() && (it->second.second & 1);
}

ScratchBuffer take_pooled_buffer() {
  if (t_pool_gone || t_pool.buffers.empty()) return {};
  ScratchBuffer b = std::move(t_pool.buffers.back());
  t_pool.buffers.pop_back();
  return b;
}

void return_pooled_buffer(ScratchBuffer buffer) {
  // During thread exit the pool may already be gone: the buffer is freed
  // here (by going out of scope) and the caller carries on.
  if (t_pool_gone || t_pool.buffers.size() >= kBufferPoolLimit) return;
  buffer.clear();
  t_pool.buffers.push_back(std::move(buffer));
}

std::size_t pooled_buffer_count() {
  return t_pool_gone ? 0 : t_pool.buffers.size();
}

void mark_dirty_upwards(std::vector<EngineTreeNode>& nodes, std::unordered_map<std::uint32_t, EngineSideEntry>& side,
                        std::uint32_t g, std::uint32_t i) {
  for (;;) {
    base::check(i < nodes.size() && nodes[i].live, kInvalidSlotMapKey);
    EngineTreeNode& n = nodes[i];
    if (n.generation != g) return;
    if (!n.cache || n.cache->cleared) return;
    EngineCache& c = *n.cache;
    c.entries.clear();
    c.side_keys.keys.reset();
    c.final_layout.reset();
    c.slot_mask = 0;
    c.cleared = true;
    if (auto it = side.find(i); it != side.end() && it->second.generation == g) it->second = {2, 0};
    if (!n.parent) return;
    g = n.parent->version;
    i = n.parent->index;
  }
}

}  // namespace kernel::arena
