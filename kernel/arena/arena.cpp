#include "kernel/arena/arena.h"

#include <algorithm>

#include "base/fault.h"

namespace kernel::arena {

namespace {
constexpr std::size_t kKeptChildBuffer = 16;
constexpr std::size_t kKeptAttributeBuffer = 8;
constexpr std::uint32_t kLastSlot = 0xFFFFFFFEu;
constexpr std::uint32_t kLastGeneration = 0xFFFFFFFFu;
constexpr std::string_view kLiveId = "create refused: the id names a live node";
constexpr std::string_view kCycle = "children refused: a node cannot be its own ancestor";
constexpr std::string_view kRepeated = "children refused: a child is listed twice";
}  // namespace

// ---- SlotSet ----------------------------------------------------------------

void SlotSet::insert(std::uint32_t slot) {
  std::size_t w = slot / 64;
  if (w >= words_.size()) words_.resize(w + 1, 0);
  std::uint64_t bit = std::uint64_t{1} << (slot % 64);
  if (!(words_[w] & bit)) {
    words_[w] |= bit;
    ++count_;
  }
}

void SlotSet::erase(std::uint32_t slot) {
  std::size_t w = slot / 64;
  if (w >= words_.size()) return;
  std::uint64_t bit = std::uint64_t{1} << (slot % 64);
  if (words_[w] & bit) {
    words_[w] &= ~bit;
    --count_;
  }
}

// ---- Children ---------------------------------------------------------------

std::uint32_t ChildRange::iterator::operator*() const {
  return (*range_->list_)[pos_];
}

ChildRange::iterator& ChildRange::iterator::operator++() {
  ++pos_;
  settle();
  return *this;
}

void ChildRange::iterator::settle() {
  const Arena& a = *range_->arena_;
  const auto& list = *range_->list_;
  while (pos_ < list.size()) {
    std::uint32_t c = list[pos_];
    if (a.is_live(c) && a.parents_[c].present && a.parents_[c].slot == range_->parent_) return;
    ++pos_;
  }
}

// ---- Arena ------------------------------------------------------------------

Arena::Arena() : empty_style_(std::make_shared<const style::StyleRecord>()) {
  root_defaults = empty_style_;
}

std::size_t Arena::check(std::uint32_t slot) const {
  base::check(slot < live_.size(), "arena slot past its tables");
  return slot;
}

bool Arena::handle_is_valid(NodeHandle h) const {
  if (h.slot >= live_.size()) return false;
  if (!live_[h.slot]) return false;
  return generations_[h.slot] == h.generation;
}

std::optional<NodeHandle> Arena::handle_of_external_id(std::uint32_t external_id) const {
  auto it = slot_of_external_id_.find(external_id);
  if (it == slot_of_external_id_.end()) return std::nullopt;
  return NodeHandle{it->second, generations_[it->second]};
}

std::expected<NodeHandle, std::string_view> Arena::create_node(NodeKind kind,
                                                               std::uint32_t external_id) {
  if (slot_of_external_id_.contains(external_id)) return std::unexpected(kLiveId);
  std::uint32_t slot;
  if (!free_slots_.empty()) {
    slot = free_slots_.back();
    free_slots_.pop_back();
  } else {
    if (live_.size() > kLastSlot) return std::unexpected(kSlotSpaceExhausted);
    slot = static_cast<std::uint32_t>(live_.size());
    generations_.push_back(0);
    live_.push_back(0);
    kinds_.push_back(kind);
    external_ids_.push_back(0);
    parents_.emplace_back();
    children_.emplace_back();
    child_indices_.push_back(0);
    styles_.push_back(empty_style_);
    attributes_.emplace_back();
    node_flags_.push_back(0);
    flow_stamps_.push_back(0);
    flow_roots_.emplace_back();
    rects_.emplace_back();
    content_sizes_.emplace_back();
    engine_keys_.emplace_back();
    marks_.push_back(0);
    change_flags_.push_back(0);
    shared_styles_.emplace_back();
    text_ranges_.emplace_back();
  }
  // A slot whose generation is spent never reaches the free list, so the
  // raise below cannot wrap.
  base::check(generations_[slot] < kLastGeneration, "arena generation spent on a free slot");
  std::uint32_t generation = ++generations_[slot];
  live_[slot] = 1;
  kinds_[slot] = kind;
  auto k = static_cast<std::size_t>(kind);
  if (kind_counts_.size() <= k) kind_counts_.resize(k + 1, 0);
  ++kind_counts_[k];
  external_ids_[slot] = external_id;
  slot_of_external_id_[external_id] = slot;
  parents_[slot] = {};
  children_[slot].clear();
  child_indices_[slot] = 0;
  styles_[slot] = empty_style_;
  attributes_[slot].clear_keeping(kKeptAttributeBuffer);
  node_flags_[slot] = kFlagFresh;
  flow_stamps_[slot] = 0;
  flow_roots_[slot] = {};
  rects_[slot] = {};
  content_sizes_[slot] = {};
  engine_keys_[slot].reset();
  marks_[slot] = 0;
  change_flags_[slot] = 0;
  shared_styles_[slot] = {};
  text_ranges_[slot] = {};
  dirty.insert(slot);
  ++live_count_;
  return NodeHandle{slot, generation};
}

void Arena::destroy_one(std::uint32_t slot) {
  slot_of_external_id_.erase(external_ids_[slot]);
  live_[slot] = 0;
  auto k = static_cast<std::size_t>(kinds_[slot]);
  if (k < kind_counts_.size() && kind_counts_[k] > 0) --kind_counts_[k];
  for (const AttributeEntry& e : attributes_[slot].entries())
    if (e.key < attribute_counts_.size() && attribute_counts_[e.key] > 0) --attribute_counts_[e.key];
  for (SlotSet* s : {&dirty, &fragment_replaced, &bar_nodes, &excluded_bars, &safe_area_bar_nodes, &scaled_nodes,
                     &translated_z_nodes, &transformed_nodes, &relative_value_nodes, &symbol_images_to_render,
                     &symbol_images_rendered, &layout_report_nodes, &layout_report_pending, &anchored_nodes,
                     &resolved_custom_nodes, &pending_style})
    s->erase(slot);
  scoped_rules.erase(slot);
  resolved_custom_properties.erase(slot);
  relative_dirty_members.erase(slot);
  std::erase_if(bar_records, [slot](const BarRecord& r) { return r.node == slot; });
  fragment_parts.erase(slot);
  fit_scales.erase(slot);
  if (marks_[slot] & 1)
    std::erase(marked_nodes, slot);
  parents_[slot] = {};
  if (children_[slot].capacity() > kKeptChildBuffer)
    std::vector<std::uint32_t>().swap(children_[slot]);
  else
    children_[slot].clear();
  styles_[slot] = empty_style_;
  attributes_[slot].clear_keeping(kKeptAttributeBuffer);
  node_flags_[slot] = 0;
  flow_stamps_[slot] = 0;
  rects_[slot] = {};
  content_sizes_[slot] = {};
  engine_keys_[slot].reset();
  marks_[slot] = 0;
  change_flags_[slot] = 0;
  shared_styles_[slot] = {};
  text_ranges_[slot] = {};
  if (generations_[slot] == kLastGeneration)
    ++retired_;  // its every generation has named a node: never reuse it
  else
    free_slots_.push_back(slot);
  --live_count_;
}

std::expected<void, std::string_view> Arena::destroy_node(NodeHandle h) {
  if (!handle_is_valid(h)) return std::unexpected(kDeadId);
  // The node leaves its parent's list, so a later node in the same slot is
  // not taken for one of the parent's children.
  if (auto parent = parent_of(h.slot)) {
    std::erase(children_[*parent], h.slot);
    compact_children(*parent);
  }
  std::vector<std::uint32_t> doomed{h.slot};
  for (std::size_t i = 0; i < doomed.size(); ++i)
    for (std::uint32_t c : children_of(doomed[i])) doomed.push_back(c);
  for (std::uint32_t s : doomed) destroy_one(s);
  return {};
}

bool Arena::is_ancestor_or_self(std::uint32_t maybe_ancestor, std::uint32_t slot) const {
  std::optional<std::uint32_t> cur = slot;
  for (std::size_t steps = 0; cur && steps <= live_.size(); ++steps) {
    if (*cur == maybe_ancestor) return true;
    cur = parent_of(*cur);
  }
  return false;
}

std::expected<void, std::string_view> Arena::set_children(NodeHandle parent,
                                                          const std::vector<NodeHandle>& children) {
  if (!handle_is_valid(parent)) return std::unexpected(kDeadId);
  std::vector<std::uint32_t> slots;
  slots.reserve(children.size());
  SlotSet seen;
  for (NodeHandle c : children) {
    if (!handle_is_valid(c)) return std::unexpected(kDeadId);
    if (is_ancestor_or_self(c.slot, parent.slot)) return std::unexpected(kCycle);
    if (seen.contains(c.slot)) return std::unexpected(kRepeated);
    seen.insert(c.slot);
    slots.push_back(c.slot);
  }
  for (std::uint32_t old : children_of(parent.slot))
    if (!seen.contains(old)) parents_[old] = {};
  for (std::size_t i = 0; i < slots.size(); ++i) {
    parents_[slots[i]] = {1, parent.slot};
    child_indices_[slots[i]] = i;
  }
  children_[parent.slot] = std::move(slots);
  dirty.insert(parent.slot);
  return {};
}

void Arena::compact_children(std::uint32_t slot) {
  std::vector<std::uint32_t> kept;
  for (std::uint32_t c : children_of(slot)) kept.push_back(c);
  for (std::size_t i = 0; i < kept.size(); ++i) child_indices_[kept[i]] = i;
  children_[check(slot)].assign(kept.begin(), kept.end());
}

std::expected<void, std::string_view> Arena::set_attribute(NodeHandle h, AttributeKey key,
                                                           AttributeValue value) {
  if (!handle_is_valid(h)) return std::unexpected(kDeadId);
  if (attributes_[h.slot].set(key, std::move(value))) {
    if (attribute_counts_.size() <= key) attribute_counts_.resize(key + 1u, 0);
    ++attribute_counts_[key];
  }
  return {};
}

std::expected<void, std::string_view> Arena::clear_attribute(NodeHandle h, AttributeKey key) {
  if (!handle_is_valid(h)) return std::unexpected(kDeadId);
  if (attributes_[h.slot].erase(key) && key < attribute_counts_.size() &&
      attribute_counts_[key] > 0)
    --attribute_counts_[key];
  return {};
}

std::expected<void, std::string_view> Arena::set_style(NodeHandle h, StyleRef style) {
  if (!handle_is_valid(h)) return std::unexpected(kDeadId);
  styles_[h.slot] = style ? std::move(style) : empty_style_;
  return {};
}

void Arena::set_mark(std::uint32_t slot, bool marked) {
  std::uint8_t& m = marks_[check(slot)];
  if (marked && !(m & 1)) {
    m |= 1;
    marked_nodes.push_back(slot);
  } else if (!marked && (m & 1)) {
    m &= ~1;
    std::erase(marked_nodes, slot);
  }
}

NodeRow Arena::node_record(std::uint32_t slot) const {
  check(slot);
  NodeRow row;
  if (parents_[slot].present) row.parent_external_id = external_ids_[check(parents_[slot].slot)];
  row.style = styles_[slot].get();
  row.attributes = &attributes_[slot];
  row.arena = this;
  row.handle = {slot, generations_[slot]};
  row.rect = rects_[slot];
  row.content_size[0] = content_sizes_[slot].width;
  row.content_size[1] = content_sizes_[slot].height;
  row.external_id = external_ids_[slot];
  row.index = slot;
  row.mark = marks_[slot];
  row.kind = kinds_[slot];
  return row;
}

void Arena::set_free_slot_generation_for_test(std::uint32_t slot, std::uint32_t generation) {
  base::check(slot < live_.size() && !live_[slot] && generation < kLastGeneration,
              "test generation out of reach");
  generations_[slot] = generation;
}

style::ObservedInsets Arena::observations_of(std::uint32_t slot) const {
  auto it = observations.find(slot);
  if (it != observations.end()) return it->second;
  style::ObservedInsets zero;
  for (auto& family : zero.values)
    for (auto& edge : family) edge = 0.0f;
  return zero;
}

bool Arena::is_right_to_left(std::uint32_t slot) const {
  if (!direction_nodes.contains(slot)) return false;
  // The inherited direction: the nearest node that declares it.
  for (std::optional<std::uint32_t> m = slot; m; m = parent_of(*m)) {
    const style::StyleRecord& r = style_of(*m);
    if (r.declared.has(style::prop::direction)) {
      const style::Field& f = style::read_field(r.style, style::prop::direction);
      const auto* k = std::get_if<style::Keyword>(&f);
      return k && k->value == 1;
    }
  }
  return false;
}

CustomPropertyMemo::Borrow::Borrow(const CustomPropertyMemo& m, bool write) : m_(m), write_(write) {
  base::check(!m_.writing_ && (!write || m_.readers_ == 0), "custom property memo borrowed twice");
  if (write)
    m_.writing_ = true;
  else
    ++m_.readers_;
}

CustomPropertyMemo::Borrow::~Borrow() {
  if (write_)
    m_.writing_ = false;
  else
    --m_.readers_;
}

BusyGuard::BusyGuard(const Arena& arena) : arena_(arena), entered_(!arena.busy_) {
  arena_.busy_ = true;
}

BusyGuard::~BusyGuard() {
  if (entered_) arena_.busy_ = false;
}

}  // namespace kernel::arena
