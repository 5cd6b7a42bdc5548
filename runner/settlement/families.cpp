#include "runner/settlement/families.h"

#include <fmt/format.h>

#include "base/fault.h"
#include "runner/vm/sameness.h"

namespace runner {

namespace {

using Writes = std::vector<std::pair<std::uint64_t, plan::Value>>;

std::uint32_t position_or_fault(const SettlementWork& work, std::uint32_t row, std::string_view what) {
  auto p = work.position_of(row);
  if (!p || *p >= work.rows.size()) base::internal_fault(std::string(what));
  return *p;
}

// Counts a row in or out of a family count as its member's flag says.
void recount(std::set<std::uint32_t>& counted, std::uint64_t& count, std::uint32_t row, bool now,
             std::string_view underflow) {
  bool was = counted.contains(row);
  if (was == now) return;
  if (now) {
    counted.insert(row);
    ++count;
    return;
  }
  if (count == 0) base::internal_fault(std::string(underflow));
  counted.erase(row);
  --count;
}

// The writes that bring `list` to the members' values at their indexes.
void queue_writes(const LazyList& list, const std::vector<std::uint32_t>& indexes, const plan::Value& value,
                  Writes& writes) {
  for (std::uint32_t i : indexes) {
    if (i >= list.len) base::internal_fault("valid member position");
    if (!same_value(list.element(i), value)) writes.emplace_back(i, value);
  }
}

plan::Value answer_value(const std::shared_ptr<const SharedAnswer>& a) {
  return a ? a->value : plan::Value::none();
}

// The new list unless it equals the old one element by element.
LazyList keep_if_equal(const std::optional<LazyList>& old, std::vector<plan::Value> values) {
  if (old && old->len == values.size()) {
    bool equal = true;
    for (std::size_t i = 0; equal && i < values.size(); ++i) equal = same_value(old->element(i), values[i]);
    if (equal) return *old;
  }
  return LazyList::from_values(std::move(values));
}

}  // namespace

void SettledFamily::set_members(std::vector<std::uint32_t> rows, std::vector<std::string> member_keys_in) {
  members = std::move(rows);
  keys = std::move(member_keys_in);
  at.clear();
  for (std::uint32_t i = 0; i < members.size(); ++i) at[members[i]].push_back(i);
}

bool SettledFamily::lists_shared() const {
  return shown && answer && shown->root.get() == answer->root.get() && shown->len == answer->len;
}

FamilyOutcome settle_incremental_family(FamilyTable* table, std::uint32_t family_row,
                                        const IncrementalFamily& entry, const SettlementWork& work,
                                        const std::function<FamilyRowFacts(std::uint32_t)>& row_facts) {
  FamilyOutcome out;
  if (!entry.ready) {
    out.step = FamilyStep::Postponed;
    return out;
  }
  for (std::uint32_t row : entry.changed) {
    if (!work.finished[position_or_fault(work, row, "dirty active")]) {
      out.step = FamilyStep::Postponed;
      return out;
    }
  }
  if (!table) base::internal_fault("incremental requires settled");
  auto found = table->find(family_row);
  if (found == table->end()) base::internal_fault("incremental requires settled family");
  SettledFamily& family = found->second;
  if (!family.shown) base::internal_fault("SettledFamily::shown must hold a LazyList");
  if (!family.answer) base::internal_fault("SettledFamily::answer must hold a LazyList");

  bool shared_before = family.lists_shared();
  bool answers_are_records = true;
  Writes shown_writes;
  for (std::uint32_t row : entry.changed) {
    std::uint32_t p = position_or_fault(work, row, "dirty member active in work");
    auto at = family.at.find(row);
    if (at == family.at.end()) base::internal_fault("no entry found for key");
    recount(family.pending_rows, family.pending_count, row, work.pending[p] != 0, "family pending_count underflow");
    recount(family.non_current_rows, family.non_current_count, row, work.not_current[p] != 0,
            "family non_current_count underflow");
    FamilyRowFacts facts = row_facts(row);
    for (std::uint32_t i : at->second) {
      family.argued.set(i, facts.settled_arguments);
      if (facts.store_keys.empty())
        family.member_keys.erase(i);
      else
        family.member_keys[i] = facts.store_keys;
    }
    const auto& answer = work.shared[p];
    if (!answer) continue;
    const auto& record = work.records[p];
    if (!record) base::internal_fault("a settled member with an answer holds its member record");
    queue_writes(*family.shown, at->second, answer->value, shown_writes);
    if (!record->answer || !same_value(record->answer->value, answer->value)) answers_are_records = false;
  }
  if (!shown_writes.empty()) {
    family.shown = family.shown->patched(shown_writes);
    out.changed = true;
  }
  if (shared_before && answers_are_records) {
    family.answer = family.shown;
  } else {
    Writes answer_writes;
    for (std::uint32_t row : entry.changed) {
      std::uint32_t p = position_or_fault(work, row, "dirty member active in work");
      auto at = family.at.find(row);
      if (at == family.at.end()) base::internal_fault("no entry found for key");
      const auto& record = work.records[p];
      if (!work.shared[p] || !record) continue;
      queue_writes(*family.answer, at->second, answer_value(record->answer), answer_writes);
    }
    if (!answer_writes.empty()) family.answer = family.answer->patched(answer_writes);
  }
  out.pending = family.pending_count != 0;
  out.not_current = family.non_current_count != 0;
  return out;
}

FamilyOutcome settle_listed_family(FamilyTable& table, std::uint32_t family_row, const ListedFamily& entry,
                                   const SettlementWork& work,
                                   const std::function<FamilyRowFacts(std::uint32_t)>& row_facts) {
  FamilyOutcome out;
  std::vector<std::uint32_t> positions;
  positions.reserve(entry.order.size());
  for (std::uint32_t row : entry.order) {
    std::uint32_t p = position_or_fault(work, row, "listed active");
    if (!work.finished[p]) {
      out.step = FamilyStep::Postponed;
      return out;
    }
    positions.push_back(p);
  }
  SettledFamily& family = table[family_row];
  std::vector<plan::Value> shown, answers;
  shown.reserve(positions.size());
  answers.reserve(positions.size());
  for (std::uint32_t p : positions) {
    const auto& record = work.records[p];
    if (!record) base::internal_fault("a listed member holds its member record");
    shown.push_back(work.shared[p] ? work.shared[p]->value : answer_value(record->answer));
    answers.push_back(answer_value(record->answer));
  }
  std::optional<LazyList> old_shown = family.shown;
  family.shown = keep_if_equal(family.shown, std::move(shown));
  family.answer = keep_if_equal(family.answer, std::move(answers));
  out.changed = !old_shown || old_shown->root.get() != family.shown->root.get() || old_shown->len != family.shown->len;

  family.set_members(entry.order, entry.keys);
  family.pending_rows.clear();
  family.non_current_rows.clear();
  family.pending_count = family.non_current_count = 0;
  family.argued = PositionSet(family.members.size());
  family.member_keys.clear();
  for (std::uint32_t i = 0; i < family.members.size(); ++i) {
    std::uint32_t row = family.members[i];
    std::uint32_t p = positions[i];
    recount(family.pending_rows, family.pending_count, row, work.pending[p] != 0, "family pending_count underflow");
    recount(family.non_current_rows, family.non_current_count, row, work.not_current[p] != 0,
            "family non_current_count underflow");
    FamilyRowFacts facts = row_facts(row);
    if (facts.settled_arguments) family.argued.set(i, true);
    if (!facts.store_keys.empty()) family.member_keys[i] = std::move(facts.store_keys);
  }
  out.pending = family.pending_count != 0;
  out.not_current = family.non_current_count != 0;
  return out;
}

}  // namespace runner
