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
#include "runner/vm/json_text.h"
#include "runner/vm/path_param.h"

namespace runner {

using plan::Value;
using plan_index::DepRecord;

namespace {

constexpr std::uint8_t kMaxNodeKind = 37;
constexpr std::uint64_t kAll = ~std::uint64_t{0};

RunnerError trap(std::string text) {
  return RunnerError{RunnerError::Kind::Trap, std::move(text), {}};
}

// A fault of region or state code as the error of the site.
RunnerError code_fault(const VmFault& f, std::string_view what) {
  if (f.kind == VmFaultKind::Pending) return trap(vm_fault_text(f));
  return trap(fmt::format("{}{}: {}", what, check_path_param(f.kind, f.pc), vm_fault_text(f)));
}

void locate(RunnerError& e, const Instance& at) {
  if (e.location) return;
  if (e.kind == RunnerError::Kind::Trap || e.kind == RunnerError::Kind::Collection) {
    e.location = std::pair{at.id, at.node_row};
  }
}

// Saves and sets the locals the code of an arm or row sees as changed.
class ScopeState {
 public:
  ScopeState(InstanceRunner& runner, std::uint64_t mask)
      : runner_(runner),
        locals_(runner.change.changed_locals),
        fields_(runner.change.changed_fields) {
    std::uint64_t shifted = locals_ << 1;
    if (locals_ & (std::uint64_t{1} << 63)) shifted |= std::uint64_t{1} << 63;
    runner.change.changed_locals = shifted | (mask != 0 ? 1 : 0);
    runner.change.changed_fields = mask;
  }
  ~ScopeState() {
    runner_.change.changed_locals = locals_;
    runner_.change.changed_fields = fields_;
  }

 private:
  InstanceRunner& runner_;
  std::uint64_t locals_, fields_;
};

std::vector<ScopeEntry> extended(std::span<const ScopeEntry> scopes, ScopeEntry entry) {
  std::vector<ScopeEntry> out(scopes.begin(), scopes.end());
  out.push_back(std::move(entry));
  return out;
}

// How two cell values differ: 0 for the same, a bit per differing record
// field, all ones otherwise.
std::uint64_t change_mask(const std::optional<Value>& old_value, const std::optional<Value>& now) {
  if (!old_value && !now) return 0;
  if (!old_value || !now) return kAll;
  if (old_value->is_record() && now->is_record() &&
      old_value->elements().size() == now->elements().size()) {
    auto a = old_value->elements(), b = now->elements();
    if (a.data() == b.data() || a.empty()) return 0;
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_value(a[i], b[i])) mask |= std::uint64_t{1} << std::min<std::size_t>(i, 63);
    }
    return mask;
  }
  return same_value(*old_value, *now) ? 0 : kAll;
}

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

std::shared_ptr<ArmStore> mount_state(InstanceRunner& runner, plan::OptIndex arm) {
  if (!arm || !arm_owns_state(runner.plan(), *arm)) return nullptr;
  return std::make_shared<ArmStore>();
}

std::expected<std::vector<ChildSite>, RunnerError> build_sites(InstanceRunner& runner,
                                                               plan_index::SiteKey key,
                                                               std::span<const ScopeEntry> scopes) {
  std::vector<ChildSite> out;
  auto entries = runner.index->child_sites_of(key);
  out.reserve(entries.size());
  for (const plan_index::ChildSite& entry : entries) {
    if (entry.kind == plan_index::SiteKind::Region) {
      auto region = build_region(runner, entry.row, scopes);
      if (!region) {
        // What was built before the failure is retired, not left behind.
        retire_sites(runner, std::move(out));
        return std::unexpected(std::move(region.error()));
      }
      out.push_back(ChildSite{std::move(*region)});
    } else {
      auto instance = create_instance(runner, entry.row, scopes);
      if (!instance) {
        retire_sites(runner, std::move(out));
        return std::unexpected(std::move(instance.error()));
      }
      out.push_back(ChildSite{std::move(*instance)});
    }
  }
  return out;
}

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

// ---- rows ----

struct RowWork {
  std::uint64_t index;
  Value item;
  Value key;
  std::string text;
  std::uint32_t repeat = 0;
};

std::expected<RowRecord, RunnerError> build_row(InstanceRunner& runner, const RegionSite& site,
                                                RowWork& w, std::span<const ScopeEntry> scopes) {
  const plan::RegionRow& row = runner.plan().regions[site.region];
  RowRecord r;
  r.cell.row_index = w.index;
  r.cell.owner_region = site.region;
  r.cell.item = w.item;
  r.key = w.key;
  r.repeat = w.repeat;
  if (row.arms.count == 0) return r;
  const std::uint32_t arm = row.arms.first;
  r.cell.store = mount_state(runner, arm);
  auto inner = extended(scopes, r.cell);
  if (r.cell.store) {
    auto init = init_arm_state(runner, arm, *r.cell.store, inner);
    if (!init) return std::unexpected(std::move(init.error()));
  }
  auto children = build_child_sites(runner, arm, inner);
  if (!children) return std::unexpected(std::move(children.error()));
  r.children = std::move(*children);
  return r;
}

std::expected<bool, RunnerError> refresh_row(InstanceRunner& runner, RowRecord& row,
                                             std::span<const ScopeEntry> scopes, std::uint64_t mask,
                                             const DepRecord& rows_set) {
  ++runner.rows_visited;
  ScopeState scope(runner, mask);
  if (!runner.change.full_refresh && !deps_changed(rows_set, runner)) {
    ++runner.rows_skipped;
    return false;
  }
  auto inner = extended(scopes, row.cell);
  return refresh_sites(runner, row.children, inner);
}

std::expected<bool, RunnerError> update_row(InstanceRunner& runner, RowRecord& row,
                                            std::span<const ScopeEntry> scopes, std::uint64_t index,
                                            Value item, const DepRecord& rows_set) {
  std::uint64_t mask;
  const bool index_read = (rows_set.index_levels & 1) != 0 || rows_set.opaque;
  if (row.cell.row_index != index && index_read) {
    mask = kAll;
  } else {
    mask = change_mask(row.cell.item, item);
  }
  if (mask != 0) row.cell.item = std::move(item);
  row.cell.row_index = index;
  return refresh_row(runner, row, scopes, mask, rows_set);
}

std::expected<bool, RunnerError> rows_only(InstanceRunner& runner, RegionSite& site,
                                           std::span<const ScopeEntry> scopes) {
  const DepRecord& rows_set = runner.index->deps().region_contents.of(site.region);
  bool changed = false;
  for (RowRecord& row : site.rows) {
    auto r = refresh_row(runner, row, scopes, 0, rows_set);
    if (!r) return r;
    changed |= *r;
  }
  return changed;
}

std::string repeated_text(const std::string& text, std::uint32_t repeat) {
  return repeat == 0 ? text : fmt::format("d{}:{}", repeat, text);
}

// Gives later rows with an equal key text their repeat numbers.
void number_repeats(std::vector<RowWork>& work) {
  std::vector<std::size_t> order(work.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return work[a].text < work[b].text; });
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (work[order[i]].text == work[order[i - 1]].text) {
      work[order[i]].repeat = work[order[i - 1]].repeat + 1;
    }
  }
}

std::expected<bool, RunnerError> reconcile_rows(InstanceRunner& runner, RegionSite& site,
                                                const Value& list,
                                                std::span<const ScopeEntry> scopes) {
  const plan::RegionRow& region = runner.plan().regions[site.region];
  const DepRecord& rows_set = runner.index->deps().region_contents.of(site.region);
  auto elements = list.elements();
  const std::size_t n = elements.size(), m = site.rows.size();
  bool changed = n != m;
  const bool positional =
      runner.index->deps().keyed_by_position[site.region] != 0 && n <= (std::uint64_t{1} << 53);
  if (positional) {
    for (std::size_t i = 0; i < n; ++i) {
      if (i < m) {
        auto r = update_row(runner, site.rows[i], scopes, i, elements[i], rows_set);
        if (!r) return r;
        changed |= *r;
      } else {
        RowWork w{i, elements[i], Value::number(static_cast<double>(i)), {}, 0};
        auto row = build_row(runner, site, w, scopes);
        if (!row) return std::unexpected(std::move(row.error()));
        site.rows.push_back(std::move(*row));
      }
    }
    if (m > n) {
      std::vector<ChildSite> gone;
      for (std::size_t i = n; i < m; ++i) {
        for (ChildSite& c : site.rows[i].children)
          gone.push_back(std::move(c));
      }
      site.rows.resize(n);
      retire_sites(runner, std::move(gone));
    }
    return changed;
  }

  // Keyed: compute every key first; nothing changes until all are known.
  std::vector<RowWork> work;
  work.reserve(n);
  bool in_place = n == m;
  for (std::size_t i = 0; i < n; ++i) {
    ScopeEntry cell;
    cell.row_index = i;
    cell.owner_region = site.region;
    cell.item = elements[i];
    auto inner = extended(scopes, cell);
    ++runner.keys_computed;
    auto key = run_fast(CodeSpan{region.key.start, region.key.length}, runner.env(inner),
                        runner.fast, runner.fast_state, &runner.engine_counts);
    if (!key) return std::unexpected(code_fault(key.error(), "each key"));
    RowWork w{i, elements[i], std::move(*key), {}, 0};
    if (!(i < m && binding_value_unchanged(w.key, site.rows[i].key) == std::optional<bool>(true))) {
      in_place = false;
    }
    auto text = value_key_text(w.key);
    if (!text) {
      return std::unexpected(RunnerError{
          RunnerError::Kind::KeyKind, fmt::format("KeyKind {{ region: {} }}", site.region), {}});
    }
    w.text = std::move(*text);
    work.push_back(std::move(w));
  }
  if (in_place) {
    for (std::size_t i = 0; i < n; ++i) {
      auto r = update_row(runner, site.rows[i], scopes, i, work[i].item, rows_set);
      if (!r) return r;
      changed |= *r;
    }
    return changed;
  }
  number_repeats(work);

  std::vector<RowRecord> old = std::move(site.rows);
  site.rows.clear();
  std::vector<std::string> old_texts;
  for (const RowRecord& r : old) {
    old_texts.push_back(repeated_text(value_key_text(r.key).value_or(""), r.repeat));
  }
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return old_texts[a] < old_texts[b]; });
  order.erase(
      std::unique(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return old_texts[a] == old_texts[b]; }),
      order.end());
  std::vector<bool> taken(m, false);
  std::vector<RowRecord> fresh;
  fresh.reserve(n);
  // On any error the rows of both lists are retired, so no view is left
  // created but unreachable.
  auto fail = [&](RunnerError e) -> std::expected<bool, RunnerError> {
    std::vector<ChildSite> gone;
    for (RowRecord& r : fresh) {
      for (ChildSite& c : r.children)
        gone.push_back(std::move(c));
    }
    for (std::size_t i = 0; i < m; ++i) {
      if (taken[i]) continue;
      for (ChildSite& c : old[i].children)
        gone.push_back(std::move(c));
    }
    retire_sites(runner, std::move(gone));
    return std::unexpected(std::move(e));
  };
  for (std::size_t pos = 0; pos < n; ++pos) {
    RowWork& w = work[pos];
    const std::string text = repeated_text(w.text, w.repeat);
    auto it =
        std::lower_bound(order.begin(), order.end(), text,
                         [&](std::size_t a, const std::string& t) { return old_texts[a] < t; });
    if (it != order.end() && old_texts[*it] == text && !taken[*it]) {
      const std::size_t at = *it;
      taken[at] = true;
      RowRecord row = std::move(old[at]);
      auto r = update_row(runner, row, scopes, pos, w.item, rows_set);
      fresh.push_back(std::move(row));
      if (!r) return fail(std::move(r.error()));
      changed |= (at != pos) || *r;
    } else {
      auto row = build_row(runner, site, w, scopes);
      if (!row) return fail(std::move(row.error()));
      if (w.repeat > 0) {
        std::string json;
        write_value_json(w.key, json);
        runner.warnings.push_back(
            fmt::format("list {}: key {} repeats; this row is {}", site.region, json, text));
      }
      fresh.push_back(std::move(*row));
      changed = true;
    }
  }
  std::vector<ChildSite> gone;
  for (std::size_t i = 0; i < m; ++i) {
    if (taken[i]) continue;
    for (ChildSite& c : old[i].children)
      gone.push_back(std::move(c));
  }
  retire_sites(runner, std::move(gone));
  site.rows = std::move(fresh);
  return changed;
}

std::expected<bool, RunnerError> update_each(InstanceRunner& runner, RegionSite& site,
                                             std::span<const ScopeEntry> scopes, bool first) {
  const plan::RegionRow& row = runner.plan().regions[site.region];
  const auto& deps = runner.index->deps();
  const bool full = runner.change.full_refresh;
  const bool keys_changed = subject_deps_changed(deps.region_keys.of(site.region), runner);
  if (!first && !full && !deps_changed(deps.region_values.of(site.region), runner) &&
      !keys_changed) {
    return rows_only(runner, site, scopes);
  }
  auto subject = run_fast(CodeSpan{row.subject.start, row.subject.length}, runner.env(scopes),
                          runner.fast, runner.fast_state, &runner.engine_counts);
  if (!subject) return std::unexpected(code_fault(subject.error(), "each subject"));
  if (!first && !full && !keys_changed && site.last_subject &&
      values_identical(*subject, *site.last_subject)) {
    return rows_only(runner, site, scopes);
  }
  if (!subject->is_list()) {
    return std::unexpected(RunnerError{RunnerError::Kind::SubjectKind,
                                       fmt::format("SubjectKind {{ region: {} }}", site.region),
                                       {}});
  }
  const std::size_t count = subject->elements().size();
  auto& warned = runner.registry.long_list_warned;
  if (count > 199 && std::find(warned.begin(), warned.end(), site.region) == warned.end()) {
    warned.push_back(site.region);
    const std::string label =
        row.parent ? fmt::format("site {}", *row.parent) : std::string("an arm's root");
    runner.warnings.push_back(
        fmt::format("long-list: a `for` under {} repeats {} rows and builds every one; `list "
                    "virtualized=true` builds the rows that show (`perf` names the site's source)",
                    label, count));
  }
  auto r = reconcile_rows(runner, site, *subject, scopes);
  if (r) site.last_subject = std::move(*subject);
  return r;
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

// Stores a binding's value, copying the slot array first while it is shared.
void store_slot(Instance& instance, std::int32_t slot, Value v) {
  if (instance.slots.use_count() > 1) {
    instance.slots = std::make_shared<std::vector<Value>>(*instance.slots);
  }
  (*instance.slots)[slot] = std::move(v);
}

bool is_text(const std::optional<Value>& v, std::initializer_list<std::string_view> words) {
  if (!v || !v->is_text()) return false;
  return std::find(words.begin(), words.end(), v->as_text()) != words.end();
}

// The element's list settings, its refreshed children and the engine's update.
std::expected<void, RunnerError> refresh_list_element(InstanceRunner& runner, Instance& element,
                                                      std::span<const ScopeEntry> scopes) {
  constexpr std::uint16_t kScrollFollowEnd = 49, kKeepMounted = 291, kItemWidth = 208,
                          kItemHeight = 79, kScrollBehavior = 96, kAlignContent = 19,
                          kColumnGap = 29;
  const plan::Plan& plan = runner.plan();
  const plan::RowRange range = plan.nodes[element.node_row].bindings;
  ListUpdateRequest request;
  for (std::uint32_t i = 0; i < range.count; ++i) {
    const plan::BindingRow b = plan.bindings[range.first + i];
    if (b.kind != 0 || b.property != kScrollFollowEnd) continue;
    auto v = binding_value(element, runner, i);
    request.follow_end = v && v->is_bool() && v->as_bool();
    break;
  }
  request.keep_mounted = node_prop_value(element, runner, false, kKeepMounted);
  request.smooth = is_text(node_prop_value(element, runner, true, kScrollBehavior), {"smooth"});
  request.end_aligned =
      is_text(node_prop_value(element, runner, true, kAlignContent), {"flex-end", "end"});
  request.estimated_item_size = node_prop_value(element, runner, false, kItemWidth);
  if (!request.estimated_item_size) {
    request.estimated_item_size = node_prop_value(element, runner, false, kItemHeight);
  }
  request.column_gap = node_prop_value(element, runner, true, kColumnGap);
  if (element.children) {
    auto r = refresh_sites(runner, *element.children, scopes);
    if (!r) return std::unexpected(std::move(r.error()));
  }
  if (runner.list_engine == nullptr) {
    return std::unexpected(
        RunnerError{RunnerError::Kind::Collection,
                    "a list engine is in use but this artifact doesn't link lists (KDR 1047 D6)",
                    {}});
  }
  request.scopes = scopes;
  request.children = element.children.get();
  return runner.list_engine->update(*element.side->list_engine, runner, request);
}

}  // namespace

ScopeEntry local_from_cell(const ScopeCell& cell) {
  ScopeEntry e;
  e.owner_region = cell.owner;
  e.bound = cell.value;
  e.store = cell.store;
  return e;
}

bool deps_changed(const DepRecord& set, const InstanceRunner& runner) {
  const ChangeState& c = runner.change;
  if (c.full_refresh || !c.changed || set.opaque) return true;
  if (set.reads.intersects(*c.changed)) return true;
  const std::uint64_t shared = set.item_levels & c.changed_locals;
  if (shared != 0 && !(shared == 1 && (set.item_fields & c.changed_fields) == 0)) return true;
  return false;
}

bool subject_deps_changed(const DepRecord& set, const InstanceRunner& runner) {
  const ChangeState& c = runner.change;
  if (!c.changed || set.opaque) return true;
  if (set.reads.intersects(*c.changed)) return true;
  std::uint64_t outward = set.item_levels >> 1;
  if (set.item_levels & (std::uint64_t{1} << 63)) outward |= std::uint64_t{1} << 63;
  return (outward & c.changed_locals) != 0;
}

std::optional<std::string> value_key_text(const Value& key) {
  if (key.is_text()) return fmt::format("s:{}", key.as_text());
  if (key.is_bool()) return key.as_bool() ? "b:true" : "b:false";
  if (key.is_number() && std::isfinite(key.as_number())) {
    std::string out = "n:";
    const double d = key.as_number();
    num::push_js_number(out, d == 0 ? 0.0 : d);
    return out;
  }
  return std::nullopt;
}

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
          runner.ops.push_back(ClearProp{binding.property, instance.id});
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
      runner.ops.push_back(SetProp{binding.property, instance.id, *value});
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
  runner.ops.push_back(CreateView{row.kind, *id});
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
    runner.ops.push_back(DestroyView{instance.id});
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
  auto children = build_sites(runner, plan_index::SiteKey{node, row.arm}, scopes);
  if (!children) return fail(std::move(children.error()));
  if (!children->empty()) {
    instance.children = std::make_shared<std::vector<ChildSite>>(std::move(*children));
  }
  sync_child_ids(instance, runner);
  return instance;
}

std::expected<std::vector<ChildSite>, RunnerError> build_child_sites(
    InstanceRunner& runner, plan::OptIndex arm, std::span<const ScopeEntry> scopes) {
  return build_sites(runner, plan_index::SiteKey{std::nullopt, arm}, scopes);
}

std::expected<bool, RunnerError> refresh_sites(InstanceRunner& runner,
                                               std::vector<ChildSite>& sites,
                                               std::span<const ScopeEntry> scopes) {
  const auto& deps = runner.index->deps();
  bool changed = false;
  for (ChildSite& site : sites) {
    if (RegionSite* region = site.region()) {
      if (!deps_changed(deps.region_totals.of(region->region), runner)) {
        ++runner.regions_skipped;
        continue;
      }
      auto r = update_region(runner, *region, scopes, false);
      if (!r) return r;
      changed |= *r;
      continue;
    }
    Instance& element = *site.instance();
    if (!deps_changed(deps.nodes.of(element.node_row), runner)) continue;
    if (auto r = bind_instance(runner, element, scopes, false); !r) {
      locate(r.error(), element);
      return std::unexpected(std::move(r.error()));
    }
    if (element.side && element.side->list_engine) {
      if (auto r = refresh_list_element(runner, element, scopes); !r) {
        locate(r.error(), element);
        return std::unexpected(std::move(r.error()));
      }
      continue;
    }
    if (element.children) {
      if (element.children.use_count() > 1) {
        // Element blocks are never shared here; a shared one is copied by
        // moving its sites out only when this element is the last owner.
        base::check(false, "an element's child block has one owner");
      }
      auto r = refresh_sites(runner, *element.children, scopes);
      if (!r) {
        locate(r.error(), element);
        return r;
      }
      if (*r) sync_child_ids(element, runner);
    }
  }
  return changed;
}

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
      runner.ops.push_back(DestroyView{e->id});
    } else if (RegionSite* r = site.region()) {
      for (RowRecord& row : r->rows)
        retire_sites(runner, std::move(row.children));
      retire_sites(runner, std::move(r->arm_children));
    }
  }
}

void collect_node_ids(const std::vector<ChildSite>& sites, std::vector<std::uint32_t>& out) {
  for (const ChildSite& site : sites) {
    if (const Instance* e = site.instance()) {
      out.push_back(e->id);
    } else if (const RegionSite* r = site.region()) {
      if (r->mode == RegionSite::Rows) {
        for (const RowRecord& row : r->rows)
          collect_node_ids(row.children, out);
      } else {
        collect_node_ids(r->arm_children, out);
      }
    }
  }
}

void sync_child_ids(Instance& element, InstanceRunner& runner) {
  std::vector<std::uint32_t> ids;
  if (element.children) collect_node_ids(*element.children, ids);
  if (ids == element.last_child_ids) return;
  runner.ops.push_back(SetChildren{element.id, ids});
  element.last_child_ids = std::move(ids);
}

std::expected<void, RunnerError> build_view(InstanceRunner& runner) {
  auto sites = build_child_sites(runner, std::nullopt, {});
  if (!sites) return std::unexpected(std::move(sites.error()));
  runner.root = std::move(*sites);
  runner.root_ids.clear();
  collect_node_ids(runner.root, runner.root_ids);
  runner.ops.push_back(SetChildren{0, runner.root_ids});
  return {};
}

std::expected<bool, RunnerError> refresh_view(InstanceRunner& runner) {
  auto r = refresh_sites(runner, runner.root, {});
  if (!r) return r;
  if (*r) {
    std::vector<std::uint32_t> ids;
    collect_node_ids(runner.root, ids);
    if (ids != runner.root_ids) {
      runner.ops.push_back(SetChildren{0, ids});
      runner.root_ids = std::move(ids);
    }
  }
  return r;
}

}  // namespace runner
