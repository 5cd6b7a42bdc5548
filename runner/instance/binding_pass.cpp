#include "runner/instance/sites.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "base/debug_text.h"
#include "base/scope.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/schema.gen.h"
#include "runner/instance/binding_eval.h"
#include "runner/instance/registry.h"
#include "runner/instance/site_work.h"
#include "runner/instance/theme_context.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/json_text.h"
#include "runner/vm/warnings.h"

namespace runner {

using plan::Value;
using namespace site_work;

namespace {

constexpr std::uint8_t kMaxNodeKind = 37;
constexpr std::uint8_t kPropBinding = 0, kStyleBinding = 1;
constexpr std::uint16_t kStyleMode = kernel::style::prop::mode;
constexpr std::uint16_t kStyleColorScheme = kernel::style::prop::color_scheme;
constexpr std::uint16_t kStyleTranslate = kernel::style::prop::translate;
constexpr std::uint16_t kPropDecorationStyles = kernel::attributes::key::decorationStyles;
constexpr std::uint16_t kPropAtomFaces = kernel::attributes::key::atomFaces;

// Stores a binding's value, copying the slot array first while it is shared.
void store_binding_slot(Instance& instance, std::int32_t slot, Value v) {
  base::check(instance.slots != nullptr, "binding slots");
  if (instance.slots.use_count() > 1) {
    instance.slots = std::make_shared<std::vector<Value>>(*instance.slots);
  }
  base::check(static_cast<std::size_t>(slot) < instance.slots->size(), "binding slots");
  (*instance.slots)[slot] = std::move(v);
}

// The texts of `first` that `second` lacks, in order.
std::vector<std::string> new_texts(const std::vector<std::string>& first,
                                   const std::vector<std::string>& second) {
  std::vector<std::string> out;
  for (const std::string& t : first) {
    if (std::find(second.begin(), second.end(), t) == second.end()) out.push_back(t);
  }
  return out;
}

std::string json_string(std::string_view text) {
  std::string out;
  push_json_string(text, out);
  return out;
}

// What one binding pass carries from binding to binding.
struct Pass {
  InstanceRunner& runner;
  Instance& instance;
  std::span<const ScopeEntry> scopes;
  bool first;
  const plan::Plan& plan;
  const plan::NodeRow row;
  const std::span<const plan_index::BindingEntry> entries;
  const plan_index::PropertySet& repeated;
  NodeCounters* counters;  // none while counting is off
  const bool track;        // the plan has theme token rows
  std::optional<std::uint32_t> mode_position;
  theme::VariantScope& variant_scope;
  std::uint32_t ambient_variant = 0;
  bool variant_changed = false;  // the ambient variant differs from the last pass's
  bool own_changed = false;      // the instance's own variant changed
  bool mode_pending = false;     // the mode binding was visited; its variant is not taken yet
  bool skip_styles = false;      // a static style set gave the block
  bool style_output = false;     // a style binding appended operations or warnings
  std::shared_ptr<PendingStyleBlock> block{};
  // The value a later binding with the same code takes instead of running it.
  std::optional<std::pair<std::uint32_t, Value>> kept{};
  // Repeated properties marked for the end of the pass, and the positions
  // changed or withdrawn in this pass.
  std::vector<std::uint16_t> marked{};
  std::vector<std::uint8_t> touched{};

  // Counts one evaluation of the node's bindings while counting is on.
  void count_evaluation(bool unchanged) {
    if (!counters) return;
    ++counters->evaluations;
    if (unchanged) ++counters->unchanged;
  }
  std::uint32_t binding_number(std::uint32_t p) const { return row.bindings.first + p; }
  plan::BindingRow binding_row(std::uint32_t p) const {
    const std::uint32_t b = binding_number(p);
    base::check(b < plan.bindings.size(), "validated row id");
    return plan.bindings[b];
  }
  bool is_repeated(const plan::BindingRow& binding) const {
    return binding.kind == kStyleBinding && property_set_has(repeated, binding.property);
  }
  void mark(std::uint32_t p, std::uint16_t property) {
    touched[p] = 1;
    if (std::find(marked.begin(), marked.end(), property) == marked.end()) {
      marked.push_back(property);
    }
  }

  // The theme variant the mode binding selects, taken once the bindings
  // after it are to be handled.
  void take_mode_variant() {
    mode_pending = false;
    const std::optional<Value> mode = binding_value(instance, runner, *mode_position);
    const std::uint32_t previous = instance.theme_variant;
    const std::uint32_t variant =
        runner.hooks.style ? runner.hooks.style->mode_variant(plan, mode, ambient_variant)
                           : ambient_variant;
    instance.theme_variant = variant;
    variant_scope.set(variant);
    own_changed = variant != previous || runner.walk.ambient.changed;
  }

  std::expected<void, InstanceError> apply_style(std::uint32_t p, const plan::BindingRow& binding,
                                               const Value& value) {
    if (!runner.hooks.style) return {};
    auto outcome =
        runner.hooks.style->apply_style_binding(runner, instance, p, binding, value, track, block);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (outcome->appended) style_output = true;
    if (track && outcome->token_dependent) {
      set_binding_flags(instance, p, *outcome->token_dependent, outcome->applied);
      if (ambient_cell_of(binding.property)) instance.has_ambient_binding = true;
    }
    return {};
  }

  // Withdraws a binding whose value is gone.
  void retract(std::uint32_t p, const plan::BindingRow& binding) {
    if (binding.kind == kPropBinding) {
      const std::uint16_t storage = kernel::attributes::attribute_storage_index(binding.property);
      if (storage != kernel::attributes::kNoStorage)
        runner.out.emit(ClearProp{storage, instance.id});
      return;
    }
    if (runner.hooks.style) {
      runner.hooks.style->retract_binding(runner, instance, p, binding);
      style_output = true;
    }
  }

  std::expected<void, InstanceError> apply_prop(std::uint32_t p, const plan::BindingRow& binding,
                                              const Value& value);
  std::expected<void, InstanceError> visit(std::uint32_t p);
  std::expected<void, InstanceError> resolve_repeated(std::uint16_t property);
};

std::expected<void, InstanceError> Pass::apply_prop(std::uint32_t p, const plan::BindingRow& binding,
                                                  const Value& value) {
  auto converted = prop_value_from_value(row.kind, binding.property, value);
  if (!converted) {
    const PropRefusal& refusal = converted.error();
    if (std::holds_alternative<UnknownProp>(refusal)) {
      return std::unexpected(InstanceError{
          InstanceError::Kind::Bridge, fmt::format("Bridge({})", prop_refusal_text(refusal)), {}});
    }
    if (binding.property == kPropAtomFaces) {
      set_binding_flags(instance, p, false, false);
      runner.registry.faces.erase(instance.id);
    }
    runner.out.emit(ClearProp{binding.property, instance.id});
    if (const auto* wrong = std::get_if<WrongValue>(&refusal)) {
      runner.out.warnings.push_back(
          invalid_value_warning(instance.id, binding_name(runner, binding), wrong->value));
    }
    return {};
  }
  const std::uint16_t storage = converted->storage_key;
  PropValue sent = resolve_symbol_source(plan, storage, std::move(converted->value));
  InstanceRegistry& registry = runner.registry;
  if (storage == kPropDecorationStyles && runner.hooks.style) {
    const DecorationStylesRecord* previous = nullptr;
    if (auto it = registry.decoration_styles.find(instance.id);
        it != registry.decoration_styles.end() && it->second.value == sent) {
      previous = &it->second;
    }
    DecorationStylesRecord record =
        runner.hooks.style->resolve_decoration_styles(runner, instance, sent, previous);
    set_binding_flags(instance, p, record.token_mask != 0, binding_applied(instance, p));
    sent = record.value;
    remove_decoration_styles(runner, instance.id);
    if (record.token_mask != 0) registry.decoration_styles.emplace(instance.id, std::move(record));
  } else if (storage == kPropAtomFaces && runner.hooks.style) {
    std::vector<std::string> invalid;
    auto [resolved, mask] = runner.hooks.style->resolve_face_colours(runner, sent, invalid);
    auto it = registry.faces.find(instance.id);
    const bool had_record = it != registry.faces.end();
    const std::vector<std::string> reported =
        had_record ? new_texts(invalid, it->second.invalid_colours) : invalid;
    for (const std::string& colour : reported) {
      runner.out.warnings.push_back(
          fmt::format("view {}: invalid atomFaces colour {}; {}", instance.id, json_string(colour),
                      had_record ? "its faces stay as they were" : "its kind's paint stands"));
    }
    set_binding_flags(instance, p, mask != 0, binding_applied(instance, p));
    if (mask != 0) {
      registry.faces.insert_or_assign(
          instance.id, FacesRecord{std::move(invalid), resolved, mask, instance.theme_variant});
    } else if (had_record) {
      registry.faces.erase(it);
    }
    sent = std::move(resolved);
  }
  runner.out.emit(SetProp{storage, instance.id, std::move(sent)});
  return {};
}

std::expected<void, InstanceError> Pass::visit(std::uint32_t p) {
  if (mode_pending) take_mode_variant();
  const std::uint32_t b = binding_number(p);
  const plan::BindingRow binding = binding_row(p);
  const plan_index::BindingEntry& entry = entries[p];
  const bool style = binding.kind == kStyleBinding;
  if (style && skip_styles) return {};
  if (mode_position == p) mode_pending = true;

  // On a later pass only what changed is evaluated; a token-dependent binding
  // whose instance changed variant is applied again even when unchanged.
  bool forced = false;
  if (!first) {
    if (own_changed && binding_token_dependent(instance, p)) {
      forced = true;
    } else if (!(mode_position == p && variant_changed) &&
               !deps_changed(runner.index->deps().bindings.of(b), runner)) {
      return {};
    }
  }

  std::optional<Value> value;
  bool evaluated = false, warned = false;
  auto evaluate = [&]() -> std::expected<void, InstanceError> {
    ++runner.counters.binding_evaluations;
    evaluated = true;
    BindingOutcome out = evaluate_binding(instance, runner, b, scopes);
    if (out.pending) return std::unexpected(trap("Pending"));
    warned = out.warned;
    value = std::move(out.value);
    return {};
  };
  if (entry.slot < 0) {
    if (auto it = runner.caches.shared_binding_values.find(b);
        it != runner.caches.shared_binding_values.end()) {
      value = it->second;
    } else {
      if (auto r = evaluate(); !r) return r;
      if (value) runner.caches.shared_binding_values.emplace(b, *value);
    }
  } else if (entry.same_code_as >= 0 && kept &&
             kept->first == static_cast<std::uint32_t>(entry.same_code_as)) {
    value = kept->second;
  } else {
    if (auto r = evaluate(); !r) return r;
    if (value && entry.shared) kept = std::pair{p, *value};
  }

  if (!value) {
    count_evaluation(!warned);
    if (style && warned) style_output = true;
    if (entry.slot >= 0) store_binding_slot(instance, entry.slot, Value::absent());
    if (warned && !runner.walk.from_scratch) {
      if (is_repeated(binding)) {
        mark(p, binding.property);
      } else {
        retract(p, binding);
      }
    }
    return {};
  }

  bool changed;
  if (entry.slot < 0) {
    changed = first;
  } else {
    const Value& old = (*instance.slots)[entry.slot];
    changed = old.is_absent() || binding_value_unchanged(old, *value) != std::optional<bool>(true);
  }
  if (evaluated) {
    count_evaluation(!changed);
  }
  if (!changed && !forced) return {};

  if (!style) {
    if (auto r = apply_prop(p, binding, *value); !r) return r;
  } else if (is_repeated(binding)) {
    mark(p, binding.property);
  } else if (!first && !forced && entry.translate_part && block &&
             property_set_has(block->declared, kStyleTranslate) && runner.hooks.style && [&] {
               const Value& old = (*instance.slots)[entry.slot];
               return old.is_text() && value->is_text() &&
                      runner.hooks.style->is_plain_offset_text(old.as_text()) &&
                      runner.hooks.style->is_plain_offset_text(value->as_text());
             }()) {
    // The offset joins the translate already declared: kept, not applied.
  } else {
    if (auto r = apply_style(p, binding, *value); !r) return r;
  }
  if (entry.slot >= 0) store_binding_slot(instance, entry.slot, std::move(*value));
  return {};
}

// Settles a property that more than one binding sets: the last binding that
// holds a value or reported a failure wins.
std::expected<void, InstanceError> Pass::resolve_repeated(std::uint16_t property) {
  std::optional<std::uint32_t> winner, last;
  std::optional<Value> winner_value;
  bool any_touched = false;
  const InstanceSide* side = instance.side.get();
  for (std::uint32_t i = row.bindings.count; i-- > 0;) {
    const plan::BindingRow binding = binding_row(i);
    if (binding.kind != kStyleBinding || binding.property != property) continue;
    if (!last) last = i;
    any_touched |= touched[i] != 0;
    if (side && std::find(side->reported_bindings.begin(), side->reported_bindings.end(),
                          binding_number(i)) != side->reported_bindings.end()) {
      winner = i;
      break;
    }
    std::optional<Value> v = binding_value(instance, runner, i);
    if (v && !v->is_none()) {
      winner = i;
      winner_value = std::move(v);
      break;
    }
  }
  // Only earlier, shadowed bindings changed.
  if (!any_touched) return {};
  for (std::uint32_t i = 0; i < row.bindings.count; ++i) {
    const plan::BindingRow binding = binding_row(i);
    if (binding.kind == kStyleBinding && binding.property == property && winner != i) {
      set_binding_flags(instance, i, false, false);
    }
  }
  if (winner && winner_value) return apply_style(*winner, binding_row(*winner), *winner_value);
  if (winner) {
    retract(*winner, binding_row(*winner));
    return {};
  }
  runner.out.emit(ClearStyle{0, instance.id, property_set_of(property)});
  style_output = true;
  if (runner.hooks.style)
    runner.hooks.style->forget_style_binding(runner, instance, *last, property);
  return {};
}

}  // namespace

std::expected<void, InstanceError> bind_instance(InstanceRunner& runner, Instance& instance,
                                               std::span<const ScopeEntry> scopes, bool first) {
  const plan::Plan& plan = runner.plan();
  base::check(instance.node_row < plan.nodes.size(), "validated row id");
  const plan::NodeRow row = plan.nodes[instance.node_row];
  const auto& index = *runner.index;
  const bool themed = !plan.theme.empty();

  // The mode binding, in themed plans only.
  std::optional<std::uint32_t> mode_position;
  bool binds_scheme = false;
  if (themed) {
    for (std::uint32_t p = 0; p < row.bindings.count; ++p) {
      const plan::BindingRow binding = plan.bindings[row.bindings.first + p];
      if (binding.kind != kStyleBinding) continue;
      if (binding.property == kStyleMode && !mode_position) mode_position = p;
      if (binding.property == kStyleMode || binding.property == kStyleColorScheme) {
        binds_scheme = true;
      }
    }
  }

  // The thread's theme variant is the ambient one for the whole pass (the
  // mode binding may replace it) and comes back on every path.
  const std::uint32_t ambient_variant = runner.walk.ambient.variant;
  theme::VariantScope variant_scope(ambient_variant);
  const std::uint32_t variant_at_start = instance.theme_variant;
  // A pass that does not finish leaves both variants as they were, so the
  // next pass still sees the variant change and applies what reads tokens.
  base::ScopeExit keep_variants([&instance, variant_at_start, seen = instance.seen_variant] {
    instance.theme_variant = variant_at_start;
    instance.seen_variant = seen;
  });
  Pass pass{.runner = runner,
            .instance = instance,
            .scopes = scopes,
            .first = first,
            .plan = plan,
            .row = row,
            .entries = index.entries_of(instance.node_row),
            .repeated = index.duplicate_style_properties.at(instance.node_row),
            .counters = node_counters_of(runner.registry, instance.node_row),
            .track = themed,
            .mode_position = mode_position,
            .variant_scope = variant_scope,
            .ambient_variant = ambient_variant};
  pass.touched.assign(row.bindings.count, 0);
  if (first) {
    instance.seen_variant = ambient_variant;
    instance.theme_variant = ambient_variant;
  } else {
    pass.variant_changed = ambient_variant != instance.seen_variant || runner.walk.ambient.changed;
    instance.seen_variant = ambient_variant;
    if (!mode_position) {
      pass.own_changed = ambient_variant != instance.theme_variant || runner.walk.ambient.changed;
      instance.theme_variant = ambient_variant;
    }
  }

  // Static style sets: a node whose style bindings are all constant takes
  // the values and block the first instance of an equal set resolved.
  std::optional<std::vector<StyleDescriptor>> cache_key;
  const plan_index::PropertySet none{};
  if (first && !themed && pass.repeated == none && !runner.walk.from_scratch &&
      runner.hooks.style && !runner.hooks.style->has_runtime_families()) {
    cache_key = static_style_key(runner, instance.node_row);
    if (cache_key) {
      if (const StaticStyleEntry* hit = lookup_static_style(runner, *cache_key)) {
        std::size_t k = 0;
        for (std::uint32_t p = 0; p < row.bindings.count; ++p) {
          if (pass.binding_row(p).kind != kStyleBinding) continue;
          const std::optional<Value>& v = hit->values.at(k++);
          if (v && runner.caches.shared_binding_values.emplace(pass.binding_number(p), *v).second) {
            ++runner.counters.binding_evaluations;
            if (pass.counters) ++pass.counters->evaluations;
          }
        }
        if (hit->block) pass.block = std::make_shared<PendingStyleBlock>(*hit->block);
        pass.skip_styles = true;
        cache_key.reset();
      }
    }
  }

  // The visiting order: everything (the mode binding first) when the pass is
  // the first, the variant changed, a full refresh is asked for or the node
  // binds `mode`; otherwise only the bindings with slots.
  if (first || pass.own_changed || runner.walk.change.full_refresh || mode_position) {
    if (mode_position) {
      if (auto r = pass.visit(*mode_position); !r) return r;
    }
    for (std::uint32_t p = 0; p < row.bindings.count; ++p) {
      if (p == mode_position) continue;
      if (auto r = pass.visit(p); !r) return r;
    }
  } else {
    for (std::uint32_t p : index.dynamic_of(instance.node_row)) {
      if (auto r = pass.visit(p); !r) return r;
    }
  }

  // Repeated properties, in the order of the node's bindings.
  if (!pass.marked.empty() && runner.hooks.style) {
    for (std::uint32_t p = 0; p < row.bindings.count; ++p) {
      const plan::BindingRow binding = pass.binding_row(p);
      if (binding.kind != kStyleBinding) continue;
      auto it = std::find(pass.marked.begin(), pass.marked.end(), binding.property);
      if (it == pass.marked.end()) continue;
      pass.marked.erase(it);
      if (auto r = pass.resolve_repeated(binding.property); !r) return r;
    }
  }

  if (cache_key && !pass.style_output) {
    StaticStyleEntry entry;
    for (std::uint32_t p = 0; p < row.bindings.count; ++p) {
      if (pass.binding_row(p).kind != kStyleBinding) continue;
      auto it = runner.caches.shared_binding_values.find(pass.binding_number(p));
      entry.values.push_back(it == runner.caches.shared_binding_values.end()
                                 ? std::nullopt
                                 : std::optional<Value>(it->second));
    }
    if (pass.block) entry.block = std::make_shared<const PendingStyleBlock>(*pass.block);
    insert_static_style(runner, std::move(*cache_key), std::move(entry));
  }

  if (pass.mode_pending) pass.take_mode_variant();

  if (runner.hooks.style) {
    auto finished = runner.hooks.style->finish_pass(runner, instance,
                                                    PassEnd{.first = first,
                                                            .variant_at_start = variant_at_start,
                                                            .binds_scheme = binds_scheme,
                                                            .scopes = scopes},
                                                    std::move(pass.block));
    if (!finished) return finished;
  }
  keep_variants.release();
  return {};
}

std::expected<Instance, InstanceError> create_instance(InstanceRunner& runner, std::uint32_t node,
                                                     std::span<const ScopeEntry> scopes) {
  ++runner.counters.instance_creations;
  const plan::Plan& plan = runner.plan();
  base::check(node < plan.nodes.size(), "validated row id");
  const plan::NodeRow row = plan.nodes[node];
  if (row.kind > kMaxNodeKind) {
    return std::unexpected(InstanceError{InstanceError::Kind::UnknownNodeType,
                                       fmt::format("UnknownNodeType {{ kind: {} }}", row.kind),
                                       {}});
  }
  auto id = next_instance_id(runner.registry);
  if (!id) return std::unexpected(std::move(id.error()));
  register_instance(runner, *id, node);
  runner.out.emit(CreateView{row.kind, *id});
  Instance instance;
  if (const std::uint32_t n = runner.index->slot_count(node); n != 0) {
    instance.slots = std::make_shared<std::vector<Value>>(n, Value::absent());
  }
  instance.node_row = node;
  instance.id = *id;
  instance.theme_variant = runner.walk.ambient.variant;
  instance.seen_variant = runner.walk.ambient.variant;
  instance.above_region = runner.index->above_region[node];
  instance.virtual_ancestor = runner.index->virtual_ancestor[node];
  // A failed creation destroys the view it announced and forgets its id, so
  // neither the document nor the id map keeps an orphan.
  auto fail = [&](InstanceError e) -> std::expected<Instance, InstanceError> {
    runner.out.emit(DestroyView{instance.id});
    unregister_instance(runner, instance.id);
    locate(e, instance);
    return std::unexpected(std::move(e));
  };
  if (auto r = bind_instance(runner, instance, scopes, true); !r) return fail(std::move(r.error()));

  // The children see the context this element hands down; the caller's comes
  // back on every path.
  AmbientContext previous = enter_ambient_context(runner, instance, instance.theme_variant);
  base::ScopeExit restore([&] { runner.walk.ambient = std::move(previous); });

  // Tab panels and navigation destinations get their children later.
  auto& registry = runner.registry;
  if (!registry.tab_panel_nodes) registry.tab_panel_nodes = tabpanel_nodes(plan);
  if (std::binary_search(registry.tab_panel_nodes->begin(), registry.tab_panel_nodes->end(),
                         node)) {
    registry.new_tab_panels.push_back(instance.id);
    return instance;
  }
  if (registry.wants_navigation) {
    if (!registry.navigation_nodes) registry.navigation_nodes = navigation_nodes(plan);
    if (std::binary_search(registry.navigation_nodes->begin(), registry.navigation_nodes->end(),
                           node)) {
      registry.new_navigation.push_back(instance.id);
      return instance;
    }
  }
  // An element marked as a list hands its children to the list engine.
  if (runner.index->virtual_list[node] != 0 && runner.hooks.list_engine != nullptr) {
    auto mounted = runner.hooks.list_engine->mount(runner, node, instance.id, scopes);
    if (!mounted) return fail(std::move(mounted.error()));
    instance.children = std::move(mounted->children);
    if (mounted->handle) {
      ensure_side(instance).list_engine = std::move(mounted->handle);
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
