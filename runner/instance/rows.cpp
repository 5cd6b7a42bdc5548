#include "runner/instance/sites.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "base/debug_text.h"
#include "base/scope.h"
#include "js/value/conform.h"
#include "num/js_number.h"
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

// ---- rows ----

struct RowWork {
  std::uint64_t index;
  Value item;
  Value key;
  std::string text;
  std::uint32_t repeat = 0;
};

std::expected<RowRecord, InstanceError> build_row(InstanceRunner& runner, const RegionSite& site,
                                                RowWork& w, std::span<const ScopeEntry> scopes,
                                                StoreMemo& memo) {
  const plan::RegionRow& row = runner.plan().regions[site.region];
  RowRecord r;
  r.cell.row_index = w.index;
  r.cell.owner_region = site.region;
  r.cell.item = w.item;
  r.key = w.key;
  r.repeat = w.repeat;
  const plan::OptIndex arm =
      row.arms.count == 0 ? plan::OptIndex{} : plan::OptIndex{row.arms.first};
  r.cell.store =
      arm_store_for(runner.plan(), arm, runner.index->deps().region_contents.of(site.region), memo);
  if (!arm) return r;
  auto inner = extended(scopes, r.cell);
  if (r.cell.store) {
    auto init = init_arm_state(runner, *arm, *r.cell.store, inner);
    if (!init) return std::unexpected(std::move(init.error()));
  }
  auto children = build_child_sites(runner, arm, inner);
  if (!children) return std::unexpected(std::move(children.error()));
  r.children = std::move(*children);
  return r;
}

std::expected<bool, InstanceError> refresh_row(InstanceRunner& runner, RowRecord& row,
                                             std::span<const ScopeEntry> scopes, std::uint64_t mask,
                                             const DepRecord& rows_set) {
  ++runner.counters.rows_visited;
  ScopeState scope(runner, mask, row.cell.store.get());
  if (!forces_full_refresh(runner) && !deps_changed(rows_set, runner)) {
    ++runner.counters.rows_skipped;
    return false;
  }
  auto inner = extended(scopes, row.cell);
  return refresh_sites(runner, row.children, inner);
}

std::expected<bool, InstanceError> update_row(InstanceRunner& runner, RowRecord& row,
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

std::expected<bool, InstanceError> rows_only(InstanceRunner& runner, RegionSite& site,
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

// Retires the children of `rows`, in row order, passing over the rows that
// `taken` marks as moved to the new list.
void retire_rows(InstanceRunner& runner, std::span<RowRecord> rows,
                 const std::vector<bool>* taken = nullptr) {
  std::vector<ChildSite> gone;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (taken && (*taken)[i]) continue;
    for (ChildSite& c : rows[i].children)
      gone.push_back(std::move(c));
  }
  retire_sites(runner, std::move(gone));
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

std::expected<bool, InstanceError> reconcile_rows(InstanceRunner& runner, RegionSite& site,
                                                const Value& list,
                                                std::span<const ScopeEntry> scopes) {
  const plan::RegionRow& region = runner.plan().regions[site.region];
  const DepRecord& rows_set = runner.index->deps().region_contents.of(site.region);
  auto elements = list.elements();
  const std::size_t n = elements.size(), m = site.rows.size();
  bool changed = n != m;
  StoreMemo memo = StoreMemo::Unknown;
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
        auto row = build_row(runner, site, w, scopes, memo);
        if (!row) return std::unexpected(std::move(row.error()));
        site.rows.push_back(std::move(*row));
      }
    }
    if (m > n) {
      retire_rows(runner, std::span(site.rows).subspan(n));
      site.rows.resize(n);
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
    ++runner.counters.keys_computed;
    auto key = run_fast(CodeSpan{region.key.start, region.key.length}, runner.env(inner),
                        runner.fast, runner.fast_state, &runner.counters.engines);
    if (!key) return std::unexpected(code_fault(key.error(), "each key"));
    RowWork w{i, elements[i], std::move(*key), {}, 0};
    if (!(i < m && binding_value_unchanged(w.key, site.rows[i].key) == std::optional<bool>(true))) {
      in_place = false;
    }
    auto text = value_key_text(w.key);
    if (!text) {
      return std::unexpected(InstanceError{
          InstanceError::Kind::KeyKind, fmt::format("KeyKind {{ region: {} }}", site.region), {}});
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
  auto fail = [&](InstanceError e) -> std::expected<bool, InstanceError> {
    retire_rows(runner, fresh);
    retire_rows(runner, old, &taken);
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
      auto row = build_row(runner, site, w, scopes, memo);
      if (!row) return fail(std::move(row.error()));
      if (w.repeat > 0) {
        std::string json;
        write_value_json(w.key, json);
        runner.out.warnings.push_back(
            fmt::format("list {}: key {} repeats; this row is {}", site.region, json, text));
      }
      fresh.push_back(std::move(*row));
      changed = true;
    }
  }
  retire_rows(runner, old, &taken);
  site.rows = std::move(fresh);
  return changed;
}

}  // namespace

namespace site_work {

std::expected<bool, InstanceError> update_each(InstanceRunner& runner, RegionSite& site,
                                             std::span<const ScopeEntry> scopes, bool first) {
  if (site.mode != RegionSite::Rows) return false;
  const plan::RegionRow& row = runner.plan().regions[site.region];
  const auto& deps = runner.index->deps();
  const bool full = forces_full_refresh(runner);
  const bool keys_changed = subject_deps_changed(deps.region_keys.of(site.region), runner);
  if (!first && !full && !deps_changed(deps.region_values.of(site.region), runner) &&
      !keys_changed) {
    return rows_only(runner, site, scopes);
  }
  auto subject = evaluate_subject(runner, row, scopes, "each");
  if (!subject) return std::unexpected(std::move(subject.error()));
  if (!first && !full && !keys_changed && site.last_subject &&
      values_identical(*subject, *site.last_subject)) {
    return rows_only(runner, site, scopes);
  }
  if (!subject->is_list()) {
    return std::unexpected(InstanceError{InstanceError::Kind::SubjectKind,
                                       fmt::format("SubjectKind {{ region: {} }}", site.region),
                                       {}});
  }
  const std::size_t count = subject->elements().size();
  auto& warned = runner.registry.long_list_warned;
  // Only while instances are counted per node.
  if (count > 199 && !runner.registry.node_counters.empty() &&
      std::find(warned.begin(), warned.end(), site.region) == warned.end()) {
    warned.push_back(site.region);
    const std::string label = region_site_label(row.parent);
    runner.out.warnings.push_back(
        fmt::format("long-list: a `for` under {} repeats {} rows and builds every one; `list "
                    "virtualized=true` builds the rows that show (`perf` names the site's source)",
                    label, count));
  }
  auto r = reconcile_rows(runner, site, *subject, scopes);
  // Rows left by a failed reconciliation match neither list: the next
  // evaluation processes its list again, even one identical to the last.
  if (r) {
    site.last_subject = std::move(*subject);
  } else {
    site.last_subject.reset();
  }
  return r;
}

}  // namespace site_work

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

}  // namespace runner
