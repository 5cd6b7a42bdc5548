#pragma once
// Taking over what the launch store prepared before the window opened: the
// launch data a boot gets, the hand-over a new runtime takes, and the
// waker and services a runtime is connected to.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace runner {

// Wakes the host when work finished on another thread; callable from any
// thread.
struct Waker {
  std::function<void()> wake;
};

// The launch store's live handle: its waker is replaced under the mutex; once
// ready, a newly installed waker is called at once.
struct LaunchLiveHandle {
  std::mutex mutex;
  std::shared_ptr<Waker> waker;
  bool ready = false;
};

// The services a launch store hands a runtime (opaque to the turn loop).
struct LaunchServices {
  std::shared_ptr<void> kept_store;
  std::shared_ptr<void> secrets;
  std::shared_ptr<void> storage;
  std::shared_ptr<void> listener;
};

// What a boot gets from the launch hooks.
struct LaunchData {
  std::optional<std::string> leading;  // the recorded launch's or the launch state
  std::vector<std::string> kept_keys;
  std::optional<std::string> store_refusal;
  std::optional<std::string> preload_request;
  std::shared_ptr<void> shared_secrets;
  std::optional<std::string> hand_over;
  std::optional<std::string> launch_record;
};

// A launch store object (its operations used by the turn loop).
class LaunchStoreObject {
 public:
  virtual ~LaunchStoreObject() = default;
  virtual void discard_preparation() = 0;
  virtual std::optional<std::string> hand_over_bytes() = 0;
  virtual std::string launch_state(bool flag, std::uint64_t handle) = 0;
  virtual std::optional<LaunchData> recorded_launch(const std::string& grants, const std::string& app) = 0;
  virtual std::shared_ptr<Waker> waker() = 0;
  virtual LaunchServices services() = 0;
};

// The host runtime's launch hooks; each may be absent.
struct LaunchHooks {
  std::function<std::shared_ptr<LaunchStoreObject>()> store_getter;
  std::function<std::expected<LaunchData, std::string>(const std::string& grants, const std::string& app, bool take)>
      data_builder;
  std::function<std::optional<std::string>(const std::optional<std::string>& launch_record, const std::string& app)>
      hand_over;
  std::function<std::shared_ptr<LaunchStoreObject>(const std::optional<std::string>& launch_record,
                                                   const std::string& app)>
      store_maker;
  // The host's wake callback pair, as one callable.
  std::function<void()> host_wake;
};

// The runtime's side: its waker, woken flag, live handle and services.
struct RuntimeLaunchSlots {
  std::shared_ptr<LaunchLiveHandle> live;
  std::shared_ptr<Waker> waker;
  std::shared_ptr<std::atomic<bool>> woken;
  std::shared_ptr<Waker> io_waker;
  LaunchServices services;
  std::optional<std::string> hand_over;  // what the runner was handed
  // The bytes the replaced runtime's store object handed over at adoption.
  std::optional<std::string> store_bytes;
  std::uint64_t store_observation_refreshes = 0;
};

std::expected<LaunchData, std::string> take_launch_data(const LaunchHooks& hooks, const std::string& grants,
                                                        const std::string& app, bool take, std::uint64_t handle);
void install_waker(RuntimeLaunchSlots& runtime, std::shared_ptr<Waker> waker);
void attach_launch_environment(RuntimeLaunchSlots& runtime, LaunchStoreObject& store);
// At an install: the hand-over (recorded, else made by the hook), then the
// store object the maker makes (or, without a store getter, a waker of the
// host's wake callback). The host runtime's previous object is replaced.
void connect_launch_store(const LaunchHooks& hooks, std::shared_ptr<LaunchStoreObject>& host_object,
                          RuntimeLaunchSlots& runtime, const LaunchData& data, const std::string& app);

}  // namespace runner
