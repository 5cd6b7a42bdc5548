#pragma once
// The record of one drag of the program's own nodes out of the window: the
// lifted items, which item each item provider serves, the loads still
// running, and who to tell whether the drag delivered once the last load
// has finished. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace front::kit {

class OwnDrag : public std::enable_shared_from_this<OwnDrag> {
 public:
  struct LiftedItem {
    std::uint64_t presenterId = 0;
    std::uint32_t nodeId = 0;
    std::uint32_t incarnation = 0;
    std::optional<std::string> customType;
    std::optional<std::string> customData;
    bool operator==(const LiftedItem&) const = default;
  };
  using ProviderId = std::uintptr_t;  // the item provider's identity

  // Makes the record; `start` runs once on a later main-queue turn, and not
  // at all when the record is freed first.
  static std::shared_ptr<OwnDrag> make(std::vector<LiftedItem> items,
                                       const std::vector<std::pair<ProviderId, LiftedItem>>& providers,
                                       std::function<void()> start);

  // One load finished: the last one tells `end` and every contributor.
  void finish_load(bool delivered);

  std::function<void(bool)> end;
  std::int64_t loading = 0;
  std::map<ProviderId, std::function<void()>> owed;
  std::optional<bool> delivered;
  std::vector<LiftedItem> items;
  std::map<ProviderId, LiftedItem> itemsByProvider;
  std::set<ProviderId> claimedAddedItems;
  std::vector<std::function<void(bool)>> contributorEnds;

 private:
  std::function<void()> start_;
};

}  // namespace front::kit
