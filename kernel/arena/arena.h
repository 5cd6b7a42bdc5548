#pragma once
// The node arena: the document's nodes in parallel per-slot tables, named
// from outside by validated handles.
//
// Slots are reused most recently freed first. A slot whose generation has
// reached its largest value is retired when its node goes, so an old handle
// can never become valid again.

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/arena/bars.h"
#include "kernel/arena/control_fonts.h"
#include "kernel/arena/custom_memo.h"
#include "kernel/arena/length_context.h"
#include "kernel/arena/node.h"
#include "kernel/arena/style_session.h"
#include "kernel/style/computed.h"
#include "morle/records.h"

namespace kernel::arena {

// Hash of slot, external-id and key maps: the u32 key times 0x517cc1b727220a95.
struct FxHash {
  std::size_t operator()(std::uint32_t key) const {
    return static_cast<std::size_t>(std::uint64_t{key} * 0x517cc1b727220a95ULL);
  }
  std::size_t operator()(std::uint64_t key) const {
    return static_cast<std::size_t>(key * 0x517cc1b727220a95ULL);
  }
};

// A set of slots: 64-bit words grown on demand, with a count of members.
class SlotSet {
 public:
  bool contains(std::uint32_t slot) const {
    std::size_t w = slot / 64;
    return w < words_.size() && ((words_[w] >> (slot % 64)) & 1);
  }
  void insert(std::uint32_t slot);
  // Clearing past the word list does nothing.
  void erase(std::uint32_t slot);
  std::size_t count() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  std::vector<std::uint64_t> words_;
  std::size_t count_ = 0;
};

using StyleRef = std::shared_ptr<const style::StyleRecord>;

// A custom property resolved for a node: its name ("--" included) and the
// value it resolved to (none when it resolved to nothing).
struct ResolvedCustomProperty {
  std::shared_ptr<const std::string> name;
  std::optional<style::Field> value;
};

struct ParentLink {
  std::uint32_t present = 0;
  std::uint32_t slot = 0;
  friend bool operator==(const ParentLink&, const ParentLink&) = default;
};
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};
struct ContentSize {
  float width = 0, height = 0;
  std::uint8_t reversed_x = 0, reversed_y = 0;
  friend bool operator==(const ContentSize&, const ContentSize&) = default;
};
struct FlowRoot {
  std::uint32_t root = 0;
  std::uint64_t stamp = 0;
};
struct TextRange {
  std::uint64_t start = 0, end = 0;
};

// One node's row, as host-facing code reads it. The references are valid
// until the arena next changes.
struct NodeRow {
  std::optional<std::uint32_t> parent_external_id;
  const style::StyleRecord* style = nullptr;
  const AttributeList* attributes = nullptr;
  const class Arena* arena = nullptr;
  NodeHandle handle;
  Rect rect;
  float content_size[2] = {0, 0};
  std::uint32_t external_id = 0;
  std::uint32_t index = 0;
  std::uint8_t mark = 0;
  NodeKind kind = NodeKind::View;
};

// Node flag bits that the arena itself sets.
// 0x10: restyled since the engine last read the node.
inline constexpr std::uint32_t kFlagRestyled = 0x10;
inline constexpr std::uint32_t kFlagFlowRootCurrent = 0x20;
inline constexpr std::uint32_t kFlagFresh = 0x40;
inline constexpr std::uint32_t kFlagTopLayerCandidate = 0x80;

inline constexpr std::string_view kSlotSpaceExhausted = "validated batch exhausted slot space";
inline constexpr std::string_view kDeadId = "validated op targets a dead id";

// What the host reports of one scroll container.
struct ScrollFacts {
  std::uint32_t state = 0;  // 2: no usable facts
  float extra_insets[4] = {0, 0, 0, 0};  // start x, start y, end x, end y
  float start_insets[2] = {0, 0};        // left, top
  float end_insets[2] = {0, 0};          // right, bottom
  float scrollbar[2] = {0, 0};           // vertical bar width, horizontal bar height
};

// One piece of a node cut by fragment building.
struct FragmentPart {
  float x = 0, y = 0, width = 0, height = 0;
  std::uint8_t present = 0;
};

// The layout engine as the arena sees it: a node's layout record by its key,
// and its recorded content area.
class EngineLink {
 public:
  struct Layout {
    float a = 0, b = 0, c = 0, d = 0;  // edges
    float x = 0, y = 0;                // position
  };
  struct ContentArea {
    float left = 0, right = 0, top = 0, bottom = 0;
  };
  virtual ~EngineLink() = default;
  virtual std::optional<Layout> layout_of(const morle::EngineNodeId& key) const = 0;
  virtual std::optional<ContentArea> content_area_of(const morle::EngineNodeId& key) const = 0;
};

// A node's change-flag word, kept apart from its layout flags: bit 0x1
// restyled, 0x2 text changed, 0x20 its cached shared-style handle is current.
inline constexpr std::uint32_t kChangeRestyled = 0x1;
inline constexpr std::uint32_t kChangeText = 0x2;
inline constexpr std::uint32_t kChangeSharedStyleCurrent = 0x20;

// A node's cached handle into the layout engine's shared style store.
struct SharedStyleHandle {
  std::uint32_t index = 0, generation = 0;
  bool present = false;
  friend bool operator==(const SharedStyleHandle&, const SharedStyleHandle&) = default;
};

// The text epochs of one slot: its content and its layout epoch.
struct TextEpochs {
  std::uint64_t content = 0, layout = 0;
  friend bool operator==(const TextEpochs&, const TextEpochs&) = default;
};

class Arena;

// The layout engine's side of change marking: re-reading a node's style
// into its engine node, marking an engine node dirty, and whether a shared
// style handle still names a live entry of the engine's style store.
class EngineHost {
 public:
  virtual ~EngineHost() = default;
  virtual void sync_node_style(Arena& arena, std::uint32_t slot, const morle::EngineNodeId& key) = 0;
  virtual void mark_dirty(const morle::EngineNodeId& key) = 0;
  virtual bool shared_style_live(SharedStyleHandle handle) const = 0;
};

// The cached intermediate results of the current layout pass. The payloads
// are the pass's own; the arena only holds and drops references.
struct LayoutPassScratch {
  using Ref = std::shared_ptr<const void>;
  struct MeasureTable {
    std::unordered_map<std::uint64_t, std::pair<float, float>> sizes;
  };
  Ref shared_result;
  SlotSet depends_a, depends_b;
  std::vector<std::pair<Ref, Ref>> entries;
  std::shared_ptr<MeasureTable> measure_table = std::make_shared<MeasureTable>();
  std::optional<std::unordered_map<std::uint64_t, Ref>> cached_map;
  Ref last_shared;
};

// A region the host registered for a node (the first entry for a slot
// counts): kind 0 is a content region whose numbers are its insets.
struct RegionRegistration {
  std::uint32_t slot = 0;
  std::int32_t kind = 0;
  float a = 0, b = 0, c = 0, d = 0;
};

// Where the on-screen keyboard sits for a node, and its container's size.
struct KeyboardFrame {
  float x = 0, y = 0, width = 0, height = 0;
  std::uint8_t visible = 0;
  float container_width = 0, container_height = 0;
};

// What one id text resolves to, computed on its first resolution.
struct IdReferenceEntry {
  bool has_default = true;
  std::uint32_t default_slot = 0;
  // For every candidate and ancestor of one: the first candidate in
  // document order inside that node's subtree.
  std::unordered_map<std::uint32_t, std::uint32_t> nearest;
  bool ambiguous = false;
};

class Arena;

// What the host measured of a node it measures itself (a text field, a
// native control).
struct HostMeasure {
  float width = 0, height = 0;
  friend bool operator==(const HostMeasure&, const HostMeasure&) = default;
};
// The host's cache of measurements: entries that hold shared references,
// and whether the cache may be used (0: invalid).
struct HostMeasurementCache {
  std::vector<std::shared_ptr<const void>> entries;
  std::uint32_t valid = 0;
};
// The host's side of restyling: measuring a node that has a measurement
// entry (by the entry's key) and taking the new answer; and, when the host
// keeps one, its measurement cache.
class HostCallbacks {
 public:
  virtual ~HostCallbacks() = default;
  virtual HostMeasure measure(Arena& arena, std::uint32_t slot, float key) = 0;
  virtual void update(float key, HostMeasure answer) = 0;
  virtual HostMeasurementCache* measurement_cache() { return nullptr; }
};

// Walks a node's children list, yielding only the children whose parent
// link still names the node (a list may keep entries of moved children until
// it is compacted).
class ChildRange {
 public:
  class iterator {
   public:
    std::uint32_t operator*() const;
    iterator& operator++();
    bool operator==(const iterator& o) const { return pos_ == o.pos_; }

   private:
    friend class ChildRange;
    iterator(const ChildRange* range, std::size_t pos) : range_(range), pos_(pos) { settle(); }
    void settle();
    const ChildRange* range_;
    std::size_t pos_;
  };
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, list_->size()); }

 private:
  friend class Arena;
  ChildRange(const Arena* arena, std::uint32_t parent, const std::vector<std::uint32_t>* list)
      : arena_(arena), parent_(parent), list_(list) {}
  const Arena* arena_;
  std::uint32_t parent_;
  const std::vector<std::uint32_t>* list_;
};

class Arena {
 public:
  Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // ---- Handles ----
  bool handle_is_valid(NodeHandle h) const;
  // The slot of a valid handle.
  std::optional<std::uint32_t> slot_of(NodeHandle h) const {
    return handle_is_valid(h) ? std::optional(h.slot) : std::nullopt;
  }
  std::optional<NodeHandle> handle_of_external_id(std::uint32_t external_id) const;
  NodeHandle handle_at(std::uint32_t slot) const { return {slot, generations_.at(slot)}; }

  // ---- Writes (the document commit's operations) ----
  // A new live node; refused when no slot is left.
  std::expected<NodeHandle, std::string_view> create_node(NodeKind kind, std::uint32_t external_id);
  // Destroys the node and all its descendants. Refused for a stale handle.
  std::expected<void, std::string_view> destroy_node(NodeHandle h);
  // Replaces the node's children (each must be valid and not an ancestor).
  std::expected<void, std::string_view> set_children(NodeHandle parent,
                                                     const std::vector<NodeHandle>& children);
  std::expected<void, std::string_view> set_attribute(NodeHandle h, AttributeKey key,
                                                      AttributeValue value);
  std::expected<void, std::string_view> clear_attribute(NodeHandle h, AttributeKey key);
  std::expected<void, std::string_view> set_style(NodeHandle h, StyleRef style);
  // Drops the entries of moved children and renumbers the rest.
  void compact_children(std::uint32_t slot);

  // ---- Reads by slot (a slot from a validated handle, a parent link or a
  // child list). A slot past the tables is an internal fault. ----
  std::size_t slot_count() const { return live_.size(); }
  bool is_live(std::uint32_t slot) const { return slot < live_.size() && live_[slot]; }
  NodeKind kind_of(std::uint32_t slot) const { return kinds_[check(slot)]; }
  std::uint32_t generation_of(std::uint32_t slot) const { return generations_[check(slot)]; }
  std::optional<std::uint32_t> parent_of(std::uint32_t slot) const {
    const ParentLink& p = parents_[check(slot)];
    return p.present ? std::optional(p.slot) : std::nullopt;
  }
  // The children whose parent link points back, in order.
  ChildRange children_of(std::uint32_t slot) const {
    return ChildRange(this, slot, &children_[check(slot)]);
  }
  // The raw list, moved children included.
  const std::vector<std::uint32_t>& raw_children_of(std::uint32_t slot) const {
    return children_[check(slot)];
  }
  std::uint64_t child_index_of(std::uint32_t slot) const { return child_indices_[check(slot)]; }
  const style::StyleRecord& style_of(std::uint32_t slot) const { return *styles_[check(slot)]; }
  const StyleRef& style_ref_of(std::uint32_t slot) const { return styles_[check(slot)]; }
  const AttributeList& attributes_of(std::uint32_t slot) const { return attributes_[check(slot)]; }
  std::uint32_t external_id_of(std::uint32_t slot) const { return external_ids_[check(slot)]; }
  const Rect& rect_of(std::uint32_t slot) const { return rects_[check(slot)]; }
  const ContentSize& content_size_of(std::uint32_t slot) const {
    return content_sizes_[check(slot)];
  }
  const std::optional<morle::EngineNodeId>& engine_key_of(std::uint32_t slot) const {
    return engine_keys_[check(slot)];
  }
  std::uint8_t mark_of(std::uint32_t slot) const { return marks_[check(slot)]; }
  std::uint32_t change_flags_of(std::uint32_t slot) const { return change_flags_[check(slot)]; }
  // Whether the node's flow-root link is stale: its root was flowed again
  // since the node was.
  bool flow_link_stale(std::uint32_t slot) const {
    const FlowRoot& r = flow_roots_[check(slot)];
    return r.root >= flow_stamps_.size() || flow_stamps_[r.root] != r.stamp;
  }
  void set_change_flags(std::uint32_t slot, std::uint32_t f) { change_flags_[check(slot)] = f; }
  const SharedStyleHandle& shared_style_of(std::uint32_t slot) const { return shared_styles_[check(slot)]; }
  void set_shared_style(std::uint32_t slot, SharedStyleHandle h) { shared_styles_[check(slot)] = h; }
  std::uint32_t node_flags_of(std::uint32_t slot) const { return node_flags_[check(slot)]; }
  NodeRow node_record(std::uint32_t slot) const;
  std::optional<NodeRow> node_record(NodeHandle h) const {
    return handle_is_valid(h) ? std::optional(node_record(h.slot)) : std::nullopt;
  }

  // Per-slot writes of the passes that own them.
  void set_rect(std::uint32_t slot, Rect r) { rects_[check(slot)] = r; }
  void set_content_size(std::uint32_t slot, ContentSize c) { content_sizes_[check(slot)] = c; }
  void set_engine_key(std::uint32_t slot, std::optional<morle::EngineNodeId> k) {
    engine_keys_[check(slot)] = k;
  }
  void set_node_flags(std::uint32_t slot, std::uint32_t f) { node_flags_[check(slot)] = f; }
  void set_mark(std::uint32_t slot, bool marked);

  // ---- Counts and sets ----
  std::uint32_t live_count() const { return live_count_; }
  std::uint32_t kind_count(NodeKind k) const {
    auto i = static_cast<std::size_t>(k);
    return i < kind_counts_.size() ? kind_counts_[i] : 0;
  }
  std::uint32_t attribute_count(AttributeKey key) const {
    return key < attribute_counts_.size() ? attribute_counts_[key] : 0;
  }
  // Slots waiting for reuse, the next one last.
  const std::vector<std::uint32_t>& free_slots() const { return free_slots_; }
  // Slots whose generations are spent; never used again.
  std::size_t retired_slot_count() const { return retired_; }

  SlotSet dirty, scroll_containers, bar_nodes, excluded_bars, safe_area_bar_nodes;
  SlotSet scaled_nodes, translated_z_nodes, transformed_nodes;
  std::vector<std::uint32_t> marked_nodes;
  std::uint64_t flow_counter = 0;

  std::vector<BarRecord> bar_records;  // registration order
  std::unordered_map<std::uint32_t, ScrollFacts, FxHash> scroll_facts;
  // Fragment building: the parts a node was cut into, and the nodes whose
  // own box is replaced by fragment content.
  std::unordered_map<std::uint32_t, std::vector<FragmentPart>, FxHash> fragment_parts;
  SlotSet fragment_replaced;
  // Fragment sizes: requested, measured, and a fallback that may hold none.
  SlotSet size_requests;
  std::unordered_map<std::uint32_t, std::pair<float, float>, FxHash> measured_sizes;
  std::unordered_map<std::uint32_t, std::optional<std::pair<float, float>>, FxHash> fallback_sizes;
  // Per multi-column container, the fields fragment cutting carries.
  struct ColumnEntry {
    std::uint32_t a = 0;
    float b = 0;
    std::uint32_t c = 0;
    std::uint8_t d[16] = {};
  };
  std::unordered_map<std::uint32_t, ColumnEntry, FxHash> column_entries;

  // Owner regions, bars placed by the host, safe areas and the keyboard.
  std::vector<RegionRegistration> region_registrations;
  SlotSet host_placed_bars;
  std::unordered_map<std::uint32_t, EdgeInsets, FxHash> safe_area_insets;
  std::uint8_t keyboard_off = 0;
  SlotSet keyboard_exempt;
  std::unordered_map<std::uint32_t, KeyboardFrame, FxHash> keyboard_frames;
  std::unordered_map<std::uint32_t, EdgeInsets, FxHash> bar_safe_area_overrides;
  SlotSet safe_area_property_nodes;
  const RegionRegistration* registration_of(std::uint32_t slot) const {
    for (const RegionRegistration& r : region_registrations)
      if (r.slot == slot) return &r;
    return nullptr;
  }
  // The layout engine, once attached; without it engine-based answers are
  // the empty box.
  std::shared_ptr<const EngineLink> engine;
  // The layout engine's change side, and its pass scratch while a pass
  // keeps cached results.
  std::shared_ptr<EngineHost> engine_host;
  std::optional<LayoutPassScratch> pass_scratch;
  // Paragraph roots whose inline images changed, for text flow to redo.
  std::vector<NodeHandle> reflow_paragraphs;
  // The text epoch counter (-1: unset) and the per-slot epochs, shared with
  // text flow; see the chrome's change marking.
  std::int64_t text_epoch = -1;
  std::shared_ptr<std::vector<TextEpochs>> text_epochs;
  // Nodes whose relative values must be re-resolved: the list, and the
  // membership set that says what is still pending. Nodes that hold relative
  // values at all.
  std::vector<std::uint32_t> relative_dirty;
  std::unordered_set<std::uint32_t, FxHash> relative_dirty_members;
  SlotSet relative_value_nodes;
  // Per node: its extra rule lists (the scoped rule blocks that apply beside
  // its own style, each with its declarations and resolved values), in the
  // order they apply.
  std::unordered_map<std::uint32_t, std::vector<style::StyleRecord>, FxHash> scoped_rules;
  const std::vector<style::StyleRecord>* scoped_rules_of(std::uint32_t slot) const {
    auto it = scoped_rules.find(slot);
    return it == scoped_rules.end() ? nullptr : &it->second;
  }
  // Nodes placed against an anchor.
  SlotSet anchored_nodes;
  // Nodes whose resolved custom properties are kept, and those lists.
  SlotSet resolved_custom_nodes;
  std::unordered_map<std::uint32_t, std::vector<ResolvedCustomProperty>, FxHash> resolved_custom_properties;
  // Nodes whose new style is waiting to be committed.
  SlotSet pending_style;
  // External ids of nodes whose records the host must read again.
  std::vector<std::uint32_t> changed_external_ids;
  // Nodes whose translate or press_translate changed outside a commit, as
  // (slot, external id), each once.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> transform_changes;
  void note_transform_change(std::uint32_t slot) {
    std::pair<std::uint32_t, std::uint32_t> entry{slot, external_id_of(slot)};
    if (std::find(transform_changes.begin(), transform_changes.end(), entry) == transform_changes.end())
      transform_changes.push_back(entry);
  }
  // Symbol images: to render again, and rendered.
  SlotSet symbol_images_to_render, symbol_images_rendered;
  // Nodes awaiting a layout report, and those already pending one.
  SlotSet layout_report_nodes, layout_report_pending;

  // The chrome's records for controls and bars, once the chrome defaults are
  // applied. Control records: see `node_control_kind`.
  std::optional<std::vector<StyleRef>> control_text_records;  // 18 when present
  StyleRef bar_text_record;
  bool control_chrome = false;
  // The `id` attribute texts and the slots that carry them, in insertion
  // order, and the resolutions made from them.
  std::map<std::string, std::vector<std::uint32_t>, std::less<>> id_index;
  std::map<std::string, IdReferenceEntry, std::less<>> id_reference_cache;
  // Grouped list rows and list rows: the host's geometry (kind 2: none),
  // and the row insets per list.
  struct GroupedRowGeometry {
    std::uint32_t slot = 0, kind = 2;
    float width = 0, margin_left = 0, margin_right = 0, leading = 0, trailing = 0;
  };
  std::vector<GroupedRowGeometry> grouped_rows;
  struct ListRowInsets {
    std::uint32_t list = 0;
    float left = 0, right = 0;
  };
  std::vector<ListRowInsets> list_row_insets;
  SlotSet measured_cells;
  // Safe areas the host recorded for nodes that ignore them (kind 2: none).
  struct SafeAreaFacts {
    std::uint32_t kind = 2;
    float reach[2] = {0, 0};
    std::uint8_t flags[4] = {0, 0, 0, 0};  // top, right, bottom, left
    float values[4] = {0, 0, 0, 0};        // top, right, bottom, left
  };
  SlotSet safe_area_ignoring;
  std::unordered_map<std::uint32_t, SafeAreaFacts, FxHash> safe_area_facts;
  SlotSet pinned_relative, hidden_placements;
  // Text: the fit scale of paragraphs that had to shrink, the accessibility
  // bold-text switch, and the natural sizes of images.
  std::unordered_map<std::uint32_t, float, FxHash> fit_scales;
  bool bold_text = false;
  // Paragraphs whose direction follows their content.
  bool content_direction = false;
  std::unordered_map<std::uint32_t, std::pair<float, float>, FxHash> natural_sizes;
  // The installed style session. Its size pair can be pinned: while the pin
  // flag is set, dependency tests see the pinned pair in place of a
  // different one.
  StyleSession session;
  bool session_pinned = false;
  std::array<float, 2> pinned_size_pair{};
  // Nodes changed since the host last read them, as (slot, generation).
  std::unordered_set<std::uint64_t, FxHash> changed_node_ids;
  void note_changed_node_id(NodeHandle h) {
    changed_node_ids.insert((std::uint64_t{h.generation} << 32) | h.slot);
  }
  bool changed_node_id_noted(NodeHandle h) const {
    return changed_node_ids.contains((std::uint64_t{h.generation} << 32) | h.slot);
  }
  // The host's measurement side, once installed, and the nodes it measures:
  // slot to the key of their measurement entry.
  std::shared_ptr<HostCallbacks> host_callbacks;
  std::unordered_map<std::uint32_t, float, FxHash> host_measure_entries;
  // One byte per font family id; bit 0 marks a family of the text styles.
  std::vector<std::uint8_t> family_flags;

  // The shared base length context, from the host's environment record.
  LengthContext base_context;
  // Per node: the insets the observation pass recorded (11 families by four
  // edges); a node without an entry reads every entry as 0.
  std::unordered_map<std::uint32_t, style::ObservedInsets, FxHash> observations;
  style::ObservedInsets observations_of(std::uint32_t slot) const;
  // Nodes whose direction may follow their style; the others are
  // left-to-right for length resolution.
  SlotSet direction_nodes;
  // Nodes whose container units read their container's size.
  SlotSet container_query_nodes;
  // Nodes given a square size (sorted by slot); their rem lengths scale.
  std::vector<std::pair<std::uint32_t, float>> square_sizes;
  std::optional<float> root_font_size_override;
  bool is_right_to_left(std::uint32_t slot) const;
  // The table of resolved values shared by name, computed against the
  // installed session: emptied whenever another session is installed.
  CustomPropertyMemo& custom_property_memo() const { return custom_property_memo_; }

  // Root defaults: the document-level style record.
  StyleRef root_defaults;
  const StyleRef& empty_style() const { return empty_style_; }

  // ---- Re-entry ----
  // A kernel call that may call out to the host holds the arena busy; a host
  // callback that calls back into the kernel meanwhile is refused.
  bool busy() const { return busy_; }

  // Test support: the generation of a free slot, to reach its last values
  // without creating four billion nodes.
  void set_free_slot_generation_for_test(std::uint32_t slot, std::uint32_t generation);

 private:
  friend class BusyGuard;
  friend class ChildRange;
  std::size_t check(std::uint32_t slot) const;
  void destroy_one(std::uint32_t slot);
  bool is_ancestor_or_self(std::uint32_t maybe_ancestor, std::uint32_t slot) const;

  std::vector<std::uint32_t> generations_;
  std::vector<std::uint8_t> live_;
  std::vector<NodeKind> kinds_;
  std::vector<std::uint32_t> external_ids_;
  std::vector<ParentLink> parents_;
  std::vector<std::vector<std::uint32_t>> children_;
  std::vector<std::uint64_t> child_indices_;
  std::vector<StyleRef> styles_;
  std::vector<AttributeList> attributes_;
  std::vector<std::uint32_t> node_flags_;
  std::vector<std::uint64_t> flow_stamps_;
  std::vector<FlowRoot> flow_roots_;
  std::vector<Rect> rects_;
  std::vector<ContentSize> content_sizes_;
  std::vector<std::optional<morle::EngineNodeId>> engine_keys_;
  std::vector<std::uint8_t> marks_;
  std::vector<std::uint32_t> change_flags_;
  std::vector<SharedStyleHandle> shared_styles_;
  std::vector<TextRange> text_ranges_;

  std::vector<std::uint32_t> free_slots_;
  std::size_t retired_ = 0;
  std::uint32_t live_count_ = 0;
  std::vector<std::uint32_t> kind_counts_;
  std::vector<std::uint32_t> attribute_counts_;
  std::unordered_map<std::uint32_t, std::uint32_t, FxHash> slot_of_external_id_;
  StyleRef empty_style_;
  mutable bool busy_ = false;
  mutable CustomPropertyMemo custom_property_memo_;
};

// Holds the arena busy for the length of a kernel call. `entered()` is false
// when the arena was busy already: the caller refuses the nested call.
class BusyGuard {
 public:
  explicit BusyGuard(const Arena& arena);
  ~BusyGuard();
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
  bool entered() const { return entered_; }

 private:
  const Arena& arena_;
  bool entered_;
};
inline constexpr std::string_view kKernelBusy = "kernel call refused: the kernel is busy with a call";

}  // namespace kernel::arena
