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

namespace {

constexpr std::uint8_t kMaxNodeKind = 37;

// Stores a binding's value, copying the slot array first while it is shared.
void store_slot(Instance& instance, std::int32_t slot, Value v) {
  if (instance.slots.use_count() > 1) {
    instance.slots = std::make_shared<std::vector<Value>>(*instance.slots);
  }
  (*instance.slots)[slot] = std::move(v);
}

}  // namespace

std::expected<void, RunnerError> bind_instance(InstanceRunner& runner, Instance& instance,
                                               std::span<const ScopeEntry> scopes, bool first) {
  const plan::Plan& plan = runner.plan();
  const plan::NodeRow row = plan.nodes[instance.node_row];
  const auto& index = *runner.index;
  const auto entries = index.entries_of(instance.node_row);
  const auto& deps = index.deps();
  NodeCounters& counters = runner.registry.node_counters[instance.node_row];
  // The value a later binding with the same code takes instead of running it.
  std::optional<std::pair<std::uint32_t, Value>> kept;
  auto visit = [&](std::uint32_t p) -> std::expected<void, RunnerError> {
    const std::uint32_t b = row.bindings.first + p;
    const plan_index::BindingEntry& entry = entries[p];
    if (!first && !deps_changed(deps.bindings.of(b), runner)) return {};
    const plan::BindingRow binding = plan.bindings[b];
    std::optional<Value> value;
    bool warned = false;
    bool evaluated = false;
    if (entry.slot < 0) {
      if (auto it = runner.shared_binding_values.find(b);
          it != runner.shared_binding_values.end()) {
        value = it->second;
      }
    }
    if (!value && entry.same_code_as >= 0 && kept &&
        kept->first == static_cast<std::uint32_t>(entry.same_code_as)) {
      value = kept->second;
    }
    if (!value) {
      ++runner.binding_evaluations;
      ++counters.evaluations;
      evaluated = true;
      BindingOutcome out = evaluate_binding(instance, runner, b, scopes);
      if (out.pending) return std::unexpected(trap("Pending"));
      warned = out.warned;
      value = std::move(out.value);
      if (value && entry.slot < 0) runner.shared_binding_values[b] = *value;
      if (value && entry.shared) kept = std::pair{p, *value};
    }
    if (!value) {
      if (entry.slot >= 0) store_slot(instance, entry.slot, Value::absent());
      if (warned && !runner.from_scratch) {
        if (binding.kind == 0) {
          runner.emit(ClearProp{binding.property, instance.id});
        } else if (runner.style) {
          runner.style->clear_style(instance.id, binding.property);
        }
      }
      return {};
    }
    bool changed;
    if (entry.slot < 0) {
      changed = first;
    } else {
      const Value& old = (*instance.slots)[entry.slot];
      changed =
          old.is_absent() || binding_value_unchanged(old, *value) != std::optional<bool>(true);
    }
    if (!changed) {
      if (evaluated) ++counters.unchanged;
      return {};
    }
    if (binding.kind == 0) {
      runner.emit(SetProp{binding.property, instance.id, *value});
    } else if (runner.style) {
      runner.style->set_style(instance.id, binding.property, *value);
    }
    if (entry.slot >= 0) store_slot(instance, entry.slot, std::move(*value));
    return {};
  };
  if (first || runner.change.full_refresh) {
    for (std::uint32_t p = 0; p < row.bindings.count; ++p) {
      if (auto r = visit(p); !r) return r;
    }
  } else {
    for (std::uint32_t p : index.dynamic_of(instance.node_row)) {
      if (auto r = visit(p); !r) return r;
    }
  }
  return {};
}

std::expected<Instance, RunnerError> create_instance(InstanceRunner& runner, std::uint32_t node,
                                                     std::span<const ScopeEntry> scopes) {
  ++runner.instance_creations;
  const plan::Plan& plan = runner.plan();
  base::check(node < plan.nodes.size(), "validated row id");
  const plan::NodeRow row = plan.nodes[node];
  if (row.kind > kMaxNodeKind) {
    return std::unexpected(RunnerError{RunnerError::Kind::UnknownNodeType,
                                       fmt::format("UnknownNodeType {{ kind: {} }}", row.kind),
                                       {}});
  }
  auto id = next_instance_id(runner.registry);
  if (!id) return std::unexpected(std::move(id.error()));
  register_instance(runner, *id, node);
  runner.emit(CreateView{row.kind, *id});
  Instance instance;
  instance.node_row = node;
  instance.id = *id;
  instance.above_region = runner.index->above_region[node];
  instance.virtual_ancestor = runner.index->virtual_ancestor[node];
  if (const std::uint32_t n = runner.index->slot_count(node); n != 0) {
    instance.slots = std::make_shared<std::vector<Value>>(n, Value::absent());
  }
  // A failed creation destroys the view it announced and forgets its id.
  auto fail = [&](RunnerError e) -> std::expected<Instance, RunnerError> {
    runner.emit(DestroyView{instance.id});
    unregister_instance(runner, instance.id);
    locate(e, instance);
    return std::unexpected(std::move(e));
  };
  if (auto r = bind_instance(runner, instance, scopes, true); !r) return fail(std::move(r.error()));
  auto& registry = runner.registry;
  if (!registry.tab_panel_nodes) registry.tab_panel_nodes = tabpanel_nodes(plan);
  if (std::binary_search(registry.tab_panel_nodes->begin(), registry.tab_panel_nodes->end(),
                         node)) {
    registry.new_tab_panels.push_back(instance.id);
    return instance;
  }
  // An element marked as a list hands its children to the list engine.
  if (runner.index->virtual_list[node] != 0 && runner.list_engine != nullptr) {
    auto mounted = runner.list_engine->mount(runner, node, instance.id, scopes);
    if (!mounted) return fail(std::move(mounted.error()));
    instance.children = std::move(mounted->children);
    if (mounted->handle) {
      if (!instance.side) instance.side = std::make_unique<InstanceSide>();
      instance.side->list_engine = std::move(mounted->handle);
      return instance;
    }
  }
  if (registry.wants_navigation) {
    if (!registry.navigation_nodes) registry.navigation_nodes = navigation_nodes(plan);
    if (std::binary_search(registry.navigation_nodes->begin(), registry.navigation_nodes->end(),
                           node)) {
      registry.new_navigation.push_back(instance.id);
      return instance;
    }
  }
  auto children = build_element_children(runner, node, row.arm, scopes);
  if (!children) return fail(std::move(children.error()));
  instance.children = std::move(*children);
  sync_child_ids(instance, runner);
  return instance;
}

}  // namespace runner
