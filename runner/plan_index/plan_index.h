#pragma once
// The plan index: what instance code asks of the plan's view template,
// computed once per plan and shared read-only by every runtime of that plan.
// Its parts: the site tables (which sites sit below a node, an arm or a
// region, in order), per-site flags, the binding shapes and compiled binding
// programs, the dependency records, and the per-node binding layout.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/fault.h"
#include "kernel/attributes/attributes.h"
#include "plan/plan.h"
#include "runner/vm/dependency_tables.h"
#include "runner/vm/fast_code.h"

namespace runner::plan_index {

using plan::OptIndex;

// ---- Sites ----

struct SiteKey {
  OptIndex parent;  // a node row
  OptIndex arm;     // an arm row
  bool operator==(const SiteKey&) const = default;
};

enum class SiteKind : std::uint32_t { Node = 0, Region = 1 };

struct ChildSite {
  std::uint32_t order = 0;
  SiteKind kind = SiteKind::Node;
  std::uint32_t row = 0;  // a node or region row
  bool operator==(const ChildSite&) const = default;
};

struct SiteRun {
  SiteKey key;
  std::uint64_t start = 0, end = 0;  // positions in child_sites, end exclusive
};

// Node property ids that make a node a virtual list (the kernel's prop table).
inline constexpr std::uint16_t kPropVirtualized = kernel::attributes::key::virtualized;
inline constexpr std::array<std::uint16_t, 8> kVirtualListProps = {37,  49,  79,  208,
                                                                   215, 223, 289, 291};
// Theme token kinds of font tokens: a font value and a font family.
inline constexpr std::uint8_t kFontValueToken = 5;
inline constexpr std::uint8_t kFontFamilyToken = 6;
// Event kinds whose handlers the index notes.
inline constexpr std::uint8_t kEventResize = 50;
inline constexpr std::uint8_t kEventIntersect = 60;

// ---- Bindings ----

// A recognised body shape that the evaluator computes without running code.
enum class BindingShape : std::uint8_t {
  None = 0,
  ItemField = 1,      // LoadItem a; Field f; Return
  BoundField = 2,     // LoadBound a; Field f; Return
  ItemTextMap = 3,    // the field, or s2 when it equals s1
  BoundTextMap = 4,   // as 3 with LoadBound
  NumberChoice = 5,   // k1 when the field is true, else k2
  TextChoice = 6,     // s1 when the field is true, else s2
  NumberChoice3 = 7,  // by two fields: k1, k2 or k3
  TextChoice4 = 8,    // by two fields: s1 to s4
};

struct InlineSpan {
  std::uint32_t start = 0, end = 0;  // instruction positions in the program
  std::uint16_t frame = 0;           // the function's arity
};

// A binding body in fast form with the functions it calls appended; jump
// targets are instruction indices, a CallFn's `b` names a span.
struct BindingProgram {
  std::vector<FastInstr> instructions;
  std::vector<InlineSpan> spans;
  std::uint32_t main_length = 0;  // instructions of the body itself
};

inline constexpr std::uint32_t kProgramBudget = 0x4000;

// ---- Dependencies ----
// The tables themselves are declared beside the virtual machine, which reads
// them (runner/vm/dependency_tables.h).

// ---- Per-node binding layout ----

struct BindingEntry {
  std::int32_t slot = -1;          // the node's value slot; -1 for a constant
  std::int32_t same_code_as = -1;  // an earlier style binding with the same code
  std::uint8_t shared = 0;         // a later binding takes this one's value
  bool translate_part = false;
};

using PropertySet = std::array<std::uint64_t, 6>;  // 384 bits of style properties

struct Range64 {
  std::uint64_t start = 0, end = 0;
};

// ---- The index ----

struct PlanIndex {
  DependencyTables dependencies;

  std::vector<SiteRun> site_runs;
  std::vector<ChildSite> child_sites;
  std::vector<std::uint8_t> above_region;      // per node
  std::vector<std::uint8_t> virtual_list;      // per node
  std::vector<std::uint8_t> virtual_ancestor;  // per node
  std::vector<std::uint8_t> virtual_region;    // per region
  // The names of the plan's font tokens that have variant values, in byte
  // order; style bindings on region owners look them up.
  std::vector<std::string> variant_font_tokens;
  std::vector<std::uint8_t> intersect_handler;  // per node, empty when no node has one
  std::vector<std::uint8_t> resize_handler;

  std::vector<BindingShape> binding_shapes;  // per binding row
  std::vector<BindingProgram> binding_programs;
  std::vector<std::int32_t> binding_program_of;  // per binding row, -1 for none

  std::vector<PropertySet> duplicate_style_properties;  // per node
  std::vector<BindingEntry> binding_entries;
  std::vector<Range64> node_entry_ranges;  // per node
  std::vector<std::uint32_t> dynamic_positions;
  std::vector<Range64> node_dynamic_ranges;  // per node

  // The sites of a key, in order; empty when no run has it.
  std::span<const ChildSite> child_sites_of(const SiteKey& key) const;
  std::span<const ChildSite> roots() const { return child_sites_of(SiteKey{}); }
  std::vector<ChildSite> node_children(const plan::Plan& plan, std::uint32_t node) const;
  std::vector<ChildSite> region_children(const plan::Plan& plan, std::uint32_t region) const;

  bool has_intersect_handler(std::uint32_t node) const {
    return node < intersect_handler.size() && intersect_handler[node] != 0;
  }
  bool has_resize_handler(std::uint32_t node) const {
    return node < resize_handler.size() && resize_handler[node] != 0;
  }
  // The binding entries of a node, and its dynamic positions.
  std::span<const BindingEntry> entries_of(std::uint32_t node) const;
  std::span<const std::uint32_t> dynamic_of(std::uint32_t node) const;
  // The number of value slots a node's instances need.
  std::uint32_t slot_count(std::uint32_t node) const {
    const Range64& r = node_dynamic_ranges.at(node);
    return static_cast<std::uint32_t>(r.end - r.start);
  }
  const DependencyTables& deps() const {
    base::check(dependencies.present, "built from a plan");
    return dependencies;
  }
};

// Fills the site part of an index: site tables and flags, variant font tokens.
void build_site_tables(const plan::Plan& plan, PlanIndex& index);
// Notes which nodes handle "intersect" and "resize".
void build_handler_flags(const plan::Plan& plan, PlanIndex& index);

// ---- Binding shapes and programs ----
BindingShape binding_shape(const plan::Plan& plan, std::uint32_t binding);
// A code slice in fast form with jumps as instruction indices and adjacent
// pairs fused; none when some instruction has no fast form or the budget is
// too small.
std::optional<std::vector<FastInstr>> fast_compile(const plan::Plan& plan, plan::CodeRange slice,
                                                   std::uint32_t budget);
void compile_binding_programs(const plan::Plan& plan, PlanIndex& index);

// ---- Dependencies ----
struct DepCounts {
  std::uint32_t slots = 0, derives = 0, resources = 0, mutations = 0;
};
DepRecord code_dependencies(const plan::Plan& plan, const DepCounts& counts, plan::CodeRange slice,
                            OptIndex context_arm, const std::vector<DepRecord>& derive_records,
                            std::uint32_t usable_derives, bool param0_readable);
void lift_dep_record(DepRecord& target, const DepRecord& record, bool outward);
DepList intern_dep_records(const std::vector<DepRecord>& records);
DependencyTables build_dependencies(const plan::Plan& plan, const PlanIndex& index);

// ---- Assembly ----
std::shared_ptr<const PlanIndex> build_plan_index(const plan::Plan& plan);

// A loaded plan with what is built once for it: the index (on first request,
// once only even across threads) and the decoded code blob. Its serial number
// names the plan for caches; serials are never reused in a process.
class PlanHolder {
 public:
  explicit PlanHolder(plan::Plan plan);
  PlanHolder(const PlanHolder&) = delete;
  PlanHolder& operator=(const PlanHolder&) = delete;

  const plan::Plan& plan() const { return plan_; }
  std::uint64_t serial() const { return serial_; }
  std::shared_ptr<const PlanIndex> shared_plan_index() const;
  const DecodedCode& decoded_code() const;
  // How many times the index was built (once at most).
  int index_builds() const { return index_builds_; }

 private:
  plan::Plan plan_;
  std::uint64_t serial_;
  mutable std::once_flag index_once_, code_once_;
  mutable std::shared_ptr<const PlanIndex> index_;
  mutable DecodedCode code_;
  mutable int index_builds_ = 0;
};

}  // namespace runner::plan_index
