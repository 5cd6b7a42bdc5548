#include "runner/settlement/keyed_lists.h"

#include <algorithm>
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

std::expected<KeyedMatch, SettleError> match_keyed_members(std::string_view resource,
                                                           std::vector<KeyedMember> members,
                                                           const std::vector<std::string>& keys) {
  std::unordered_set<std::string_view> seen;
  for (const auto& k : keys) {
    if (!seen.insert(k).second) {
      SettleError e;
      e.kind = SettleError::Kind::DuplicateKey;
      e.name = std::string(resource);
      e.message = k;
      return std::unexpected(std::move(e));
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
