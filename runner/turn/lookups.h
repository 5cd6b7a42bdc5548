#pragma once
// Small operations that several turn-loop routines share: look-ups in tables
// sorted by name and in-place removals from the runner's lists.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runner {

// Names compare by their bytes, then by length (a prefix sorts first).
int compare_names(std::string_view a, std::string_view b);

struct NameSearch {
  bool found = false;
  std::size_t index = 0;  // the match, or where the name would go
};

// Binary search over a table sorted by name; `name_of` gives an entry's name.
template <class Entry, class NameOf>
NameSearch search_by_name(std::span<const Entry> table, std::string_view name, NameOf name_of) {
  if (table.empty()) return {false, 0};
  if (compare_names(name_of(table.back()), name) < 0) return {false, table.size()};
  std::size_t lo = 0, hi = table.size();
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    int c = compare_names(name_of(table[mid]), name);
    if (c == 0) return {true, mid};
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return {false, lo};
}

// The value of the entry named `name` in a table of (name, value) pairs.
template <class Value>
std::optional<Value> find_by_name(std::span<const std::pair<std::string, Value>> table, std::string_view name) {
  auto s = search_by_name(table, name, [](const auto& e) -> std::string_view { return e.first; });
  if (!s.found) return std::nullopt;
  return table[s.index].second;
}

// In-place removals: every matching entry goes, the others keep their order.
void remove_id(std::vector<std::uint64_t>& ids, std::uint64_t id);
void remove_ids_in(std::vector<std::uint64_t>& ids, const std::set<std::uint64_t>& set,
                   std::span<const std::uint64_t> list);
template <class Value>
void remove_request_pairs(std::vector<std::pair<Value, std::uint64_t>>& pairs, std::uint64_t request) {
  std::erase_if(pairs, [&](const auto& p) { return p.second == request; });
}

}  // namespace runner
