#pragma once
// Test-only: what a refresh reads from the meetings folder. `listing` may
// change the folder's names (repeat one, reorder them) before they are
// handled, and `before_entry` runs ahead of each name handled, so that a test
// can change a file between two readings. Production code never calls this;
// empty functions put the folder's own listing back.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanel::notes::testing_hooks {

struct ListedName {
  std::string name;
  unsigned char type = 0;  // a dirent type, DT_UNKNOWN (0) when not known
};

void set_refresh_listing(
    std::function<void(std::vector<ListedName>&)> listing,
    std::function<void(std::size_t index, std::string_view name)> before_entry);

}  // namespace orvanel::notes::testing_hooks
