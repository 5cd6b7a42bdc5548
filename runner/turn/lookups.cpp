#include "runner/turn/lookups.h"

#include <algorithm>
#include <cstring>

namespace runner {

int compare_names(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void remove_id(std::vector<std::uint64_t>& ids, std::uint64_t id) { std::erase(ids, id); }

void remove_ids_in(std::vector<std::uint64_t>& ids, const std::set<std::uint64_t>& set,
                   std::span<const std::uint64_t> list) {
  std::erase_if(ids, [&](std::uint64_t id) {
    return set.contains(id) || std::find(list.begin(), list.end(), id) != list.end();
  });
}

}  // namespace runner
