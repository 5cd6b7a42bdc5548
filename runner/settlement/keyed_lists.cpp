#include "runner/settlement/keyed_lists.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/fault.h"
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "num/js_number.h"

namespace runner {

std::optional<std::string> key_text(const plan::Value& key) {
  if (key.is_text()) return "s:" + std::string(key.as_text());
  if (key.is_bool()) return key.as_bool() ? "b:true" : "b:false";
  if (key.is_number()) return "n:" + num::js_number_text(key.as_number());
  return std::nullopt;
}

std::expected<KeyedMatch, RunnerError> match_keyed_members(std::string_view resource,
                                                           std::vector<KeyedMember> members,
                                                           const std::vector<std::string>& keys) {
  std::unordered_set<std::string_view> seen;
  for (const auto& k : keys) {
    if (!seen.insert(k).second) {
      return std::unexpected(RunnerError::make(RunnerError::Kind::DuplicateKey, {std::string(resource), k}));
    }
  }
  std::sort(members.begin(), members.end(), [](const KeyedMember& a, const KeyedMember& b) { return a.row < b.row; });
  // Live members by key (the first row with a key wins); dropped rows with
  // nothing in flight are free.
  std::unordered_map<std::string_view, std::uint32_t> by_key;
  std::deque<std::uint32_t> free;
  for (const auto& m : members) {
    if (m.dropped) {
      if (!m.in_flight) free.push_back(m.row);
      continue;
    }
    by_key.emplace(m.key, m.row);
  }
  KeyedMatch match;
  std::unordered_set<std::uint32_t> kept;
  for (const auto& k : keys) {
    auto it = by_key.find(k);
    if (it != by_key.end()) {
      match.rows.push_back(it->second);
      kept.insert(it->second);
    } else if (!free.empty()) {
      match.rows.push_back(free.front());
      match.taken_free.push_back(free.front());
      free.pop_front();
    } else {
      match.rows.push_back(std::nullopt);
    }
  }
  for (const auto& m : members)
    if (!m.dropped && !kept.contains(m.row)) match.dropped.push_back(m.row);
  return match;
}

}  // namespace runner

namespace runner {

namespace {

RunnerError resource_key_error(std::string_view resource) {
  return RunnerError::make(RunnerError::Kind::ResourceKey, {std::string(resource)});
}

}  // namespace

std::expected<KeyedStep, RunnerError> settle_keyed_family(std::string_view resource, std::uint32_t family,
                                                          SettleCall& call, const FamilyTable* table,
                                                          KeyedServices& services) {
  SettlementWork& work = call.work;
  // Rows the caller named: the family settles only those.
  if (!call.named.empty() && work.partial && table && !services.subject_changed(family)) {
    if (auto settled = table->find(family); settled != table->end()) {
      IncrementalFamily entry;
      for (std::uint32_t row : call.named)
        if (settled->second.at.contains(row)) entry.changed.push_back(row);
      call.pass_state.families[family] = std::move(entry);
      call.sweep.progress = true;
      return KeyedStep::Incremental;
    }
  }
  auto subject = services.subject(family);
  if (!subject) {
    if (subject.error().kind == kPendingFault) return KeyedStep::Postponed;
    return std::unexpected(evaluation_failed(fmt::format("resource {} each subject", resource), subject.error(),
                                             services.route_refusal()));
  }
  if (!subject->is_list()) {
    // The plan declares a list; code that gives something else is refused
    // by name rather than read as one.
    return std::unexpected(
        RunnerError::make(RunnerError::Kind::EvaluationFailed,
                          {fmt::format("resource {} each subject: the subject is not a list", resource)}, {1, 0}));
  }
  std::vector<plan::Value> elements(subject->elements().begin(), subject->elements().end());
  std::vector<std::string> keys;
  keys.reserve(elements.size());
  for (const plan::Value& element : elements) {
    auto key = services.key(family, element);
    if (!key) {
      if (key.error().kind == kPendingFault) return KeyedStep::Postponed;
      return std::unexpected(evaluation_failed(fmt::format("resource {} each key", resource), key.error(),
                                               services.route_refusal()));
    }
    auto text = key_text(*key);
    if (!text) return std::unexpected(resource_key_error(resource));
    keys.push_back(std::move(*text));
  }
  auto match = match_keyed_members(resource, services.members(family), keys);
  if (!match) return std::unexpected(std::move(match.error()));

  ListedFamily listed;
  listed.keys = keys;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    std::uint32_t row;
    if (match->rows[i]) {
      row = *match->rows[i];
      services.assign_row(row, keys[i], elements[i]);
    } else {
      row = services.new_row(family, keys[i], elements[i]);
    }
    listed.order.push_back(row);
    listed.rows.insert(row);
  }
  for (std::uint32_t row : match->dropped) {
    services.drop_row(row);
    if (auto p = work.position_of(row)) {
      work.records[*p].reset();
      work.shared[*p].reset();
      work.answered[*p] = work.asked_for_placeholder[*p] = work.finished[*p] = work.changed[*p] = 0;
    }
    if (std::find(call.dropped_rows.begin(), call.dropped_rows.end(), row) == call.dropped_rows.end())
      call.dropped_rows.push_back(row);
  }
  for (std::uint32_t row : listed.order)
    if (!work.has_member(row)) services.add_member(work, row);
  // The entry is new in this pass (and may have made rows): the sweep moved.
  call.pass_state.families[family] = std::move(listed);
  call.sweep.progress = true;
  return KeyedStep::Listed;
}

}  // namespace runner
