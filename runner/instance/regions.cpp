#include "runner/instance/sites.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "base/debug_text.h"
#include "base/scope.h"
#include "js/value/conform.h"
#include "num/js_number.h"
#include "runner/builtins/copies.h"
#include "runner/instance/binding_eval.h"
#include "runner/instance/registry.h"
#include "runner/instance/site_work.h"
#include "runner/vm/json_text.h"
#include "runner/vm/path_param.h"
#include "runner/vm/sameness.h"

namespace runner {

using plan::Value;
using plan_index::DepRecord;
using namespace site_work;

namespace {

bool arm_owns_state(const plan::Plan& plan, std::uint32_t arm) {
  for (const auto& s : plan.slots) {
    if (s.owner == arm) return true;
  }
  for (const auto& r : plan.resources) {
    if (r.owner == arm) return true;
  }
  for (const auto& t : plan.timers) {
    if (t.owner == arm) return true;
  }
  for (const auto& d : plan.derives) {
    if (d.owner == arm && d.cached) return true;
  }
  return false;
}

// A new store when the arm owns state, else none.
std::shared_ptr<ArmStore> mount_state(InstanceRunner& runner, plan::OptIndex arm) {
  if (!arm || !arm_owns_state(runner.plan(), *arm)) return nullptr;
  return std::make_shared<ArmStore>();
}

}  // namespace

std::expected<void, InstanceError> init_arm_state(InstanceRunner& runner, std::uint32_t arm,
                                                ArmStore& store,
                                                std::span<const ScopeEntry> scopes) {
  const plan::Plan& plan = runner.plan();
  for (std::uint32_t s = 0; s < plan.slots.size(); ++s) {
    const plan::SlotRow& row = plan.slots[s];
    if (row.owner != arm) continue;
    VmEnv& env = runner.env(scopes);
    auto v = run_fast(CodeSpan{row.init.start, row.init.length}, env, runner.fast,
                      runner.fast_state, &runner.counters.engines);
    if (!v) {
      std::string_view name = plan::expect_plan_string(plan, row.name);
      name = name.substr(0, name.find('#'));
      return std::unexpected(code_fault(v.error(), fmt::format("state {} initializer", name)));
    }
    // The initial value must have the slot's type, with finite numbers.
    if (!js_value::value_conforms(*v, plan, row.ty, true)) {
      std::string text;
      const std::string_view name = plan::expect_plan_string(plan, row.name);
      if (js_value::value_conforms(*v, plan, row.ty, false)) {
        text = "NonFiniteValue { name: ";
        base::append_debug_quoted(text, name);
        return std::unexpected(InstanceError{InstanceError::Kind::NonFiniteValue, text + " }", {}});
      }
      text = "SlotType { slot: ";
      base::append_debug_quoted(text, name);
      return std::unexpected(InstanceError{InstanceError::Kind::SlotType, text + " }", {}});
    }
    set_arm_slot(runner, s, std::move(*v), store, scopes);
  }
  seed_arm_timers_and_resources(runner, arm, store);
  return {};
}

void set_arm_slot(InstanceRunner& runner, std::uint32_t slot, Value value, ArmStore& store,
                  std::span<const ScopeEntry> scopes) {
  std::uint8_t mark = 0;
  if (runner.hooks.slot_mark) {
    const plan::CodeRange init = runner.plan().slots[slot].init;
    mark = runner.hooks.slot_mark(init.start, init.length, scopes);
  }
  base::check(!store.borrowed, "arm store borrowed twice");
  base::ScopedSet<bool> borrow(store.borrowed, true);
  store.slots.insert_or_assign(slot, std::move(value));
  if (mark != 0) {
    store.slot_marks.insert_or_assign(slot, mark);
  } else {
    store.slot_marks.erase(slot);
  }
}

namespace {

// What an arm's resource holds before its first answer: the value of the
// resource it stands in for, else its constant initial bytes (only when they
// decode whole), else its type's default.
std::optional<Value> initial_resource_value(InstanceRunner& runner, const plan::ResourceRow& row) {
  if (row.placeholder) {
    const ResourceColumns* columns = runner.hooks.resources;
    if (columns == nullptr || *row.placeholder >= columns->value.size()) return std::nullopt;
    const HeldRef& held = columns->value[*row.placeholder];
    if (!held) return std::nullopt;
    decode_held_value(*held, runner.vm.plan);
    return held->value;
  }
  if (row.initial.length != 0) {
    base::check(
        std::uint64_t{row.initial.start} + row.initial.length <= runner.vm.plan.values.size(),
        "validated value range");
    return runner.vm.plan.decode_value(
        runner.vm.plan.values.subspan(row.initial.start, row.initial.length));
  }
  return default_value_of_type(runner.vm.plan, row.ty);
}

}  // namespace

void seed_arm_timers_and_resources(InstanceRunner& runner, std::uint32_t arm, ArmStore& store) {
  const plan::Plan& plan = runner.plan();
  base::check(!store.borrowed, "arm store borrowed twice");
  base::ScopedSet<bool> borrow(store.borrowed, true);
  store.timers.clear();
  for (std::uint32_t t = 0; t < plan.timers.size(); ++t) {
    if (plan.timers[t].owner == arm) store.timers.push_back(t);
  }
  for (std::uint32_t r = 0; r < plan.resources.size(); ++r) {
    const plan::ResourceRow& row = plan.resources[r];
    if (row.owner != arm) continue;
    ResourceCell cell;
    cell.resource = r;
    if (auto initial = initial_resource_value(runner, row)) {
      auto held = std::make_shared<HeldValue>();
      held->value = std::move(*initial);
      cell.value = std::move(held);
    }
    store.resources.push_back(std::move(cell));
  }
}

std::shared_ptr<ArmStore> arm_store_for(const plan::Plan& plan, plan::OptIndex arm,
                                        const DepRecord& rows_set, StoreMemo& memo) {
  if (memo == StoreMemo::Unknown) {
    const bool yes = rows_set.scoped_slot || rows_set.opaque || (arm && arm_owns_state(plan, *arm));
    memo = yes ? StoreMemo::Yes : StoreMemo::No;
  }
  if (memo == StoreMemo::No) return nullptr;
  return std::make_shared<ArmStore>();
}

std::string region_site_label(plan::OptIndex owner_node) {
  if (!owner_node) return "an arm's root";
  return fmt::format("site {}", *owner_node);
}

namespace site_work {

std::expected<Value, InstanceError> evaluate_subject(InstanceRunner& runner,
                                                   const plan::RegionRow& row,
                                                   std::span<const ScopeEntry> scopes,
                                                   std::string_view kind) {
  base::check(std::uint64_t{row.subject.start} + row.subject.length <= runner.vm.plan.code.size(),
              "validated code range");
  auto subject = run_fast(CodeSpan{row.subject.start, row.subject.length}, runner.env(scopes),
                          runner.fast, runner.fast_state, &runner.counters.engines);
  if (!subject) {
    return std::unexpected(code_fault(subject.error(), fmt::format("{} subject", kind)));
  }
  return std::move(*subject);
}

}  // namespace site_work

void retire_element(InstanceRunner& runner, Instance& element) {
  const InstanceRegistry& registry = runner.registry;
  // Nothing is kept per instance or per node: there is nothing to forget.
  if (registry.node_counters.empty() && registry.id_map.empty()) return;
  unregister_instance(runner, element.id);
  if (element.side && element.side->list_engine) element.side->list_engine->element_retired();
  if (element.children) retire_descendants(runner, *element.children);
}

void retire_descendants(InstanceRunner& runner, std::span<ChildSite> sites) {
  for (ChildSite& site : sites) {
    if (Instance* e = site.instance()) {
      retire_element(runner, *e);
    } else if (RegionSite* r = site.region()) {
      for (RowRecord& row : r->rows)
        retire_descendants(runner, row.children);
      retire_descendants(runner, r->arm_children);
    }
  }
}

namespace {

std::expected<bool, InstanceError> apply_arm(InstanceRunner& runner, RegionSite& site, bool has_arm,
                                           std::uint32_t choice, std::optional<Value> value,
                                           std::span<const ScopeEntry> scopes) {
  const bool same = (site.mode == RegionSite::ArmChosen && has_arm && choice == site.choice) ||
                    (site.mode == RegionSite::NoArm && !has_arm);
  if (same) {
    const std::uint64_t mask = change_mask(site.cell.value, value);
    if (mask != 0) site.cell.value = std::move(value);
    ScopeState scope(runner, mask, site.cell.store.get());
    auto inner = extended(scopes, local_from_cell(site.cell));
    return refresh_sites(runner, site.arm_children, inner);
  }
  retire_sites(runner, std::move(site.arm_children));
  site.arm_children.clear();
  site.mode = has_arm ? RegionSite::ArmChosen : RegionSite::NoArm;
  site.choice = choice;
  site.cell = ScopeCell{};
  site.cell.value = std::move(value);
  if (!has_arm) return true;
  site.cell.owner = site.region;
  const plan::RegionRow& row = runner.plan().regions[site.region];
  if (choice >= row.arms.count) return true;
  const std::uint32_t arm = row.arms.first + choice;
  site.cell.store = mount_state(runner, arm);
  auto inner = extended(scopes, local_from_cell(site.cell));
  if (site.cell.store) {
    auto init = init_arm_state(runner, arm, *site.cell.store, inner);
    if (!init) return std::unexpected(std::move(init.error()));
  }
  auto children = build_child_sites(runner, arm, inner);
  if (!children) return std::unexpected(std::move(children.error()));
  site.arm_children = std::move(*children);
  return true;
}

}  // namespace

std::expected<RegionSite, InstanceError> build_region(InstanceRunner& runner, std::uint32_t region,
                                                    std::span<const ScopeEntry> scopes) {
  RegionSite site;
  site.region = region;
  if (runner.plan().regions[region].kind == plan::RegionKind::Each) site.mode = RegionSite::Rows;
  auto r = update_region(runner, site, scopes, true);
  if (!r) {
    // Whatever the site built before failing is retired with it.
    std::vector<ChildSite> half;
    half.push_back(ChildSite{std::move(site)});
    retire_sites(runner, std::move(half));
    return std::unexpected(std::move(r.error()));
  }
  return site;
}

std::expected<bool, InstanceError> update_region(InstanceRunner& runner, RegionSite& site,
                                               std::span<const ScopeEntry> scopes, bool first) {
  const plan::RegionRow& row = runner.plan().regions[site.region];
  if (row.kind == plan::RegionKind::Each) return update_each(runner, site, scopes, first);
  if (site.mode == RegionSite::Rows) return false;
  if (!first && !deps_changed(runner.index->deps().region_values.of(site.region), runner)) {
    std::optional<Value> keep;
    if (row.kind == plan::RegionKind::Match) keep = site.cell.value;
    return apply_arm(runner, site, site.mode == RegionSite::ArmChosen, site.choice, std::move(keep),
                     scopes);
  }
  const bool is_when = row.kind == plan::RegionKind::When;
  auto subject = evaluate_subject(runner, row, scopes, is_when ? "when" : "match");
  if (!subject) return std::unexpected(std::move(subject.error()));
  auto kind_error = [&] {
    return std::unexpected(InstanceError{InstanceError::Kind::SubjectKind,
                                       fmt::format("SubjectKind {{ region: {} }}", site.region),
                                       {}});
  };
  if (is_when) {
    if (!subject->is_bool()) return kind_error();
    return apply_arm(runner, site, true, subject->as_bool() ? 0 : 1, std::nullopt, scopes);
  }
  if (!subject->is_option()) return kind_error();
  if (const Value* inner = subject->option_value()) {
    return apply_arm(runner, site, true, 0, *inner, scopes);
  }
  return apply_arm(runner, site, true, 1, std::nullopt, scopes);
}

void retire_sites(InstanceRunner& runner, std::vector<ChildSite>&& sites) {
  std::vector<ChildSite> list = std::move(sites);
  for (ChildSite& site : list) {
    if (Instance* e = site.instance()) {
      retire_element(runner, *e);
      runner.out.emit(DestroyView{e->id});
    } else if (RegionSite* r = site.region()) {
      for (RowRecord& row : r->rows)
        retire_sites(runner, std::move(row.children));
      retire_sites(runner, std::move(r->arm_children));
    }
  }
}

}  // namespace runner
