#pragma once
// The run-time records of the view: instances of plan nodes, the runner's
// state for instance work (pending view operations, warnings, the registry,
// counters), and the narrow interfaces through which instance work reaches
// what lives elsewhere (the kernel's prop and style names).

#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "plan/value.h"
#include "runner/plan_index/plan_index.h"
#include "runner/instance/fast_interpreter.h"
#include "runner/instance/props.h"
#include "runner/environment/runner_vm.h"
#include "runner/vm/program_of.h"

namespace runner {

// An error of runner work, with its fixed text and, where it can carry one,
// the location (instance id, node row) it arose at.
struct RunnerError {
  enum class Kind : std::uint8_t {
    ViewIdsExhausted,
    UnknownNodeType,
    Trap,             // a fault without text: a value not computable yet
    TrapWithContext,  // a fault with the text naming what was evaluated
    SubjectKind,
    KeyKind,
    Collection,
    Bridge,
    NonFiniteValue,
    SlotType,
    Style,  // a style value the style side could not take (an unknown property, a family)
  };
  Kind kind = Kind::Trap;
  std::string text;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> location;
};

// The names the kernel gives node props and style properties; warnings name
// bindings by them. Props default to the kernel's prop table.
struct PropertyNames {
  std::function<std::optional<std::string_view>(std::uint16_t)> prop;
  std::function<std::optional<std::string_view>(std::uint16_t)> style;
};

// ---- View operations ----
struct CreateView {
  std::uint8_t kind = 0;
  std::uint32_t id = 0;
};
struct DestroyView {
  std::uint32_t id = 0;
};
struct SetProp {
  std::uint16_t key = 0;  // the storage key
  std::uint32_t id = 0;
  PropValue value;
};
struct ClearProp {
  std::uint16_t key = 0;
  std::uint32_t id = 0;
};
// Withdraws style properties; `flag` says whether the binding was written.
struct ClearStyle {
  std::uint8_t flag = 0;
  std::uint32_t id = 0;
  plan_index::PropertySet properties{};
};
struct SetChildren {
  std::uint32_t id = 0;  // 0 for the view root
  std::vector<std::uint32_t> children;
};
using ViewOp = std::variant<CreateView, DestroyView, SetProp, ClearProp, ClearStyle, SetChildren>;

std::string view_op_text(const ViewOp& op);

// The set holding one style property.
plan_index::PropertySet property_set_of(std::uint16_t property);
bool property_set_has(const plan_index::PropertySet& set, std::uint16_t property);

// ---- Instances ----

struct ChildSite;
struct InstanceRunner;
struct PathEntry;

// What an element hands its list engine on every refresh.
struct ListUpdateRequest {
  std::optional<plan::Value> estimated_item_size;
  std::optional<plan::Value> column_gap;
  std::span<const ScopeEntry> scopes;
  const std::vector<ChildSite>* children = nullptr;
  std::optional<plan::Value> keep_mounted;
  bool follow_end = false;
  bool smooth = false;
  bool end_aligned = false;
};

// An instance found by id: its node row and the theme variant of its style.
struct FoundInstance {
  std::uint32_t node_row = 0;
  std::uint32_t theme_variant = 0;
};

// An engine's hold on one element whose rows it manages.
class ListEngineHandle {
 public:
  virtual ~ListEngineHandle() = default;
  // The element is being retired.
  virtual void element_retired() = 0;
  // Searches the children it hosts; fills `path` on success.
  virtual std::optional<FoundInstance> find(std::uint32_t target, std::vector<PathEntry>& path) = 0;
};

struct ListMount {
  std::unique_ptr<ListEngineHandle> handle;
  std::shared_ptr<std::vector<ChildSite>> children;
};

// Manages the children of elements the plan marks as lists, when the
// program links one.
class ListEngine {
 public:
  virtual ~ListEngine() = default;
  virtual std::expected<ListMount, RunnerError> mount(InstanceRunner& runner, std::uint32_t node,
                                                      std::uint32_t id,
                                                      std::span<const ScopeEntry> scopes) = 0;
  virtual std::expected<void, RunnerError> update(ListEngineHandle& handle, InstanceRunner& runner,
                                                  const ListUpdateRequest& request) = 0;
};

// The eight ambient colour properties an element hands its children, in the
// order of their cells: `text_color`, `caret_color`, `fill`, `stroke`,
// `accent_color`, `text_shadow`, `text_stroke_color`, `symbol_palette`.
inline constexpr std::array<std::uint16_t, 8> kAmbientProperties = {75,  58,  97,  98,
                                                                    145, 151, 155, 163};
// The position of an ambient colour property among the cells, or none.
std::optional<std::size_t> ambient_cell_of(std::uint16_t property);

// One cell per ambient colour property; an empty cell is unset.
using AmbientCells = std::array<std::optional<plan::Value>, 8>;

struct InstanceSide {
  std::vector<std::uint32_t> reported_bindings;  // binding numbers whose failure was reported
  // One result per media row of the node, as last evaluated.
  std::vector<std::uint8_t> media_results;
  // The surface arguments last sent.
  std::optional<std::vector<plan::Value>> surface_arguments;
  // The ambient colours the element resolved for itself; none while the
  // record carries no ambient values (as at creation).
  std::optional<AmbientCells> ambient;
  std::unique_ptr<ListEngineHandle> list_engine;
};

// The two per-binding flags for positions from 64 on, one byte each, grown
// with zero bytes as positions are written.
struct BindingFlagOverflow {
  std::vector<std::uint8_t> token_dependent, applied;
};

struct ChildSite;

struct Instance {
  std::shared_ptr<std::vector<plan::Value>> slots;   // copied before a write while shared
  std::shared_ptr<std::vector<ChildSite>> children;  // copied before a write while shared
  std::vector<std::uint32_t> last_child_ids;
  std::unique_ptr<InstanceSide> side;
  // One bit per binding position below 64: its value reads theme tokens, and
  // it was applied to the style.
  std::uint64_t token_dependent = 0;
  std::uint64_t applied = 0;
  std::unique_ptr<BindingFlagOverflow> flag_overflow;
  std::uint32_t node_row = 0;
  std::uint32_t id = 0;
  std::uint32_t theme_variant = 0;  // the variant in force for the instance's style
  std::uint32_t seen_variant = 0;   // the ambient variant at the last pass
  bool has_ambient_binding = false;
  std::uint8_t above_region = 0;
  std::uint8_t virtual_ancestor = 0;
};

// The side record, made on first need.
InstanceSide& ensure_side(Instance& instance);

// The flags of the binding at `position`.
bool binding_token_dependent(const Instance& instance, std::uint32_t position);
bool binding_applied(const Instance& instance, std::uint32_t position);
// Sets both flags of one binding; clearing the flags of a position from 64 on
// that has no overflow record changes nothing.
void set_binding_flags(Instance& instance, std::uint32_t position, bool token_dependent,
                       bool applied);

// A `when` or `match` region's arm scope: the region once an arm is built, the
// matched value and the arm's own state.
struct ScopeCell {
  std::optional<std::uint32_t> owner;
  std::optional<plan::Value> value;
  std::shared_ptr<ArmStore> store;
};

struct RowRecord {
  ScopeEntry cell;
  std::vector<ChildSite> children;
  plan::Value key;
  std::uint32_t repeat = 0;
};

struct RegionSite {
  enum Mode : std::uint8_t { NoArm = 0, ArmChosen = 1, Rows = 2 };
  Mode mode = NoArm;
  std::uint32_t choice = 0;
  std::vector<ChildSite> arm_children;
  std::vector<RowRecord> rows;
  ScopeCell cell;
  std::optional<plan::Value> last_subject;
  std::uint32_t region = 0;
};

struct ChildSite {
  std::variant<Instance, RegionSite> site;

  Instance* instance() { return std::get_if<Instance>(&site); }
  const Instance* instance() const { return std::get_if<Instance>(&site); }
  RegionSite* region() { return std::get_if<RegionSite>(&site); }
  const RegionSite* region() const { return std::get_if<RegionSite>(&site); }
};

// The ambient colours, theme variant and change flag that an element hands
// its children while they are created or refreshed.
struct AmbientContext {
  AmbientCells cells;
  std::uint32_t variant = 0;
  bool changed = false;  // also forces a full refresh of the sites below
};

// ---- The style side ----
//
// Instance work hands bound style values, the two theme-dependent props and
// the end of each binding pass to the style side (theme resolution, pending
// style blocks, media rows, looks, surfaces) through this narrow interface.

// A node's style under construction. Instance work reads only its declared
// set; the declarations themselves are the style side's to add.
struct PendingStyleBlock {
  plan_index::PropertySet declared{};
};

// What the style side kept of one instance's decorationStyles prop.
struct DecorationResolution {
  std::string css;
  std::uint8_t colour_kind = 0;
  std::array<std::uint8_t, 8> colour{};
  float extra = 0;
};
struct DecorationStylesRecord {
  std::optional<std::uint32_t> wide_colour_reader{};  // released when the record goes
  PropValue value;                                    // the prop value to send
  std::uint64_t token_mask = 0;
  std::map<std::uint64_t, DecorationResolution> resolutions{};
};

// What the style side kept of one instance's atomFaces prop.
struct FacesRecord {
  std::vector<std::string> invalid_colours{};
  PropValue value{PropText("")};
  std::uint64_t token_mask = 0;
  std::uint32_t variant = 0;
};

struct LookStyle {
  std::uint8_t kind = 0;
  std::shared_ptr<const PendingStyleBlock> block;
};
struct LooksRecord {
  std::vector<LookStyle> looks;
  std::uint64_t token_mask = 0;
};

struct StyleApplyOutcome {
  bool appended = false;  // view operations or warnings were appended
  // The binding's flags as the resolution left them; none when it did not
  // touch them.
  std::optional<bool> token_dependent{};
  bool applied = false;
};

// The end of a binding pass: ambient colours, media rows, SetStyle of the
// pending block, looks and surface arguments.
struct PassEnd {
  bool first = false;
  std::uint32_t variant_at_start = 0;  // the instance's theme variant as the pass began
  bool binds_scheme = false;           // the node binds `mode` or `color_scheme` (themed plans)
  std::span<const ScopeEntry> scopes;
};

class StyleSide {
 public:
  virtual ~StyleSide() = default;
  // Resolves a style binding's value into the pending block (made on first
  // need); `track` keeps the live-binding records and the binding's flags.
  virtual std::expected<StyleApplyOutcome, RunnerError> apply_style_binding(
      InstanceRunner& runner, Instance& instance, std::uint32_t position,
      const plan::BindingRow& binding, const plan::Value& value, bool track,
      std::shared_ptr<PendingStyleBlock>& block) = 0;
  // Withdraws a style binding whose value is gone (ClearStyle and forget).
  virtual void retract_binding(InstanceRunner& runner, Instance& instance, std::uint32_t position,
                               const plan::BindingRow& binding) = 0;
  // Drops the registrations of one style binding.
  virtual void forget_style_binding(InstanceRunner& runner, Instance& instance,
                                    std::uint32_t position, std::uint16_t property) = 0;
  // The theme variant a `mode` value selects, else `fallback`.
  virtual std::uint32_t mode_variant(const plan::Plan& plan,
                                     const std::optional<plan::Value>& value,
                                     std::uint32_t fallback) = 0;
  // A plain offset text (one or two plain lengths), which the pass may keep
  // without applying.
  virtual bool is_plain_offset_text(std::string_view text) = 0;
  // Whether a run-time font family registry exists (static style sets are
  // then not shared).
  virtual bool has_runtime_families() const = 0;
  // The theme-resolved decorationStyles record of a new value, under the
  // instance's theme variant; `previous` is the record of an equal value.
  virtual DecorationStylesRecord resolve_decoration_styles(
      InstanceRunner& runner, const Instance& instance, const PropValue& value,
      const DecorationStylesRecord* previous) = 0;
  // Releases a decorationStyles record's hold on the wide colours.
  virtual void release_wide_colour_reader(std::uint32_t reader) = 0;
  // The atomFaces value with its colours resolved and the token mask read;
  // colours it could not resolve are appended to `invalid`.
  virtual std::pair<PropValue, std::uint64_t> resolve_face_colours(
      InstanceRunner& runner, const PropValue& value, std::vector<std::string>& invalid) = 0;
  // The rest of the pass after the bindings; takes the pending block.
  virtual std::expected<void, RunnerError> finish_pass(
      InstanceRunner& runner, Instance& instance, const PassEnd& end,
      std::shared_ptr<PendingStyleBlock> block) = 0;
};

// Records every call as a line of text and resolves nothing: its replies are
// the ones a test scripts (by default nothing was appended and no flag was
// touched), a `mode` text gives the variant scripted for it, and only the
// scripted offset texts are plain.
class RecordingStyleSide : public StyleSide {
 public:
  std::expected<StyleApplyOutcome, RunnerError> apply_style_binding(
      InstanceRunner& runner, Instance& instance, std::uint32_t position,
      const plan::BindingRow& binding, const plan::Value& value, bool track,
      std::shared_ptr<PendingStyleBlock>& block) override;
  void retract_binding(InstanceRunner& runner, Instance& instance, std::uint32_t position,
                       const plan::BindingRow& binding) override;
  void forget_style_binding(InstanceRunner& runner, Instance& instance, std::uint32_t position,
                            std::uint16_t property) override;
  std::uint32_t mode_variant(const plan::Plan& plan, const std::optional<plan::Value>& value,
                             std::uint32_t fallback) override;
  bool is_plain_offset_text(std::string_view text) override;
  bool has_runtime_families() const override { return runtime_families; }
  DecorationStylesRecord resolve_decoration_styles(InstanceRunner& runner, const Instance& instance,
                                                   const PropValue& value,
                                                   const DecorationStylesRecord* previous) override;
  void release_wide_colour_reader(std::uint32_t reader) override;
  std::pair<PropValue, std::uint64_t> resolve_face_colours(
      InstanceRunner& runner, const PropValue& value, std::vector<std::string>& invalid) override;
  std::expected<void, RunnerError> finish_pass(InstanceRunner& runner, Instance& instance,
                                               const PassEnd& end,
                                               std::shared_ptr<PendingStyleBlock> block) override;

  std::vector<std::string> log;
  // Scripted replies of apply_style_binding by property; a reply with
  // `declares` set also marks the property declared in the block.
  struct Reply {
    StyleApplyOutcome outcome;
    bool declares = false;
    std::optional<RunnerError> fault{};
  };
  std::map<std::uint16_t, Reply> replies;
  std::map<std::string, std::uint32_t, std::less<>> mode_variants;
  std::vector<std::string> plain_offsets;
  std::uint64_t decoration_mask = 0;              // the mask decorationStyles reads
  std::uint64_t face_mask = 0;                    // the mask atomFaces reads
  std::vector<std::string> invalid_face_colours;  // reported by every face resolution
  bool runtime_families = false;
};

// What changed since the last refresh, over the dependency space of the
// plan index; no changed bits means everything counts as changed.
struct ChangeState {
  // Two of the three flags that force a full refresh; the third is the
  // ambient context's change flag.
  bool full_refresh = false;
  bool full_refresh_extra = false;
  std::optional<plan_index::DepBits> changed;
  std::uint64_t changed_locals = 0;
  std::uint64_t changed_fields = 0;
  // Arm stores whose slots changed: the watch flag says the turn tracks them.
  bool watch = false;
  bool in_changed_store = false;
  std::vector<const ArmStore*> watched_stores;
  std::vector<std::pair<const ArmStore*, std::uint32_t>> changed_store_slots;
};

// ---- The instance registry ----

struct NodeCounters {
  std::uint64_t created = 0, evaluations = 0, unchanged = 0;
};

struct InstanceRegistry {
  std::deque<std::optional<std::uint32_t>> recycled;
  std::uint32_t id_counter = 0;
  std::unordered_map<std::uint32_t, std::uint32_t> id_map;  // instance id -> node row
  std::vector<NodeCounters> node_counters;
  std::vector<std::uint32_t> new_intersect, new_resize, new_tab_panels, new_navigation;
  std::optional<std::vector<std::uint32_t>> tab_panel_nodes, navigation_nodes;
  bool wants_navigation = false;
  std::vector<std::uint32_t> long_list_warned;  // regions already warned about
  // Per-instance records of the theme-dependent props and looks.
  std::unordered_map<std::uint32_t, FacesRecord> faces;
  std::unordered_map<std::uint32_t, DecorationStylesRecord> decoration_styles;
  // Made on first use; copied before a write while shared.
  std::shared_ptr<std::unordered_map<std::uint32_t, LooksRecord>> looks;
  bool media_off = false;  // media rows are not evaluated
};

// ---- The static style cache ----
//
// Nodes whose style bindings are all constant resolve to the same values and
// block for every instance; the first instance's result is kept under the
// bindings' descriptors and handed to the next.

struct StyleDescriptor {
  std::uint32_t code_start = 0, code_length = 0;
  std::uint16_t key = 0;
  std::uint8_t written = 0;
  bool operator==(const StyleDescriptor&) const = default;
};

// Hashes descriptor lists with keys drawn at random once per process.
struct StyleDescriptorHash {
  std::size_t operator()(const std::vector<StyleDescriptor>& key) const;
};

struct StaticStyleEntry {
  std::vector<std::optional<plan::Value>> values;  // one per style binding, in binding order
  std::shared_ptr<const PendingStyleBlock> block;
};

using StaticStyleCache =
    std::unordered_map<std::vector<StyleDescriptor>, StaticStyleEntry, StyleDescriptorHash>;

// The runner's part for instance work.
struct InstanceRunner {
  explicit InstanceRunner(std::shared_ptr<const plan_index::PlanHolder> holder);
  InstanceRunner(const InstanceRunner&) = delete;
  InstanceRunner& operator=(const InstanceRunner&) = delete;

  const plan::Plan& plan() const { return holder->plan(); }
  // The runner's environment over its slots, derives and the given scopes;
  // its vectors keep their capacity from one evaluation to the next.
  VmEnv& env(std::span<const ScopeEntry> scopes);

  std::shared_ptr<const plan_index::PlanHolder> holder;
  std::shared_ptr<const plan_index::PlanIndex> index;
  // The VM side: the plan's view, text constants, derive cache and hooks.
  RunnerVm vm;
  FastPlan fast;
  FastState fast_state;
  std::vector<plan::Value> slots;    // global slot values
  std::vector<plan::Value> derives;  // settled derived values (absent: not settled)
  PropertyNames names;
  StyleSide* style = nullptr;         // none: style bindings are evaluated and kept only
  ListEngine* list_engine = nullptr;  // none in a build that links no list engine
  // The resources' settled values; arm resources that stand in for one of
  // them start from its value. None until the resources part installs them.
  const ResourceColumns* resources = nullptr;

  // Appends a view operation to the pending list.
  void emit(ViewOp op);
  std::vector<ViewOp> ops;
  std::vector<std::string> warnings;
  InstanceRegistry registry;
  // Values of bindings that read nothing, shared by every instance.
  std::unordered_map<std::uint32_t, plan::Value> shared_binding_values;
  StaticStyleCache static_styles;
  std::uint64_t instance_creations = 0;
  std::uint64_t binding_evaluations = 0;
  bool from_scratch = false;
  FastCounters engine_counts;
  ChangeState change;
  AmbientContext ambient;
  // Gives an arm slot its mark from the slot's initialiser range and the
  // scopes; installed by the turn.
  std::function<std::uint8_t(std::uint32_t start, std::uint32_t length,
                             std::span<const ScopeEntry> scopes)>
      slot_mark_hook;
  // Sites of element children under construction, shared by nested builds.
  std::vector<ChildSite> scratch_sites;
  std::uint64_t elements_refreshed = 0;
  std::uint64_t rows_visited = 0, rows_skipped = 0, regions_skipped = 0, keys_computed = 0;
  // The view root's child sites.
  std::vector<ChildSite> root;
  std::vector<std::uint32_t> root_ids;

 private:
  VmEnv env_;
};

}  // namespace runner
