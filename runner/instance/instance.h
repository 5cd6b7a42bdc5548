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
#include "runner/index/instance_index.h"
#include "runner/instance/fast_interpreter.h"
#include "runner/vm/program_of.h"

namespace runner {

// An error of runner work, with its fixed text and, where it can carry one,
// the location (instance id, node row) it arose at.
struct RunnerError {
  enum class Kind : std::uint8_t {
    ViewIdsExhausted,
    UnknownNodeType,
    Trap,
    SubjectKind,
    KeyKind,
    Collection,
    Bridge,
    NonFiniteValue,
    SlotType,
  };
  Kind kind = Kind::Trap;
  std::string text;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> location;
};

// The names the kernel gives node props and style properties; warnings name
// bindings by them.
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
  std::uint16_t key = 0;
  std::uint32_t id = 0;
  plan::Value value;
};
struct ClearProp {
  std::uint16_t key = 0;
  std::uint32_t id = 0;
};
struct SetChildren {
  std::uint32_t id = 0;  // 0 for the view root
  std::vector<std::uint32_t> children;
};
using ViewOp = std::variant<CreateView, DestroyView, SetProp, ClearProp, SetChildren>;

std::string view_op_text(const ViewOp& op);

// Where bound style values go. The style side (theme resolution, pending
// style blocks) stands behind this; until it is built a recording stand-in
// takes the calls.
class StyleSink {
 public:
  virtual ~StyleSink() = default;
  virtual void set_style(std::uint32_t id, std::uint16_t property, const plan::Value& value) = 0;
  virtual void clear_style(std::uint32_t id, std::uint16_t property) = 0;
};

// Keeps every call as a line of text.
class RecordingStyleSink : public StyleSink {
 public:
  void set_style(std::uint32_t id, std::uint16_t property, const plan::Value& value) override;
  void clear_style(std::uint32_t id, std::uint16_t property) override;
  std::vector<std::string> log;
};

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

// An engine's hold on one element whose rows it manages.
class ListEngineHandle {
 public:
  virtual ~ListEngineHandle() = default;
  // The element is being retired.
  virtual void element_retired() = 0;
  // Searches the children it hosts; fills `path` on success.
  virtual std::optional<std::uint32_t> find(std::uint32_t target, std::vector<PathEntry>& path) = 0;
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

struct InstanceSide {
  std::vector<std::uint32_t> reported_bindings;
  std::unique_ptr<ListEngineHandle> list_engine;
};

struct ChildSite;

struct Instance {
  std::shared_ptr<std::vector<plan::Value>> slots;   // copied before a write while shared
  std::shared_ptr<std::vector<ChildSite>> children;  // copied before a write while shared
  std::vector<std::uint32_t> last_child_ids;
  std::unique_ptr<InstanceSide> side;
  std::uint32_t node_row = 0;
  std::uint32_t id = 0;
  std::uint8_t above_region = 0;
  std::uint8_t virtual_ancestor = 0;
};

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
// its children while they are created or refreshed. The cells follow
// `text_color`, `caret_color`, `fill`, `stroke`, `accent_color`,
// `text_shadow`, `text_stroke_color`, `symbol_palette`.
struct AmbientContext {
  std::array<std::optional<plan::Value>, 8> cells;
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

struct InstanceRegistry {
  std::deque<std::optional<std::uint32_t>> recycled;
  std::uint32_t id_counter = 0;
  std::unordered_map<std::uint32_t, std::uint32_t> id_map;  // instance id -> node row
  std::vector<NodeCounters> node_counters;
  std::vector<std::uint32_t> new_intersect, new_resize, new_tab_panels, new_navigation;
  std::optional<std::vector<std::uint32_t>> tab_panel_nodes, navigation_nodes;
  bool wants_navigation = false;
  std::vector<std::uint32_t> long_list_warned;  // regions already warned about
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

  std::shared_ptr<const plan_index::PlanHolder> holder;
  std::shared_ptr<const plan_index::InstanceIndex> index;
  VmPlan vm;
  StringConstantCache strings;
  DeriveCache derive_cache;
  FastPlan fast;
  FastState fast_state;
  std::vector<plan::Value> slots;    // global slot values
  std::vector<plan::Value> derives;  // settled derived values (absent: not settled)
  PropertyNames names;
  StyleSink* style = nullptr;         // none: style bindings are evaluated and kept only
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
