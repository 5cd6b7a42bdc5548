#pragma once
// The run-time records of the view: instances of plan nodes, their child
// sites, and the runner's part for instance work (grouped by owner: the hooks
// other parts install, the values plan code reads, the walk in progress, the
// view built so far, the output, caches and counters). View operations, the
// style side and list engines have headers of their own.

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
#include "runner/environment/runner_vm.h"
#include "runner/instance/fast_interpreter.h"
#include "runner/instance/list_engine.h"
#include "runner/instance/props.h"
#include "runner/instance/instance_error.h"
#include "runner/instance/owners.h"
#include "runner/instance/style_side.h"
#include "runner/instance/view_ops.h"
#include "runner/plan_index/plan_index.h"
#include "runner/vm/program_of.h"

namespace runner {

// The names the kernel gives node props and style properties; warnings name
// bindings by them.
struct PropertyNames {
  std::function<std::optional<std::string_view>(std::uint16_t)> prop;
  std::function<std::optional<std::string_view>(std::uint16_t)> style;
};

// Both from the kernel's tables (its node prop table and style property
// table); every runner starts with them.
PropertyNames kernel_property_names();

// ---- Instances ----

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
  // The work the instance owns, when it owns any.
  std::shared_ptr<InstanceOwner> owner;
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
  std::uint32_t repeat = 0;  // 0 for the first row with its key, 1 for the next, ...
  std::shared_ptr<InstanceOwner> owner;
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

struct InstanceRegistry;
// The counters of a node row; none while counting is off.
NodeCounters* node_counters_of(InstanceRegistry& registry, std::uint32_t node_row);

struct InstanceRegistry {
  std::deque<std::optional<std::uint32_t>> recycled;
  std::uint32_t id_counter = 0;
  std::unordered_map<std::uint32_t, std::uint32_t> id_map;  // instance id -> node row
  // Per node row; empty while counting is off (node_counters_of).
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

// What other parts install for instance work to reach them.
struct InstanceHooks {
  // The kernel's names of props and style properties.
  PropertyNames names;
  StyleSide* style = nullptr;         // none: style bindings are evaluated and kept only
  ListEngine* list_engine = nullptr;  // none in a build that links no list engine
  // The resources' settled values; arm resources that stand in for one of
  // them start from its value. None until the resources part installs them.
  const ResourceColumns* resources = nullptr;
  // Gives an arm slot its mark from the slot's initialiser range and the
  // scopes; installed by the turn.
  std::function<std::uint8_t(std::uint32_t start, std::uint32_t length,
                             std::span<const ScopeEntry> scopes)>
      slot_mark;
};

// The runner's values that plan code reads (the turn and settlement keep
// them).
struct RunnerValues {
  std::vector<plan::Value> slots;    // global slot values
  std::vector<plan::Value> derives;  // settled derived values (absent: not settled)
};

// The build or refresh walk in progress.
struct WalkState {
  // What changed since the last refresh; the turn sets it.
  ChangeState change;
  AmbientContext ambient;
  bool from_scratch = false;
  // Sites of element children under construction, shared by nested builds.
  std::vector<ChildSite> scratch_sites;
};

// The view built so far: the view root's child sites and the ids last sent.
struct ViewRoot {
  std::vector<ChildSite> root;
  std::vector<std::uint32_t> root_ids;
};

// What instance work hands on: view operations for the document commit and
// warning sentences.
struct InstanceOutput {
  // Appends a view operation to the pending list.
  void emit(ViewOp op);
  std::vector<ViewOp> ops;
  std::vector<std::string> warnings;
};

struct InstanceCaches {
  // Values of bindings that read nothing, shared by every instance.
  std::unordered_map<std::uint32_t, plan::Value> shared_binding_values;
  StaticStyleCache static_styles;
};

struct InstanceCounters {
  std::uint64_t instance_creations = 0;
  std::uint64_t binding_evaluations = 0;
  std::uint64_t elements_refreshed = 0;
  std::uint64_t rows_visited = 0, rows_skipped = 0, regions_skipped = 0, keys_computed = 0;
  FastCounters engines;  // which engine ran each binding
};

// The runner's part for instance work.
struct InstanceRunner {
  explicit InstanceRunner(std::shared_ptr<const plan_index::PlanHolder> holder);
  InstanceRunner(const InstanceRunner&) = delete;
  InstanceRunner& operator=(const InstanceRunner&) = delete;

  const plan::Plan& plan() const { return holder->plan(); }
  // The runner's environment over its slots, derives and the given scopes;
  // its vectors keep their capacity from one evaluation to the next.
  VmEnv& env(std::span<const ScopeEntry> scopes);

  // The plan and what is built once for it.
  std::shared_ptr<const plan_index::PlanHolder> holder;
  std::shared_ptr<const plan_index::PlanIndex> index;
  // The VM side: the plan's view, text constants, derive cache and hooks;
  // the fast interpreter's program and state beside it.
  RunnerVm vm;
  FastPlan fast;
  FastState fast_state;

  InstanceHooks hooks;
  RunnerValues values;
  WalkState walk;
  ViewRoot view;
  InstanceRegistry registry;
  InstanceOutput out;
  InstanceCaches caches;
  InstanceCounters counters;

 private:
  VmEnv env_;
};

}  // namespace runner
