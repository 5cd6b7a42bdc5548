#include "runner/instance/sites.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "base/debug_text.h"
#include "base/scope.h"
#include "js/value/conform.h"
#include "num/js_number.h"
#include "runner/builtins/sameness.h"
#include "runner/instance/binding_eval.h"
#include "runner/instance/registry.h"
#include "runner/instance/site_work.h"
#include "runner/vm/json_text.h"
#include "runner/vm/path_param.h"

namespace runner {

using plan::Value;
using plan_index::DepRecord;
using namespace site_work;

namespace site_work {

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

}  // namespace site_work

namespace site_work {

std::expected<void, RunnerError> init_arm_state(InstanceRunner& runner, std::uint32_t arm,
                                                ArmStore& store,
                                                std::span<const ScopeEntry> scopes) {
  const plan::Plan& plan = runner.plan();
  for (std::uint32_t s = 0; s < plan.slots.size(); ++s) {
    const plan::SlotRow& row = plan.slots[s];
    if (row.owner != arm) continue;
    VmEnv& env = runner.env(scopes);
    auto v = run_fast(CodeSpan{row.init.start, row.init.length}, env, runner.fast,
                      runner.fast_state, &runner.engine_counts);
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
        return std::unexpected(RunnerError{RunnerError::Kind::NonFiniteValue, text + " }", {}});
      }
      text = "SlotType { slot: ";
      base::append_debug_quoted(text, name);
      return std::unexpected(RunnerError{RunnerError::Kind::SlotType, text + " }", {}});
    }
    store.slots[s] = std::move(*v);
  }
  return {};
}

}  // namespace site_work

namespace site_work {

std::shared_ptr<ArmStore> mount_state(InstanceRunner& runner, plan::OptIndex arm) {
  if (!arm || !arm_owns_state(runner.plan(), *arm)) return nullptr;
  return std::make_shared<ArmStore>();
}

}  // namespace site_work

namespace {

void forget_below(InstanceRunner& runner, std::vector<ChildSite>& sites);

void forget_element(InstanceRunner& runner, Instance& element) {
  unregister_instance(runner, element.id);
  if (element.side && element.side->list_engine) element.side->list_engine->element_retired();
  if (element.children) forget_below(runner, *element.children);
}

void forget_below(InstanceRunner& runner, std::vector<ChildSite>& sites) {
  for (ChildSite& site : sites) {
    if (Instance* e = site.instance()) {
      forget_element(runner, *e);
    } else if (RegionSite* r = site.region()) {
      for (RowRecord& row : r->rows)
        forget_below(runner, row.children);
      forget_below(runner, r->arm_children);
    }
  }
}

std::expected<bool, RunnerError> apply_arm(InstanceRunner& runner, RegionSite& site, bool has_arm,
                                           std::uint32_t choice, std::optional<Value> value,
                                           std::span<const ScopeEntry> scopes) {
  const bool same = (site.mode == RegionSite::ArmChosen && has_arm && choice == site.choice) ||
                    (site.mode == RegionSite::NoArm && !has_arm);
  if (same) {
    const std::uint64_t mask = change_mask(site.cell.value, value);
    if (mask != 0) site.cell.value = std::move(value);
    ScopeState scope(runner, mask);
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

std::expected<RegionSite, RunnerError> build_region(InstanceRunner& runner, std::uint32_t region,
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

std::expected<bool, RunnerError> update_region(InstanceRunner& runner, RegionSite& site,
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
  auto subject = run_fast(CodeSpan{row.subject.start, row.subject.length}, runner.env(scopes),
                          runner.fast, runner.fast_state, &runner.engine_counts);
  if (!subject) {
    return std::unexpected(code_fault(subject.error(), is_when ? "when subject" : "match subject"));
  }
  auto kind_error = [&] {
    return std::unexpected(RunnerError{RunnerError::Kind::SubjectKind,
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
      forget_element(runner, *e);
      runner.emit(DestroyView{e->id});
    } else if (RegionSite* r = site.region()) {
      for (RowRecord& row : r->rows)
        retire_sites(runner, std::move(row.children));
      retire_sites(runner, std::move(r->arm_children));
    }
  }
}

}  // namespace runner
