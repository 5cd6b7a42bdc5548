#include "runner/turn/launch_store.h"

namespace runner {

std::expected<LaunchData, std::string> take_launch_data(const LaunchHooks& hooks, const std::string& grants,
                                                        const std::string& app, bool take, std::uint64_t handle) {
  std::shared_ptr<LaunchStoreObject> object = hooks.store_getter ? hooks.store_getter() : nullptr;
  std::optional<std::string> leading;
  if (object) {
    std::optional<LaunchData> recorded = object->recorded_launch(grants, app);
    if (recorded && take) return std::move(*recorded);
    leading = object->launch_state(take, handle);  // a recorded launch not taken is let go unused
  }
  LaunchData data;
  if (hooks.store_getter && hooks.data_builder) {
    auto built = hooks.data_builder(grants, app, take);
    if (!built) return std::unexpected(built.error());
    data = std::move(*built);
  }
  data.leading = std::move(leading);
  return data;
}

void install_waker(RuntimeLaunchSlots& runtime, std::shared_ptr<Waker> waker) {
  if (runtime.live) {
    bool ready;
    {
      std::lock_guard lock(runtime.live->mutex);
      runtime.live->waker = waker;
      ready = runtime.live->ready;
    }
    if (ready && waker && waker->wake) waker->wake();
  }
  runtime.waker = waker;
  runtime.woken = std::make_shared<std::atomic<bool>>(false);
  runtime.io_waker = std::move(waker);
}

void attach_launch_environment(RuntimeLaunchSlots& runtime, LaunchStoreObject& store) {
  install_waker(runtime, store.waker());
  LaunchServices services = store.services();
  runtime.services = std::move(services);
}

void connect_launch_store(const LaunchHooks& hooks, std::shared_ptr<LaunchStoreObject>& host_object,
                          RuntimeLaunchSlots& runtime, const LaunchData& data, const std::string& app) {
  std::optional<std::string> hand_over = data.hand_over;
  if (!hand_over && hooks.store_getter && hooks.hand_over) hand_over = hooks.hand_over(data.launch_record, app);
  if (hand_over) runtime.hand_over = std::move(hand_over);
  ++runtime.store_observation_refreshes;
  std::shared_ptr<LaunchStoreObject> made;
  if (hooks.store_getter) {
    if (hooks.store_maker) made = hooks.store_maker(data.launch_record, app);
    if (made) attach_launch_environment(runtime, *made);
  } else {
    install_waker(runtime, std::make_shared<Waker>(Waker{hooks.host_wake}));
  }
  host_object = std::move(made);
}

}  // namespace runner
