#include "front/kit/own_drag.h"

#include "platform/dispatch/main_queue.h"

namespace front::kit {

std::shared_ptr<OwnDrag> OwnDrag::make(std::vector<LiftedItem> items,
                                       const std::vector<std::pair<ProviderId, LiftedItem>>& providers,
                                       std::function<void()> start) {
  auto record = std::make_shared<OwnDrag>();
  record->items = std::move(items);
  for (const auto& [provider, item] : providers) record->itemsByProvider[provider] = item;
  record->start_ = std::move(start);
  std::weak_ptr<OwnDrag> weak = record;
  platform::dispatch::post_main([weak] {
    if (auto r = weak.lock()) {
      auto start = std::move(r->start_);
      r->start_ = nullptr;
      if (start) start();
    }
  });
  return record;
}

void OwnDrag::finish_load(bool outcome) {
  delivered = outcome;
  if (loading-- != 1) return;
  auto finish = std::move(end);
  end = nullptr;
  if (!finish) return;
  auto contributors = std::move(contributorEnds);
  contributorEnds.clear();
  finish(outcome);
  for (auto& c : contributors) c(outcome);
}

}  // namespace front::kit
