#include "runner/settlement/family_refresh.h"

#include <algorithm>

#include "base/fault.h"
#include "runner/settlement/position_walks.h"

namespace runner {

namespace {

using Services = FamilyRefreshServices;

// Every member of the settled family joins the work, and the family is
// settled whole from a listed entry.
void full_refresh(PassFamilyMap& families, std::uint32_t f, const SettledFamily& family, SettlementWork& work,
                  Services& services) {
  for (std::uint32_t row : family.members)
    if (!work.has_member(row)) services.add_member(work, row);
  ListedFamily listed;
  listed.order = family.members;
  listed.keys = family.keys;
  listed.rows.insert(family.members.begin(), family.members.end());
  listed.argument_reads.resize(services.argument_records(f));
  families[f] = std::move(listed);
}

enum class Decision : std::uint8_t { Ready, Full, Skip };

Decision decide(std::uint32_t f, const SettledFamily& family, Services& services) {
  if (family.members.empty()) return Decision::Ready;
  DeriveInputs source = services.source_inputs(f);
  if (source == DeriveInputs::Forced) return Decision::Full;
  std::uint32_t records = services.argument_records(f);
  std::vector<DeriveInputs> arguments;
  for (std::uint32_t k = 0; k < records; ++k) {
    arguments.push_back(services.argument_inputs(f, k));
    if (arguments.back() == DeriveInputs::Forced) return Decision::Full;
  }
  bool arguments_changed =
      std::any_of(arguments.begin(), arguments.end(), [](DeriveInputs i) { return i == DeriveInputs::Changed; });
  if (source == DeriveInputs::Unchanged && !arguments_changed) return Decision::Ready;
  switch (services.evaluate_gate(f)) {
    case Services::Gate::Pending:
      return Decision::Skip;
    case Services::Gate::Closed:
      return Decision::Full;
    case Services::Gate::None:
    case Services::Gate::Open:
      break;
  }
  if (source == DeriveInputs::Changed) return Decision::Ready;
  // Only member arguments changed: the first member's arguments are
  // evaluated again until one reports a change.
  std::uint32_t first = family.members.front();
  for (std::uint32_t k = 0; k < arguments.size(); ++k) {
    if (arguments[k] == DeriveInputs::Unchanged) continue;
    auto again = services.reevaluate_argument(f, first, k);
    if (again == Services::Argument::Pending) return Decision::Skip;
    if (again == Services::Argument::Changed || again == Services::Argument::PendingChanged) break;
  }
  return Decision::Full;
}

}  // namespace

bool refresh_families(PassFamilyMap& families, FamilyTable* table, SettlementWork& work, std::uint64_t pass_start,
                      Services& services) {
  std::vector<std::uint32_t> visit;
  for (const auto& [row, entry] : families)
    if (const auto* inc = std::get_if<IncrementalFamily>(&entry); inc && !inc->ready) visit.push_back(row);
  bool progress = false;
  for (std::uint32_t f : visit) {
    if (!table) base::internal_fault("incremental requires settled");
    auto found = table->find(f);
    if (found == table->end()) base::internal_fault("incremental requires settled family");
    const SettledFamily& family = found->second;
    bool moved = services.change_counter() > pass_start;
    if (moved && family.watched.count() != 0) {
      full_refresh(families, f, family, work, services);
      progress = true;
      continue;
    }
    auto& entry = std::get<IncrementalFamily>(families[f]);
    if (moved && !family.readers.empty()) {
      std::vector<std::uint32_t> rows;
      for (std::uint64_t key : services.changed_store_keys(pass_start))
        if (key < family.readers.size()) collect_items(family.readers[key], family.members, rows);
      std::sort(rows.begin(), rows.end());
      rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
      for (std::uint32_t row : rows) {
        if (!work.has_member(row)) services.add_member(work, row);
        auto at = std::lower_bound(entry.changed.begin(), entry.changed.end(), row);
        if (at == entry.changed.end() || *at != row) entry.changed.insert(at, row);
      }
    }
    switch (decide(f, family, services)) {
      case Decision::Ready:
        std::get<IncrementalFamily>(families[f]).ready = true;
        progress = true;
        break;
      case Decision::Full:
        full_refresh(families, f, family, work, services);
        progress = true;
        break;
      case Decision::Skip:
        break;
    }
  }
  return progress;
}

}  // namespace runner
