#include "runner/turn/launch_store.h"

#include "runner/turn/boot.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

struct FakeStore : LaunchStoreObject {
  std::vector<std::string>* calls;
  std::shared_ptr<Waker> own_waker;
  explicit FakeStore(std::vector<std::string>* c) : calls(c) {}
  void discard_preparation() override { calls->push_back("discard"); }
  std::optional<std::string> hand_over_bytes() override { return std::nullopt; }
  std::string launch_state(bool flag, std::uint64_t handle) override {
    calls->push_back("state");
    return "state " + std::to_string(flag) + " " + std::to_string(handle);
  }
  std::optional<LaunchData> recorded_launch(const std::string& grants, const std::string& app) override {
    calls->push_back("recorded " + grants + " " + app);
    LaunchData d;
    d.leading = "recorded";
    d.kept_keys = {"k"};
    return d;
  }
  std::shared_ptr<Waker> waker() override { return own_waker; }
  LaunchServices services() override { return {std::make_shared<int>(1), nullptr, nullptr, nullptr}; }
};

TEST(LaunchStore, WithoutHooksTheLaunchDataIsEmpty) {
  auto data = take_launch_data({}, "g", "app", true, 0);
  ASSERT_TRUE(data);
  EXPECT_FALSE(data->leading);
  EXPECT_TRUE(data->kept_keys.empty());
  EXPECT_FALSE(data->hand_over);
}

TEST(LaunchStore, ARecordedLaunchIsTakenOnlyWhenAskedTo) {
  std::vector<std::string> calls;
  LaunchHooks hooks;
  hooks.store_getter = [&] { return std::make_shared<FakeStore>(&calls); };
  hooks.data_builder = [&](const std::string&, const std::string&, bool take) -> std::expected<LaunchData, std::string> {
    calls.push_back("built " + std::to_string(take));
    LaunchData d;
    d.kept_keys = {"built"};
    return d;
  };
  auto taken = take_launch_data(hooks, "g", "app", true, 7);
  EXPECT_EQ(taken->leading, "recorded");
  EXPECT_EQ(calls, (std::vector<std::string>{"recorded g app"}));
  calls.clear();
  auto left = take_launch_data(hooks, "g", "app", false, 7);
  EXPECT_EQ(left->leading, "state 0 7");
  EXPECT_EQ(left->kept_keys, std::vector<std::string>{"built"});
  EXPECT_EQ(calls, (std::vector<std::string>{"recorded g app", "state", "built 0"}));

  hooks.data_builder = [](const std::string&, const std::string&, bool) -> std::expected<LaunchData, std::string> {
    return std::unexpected(std::string("store is locked"));
  };
  EXPECT_EQ(take_launch_data(hooks, "g", "app", false, 0).error(), "store is locked");
}

TEST(LaunchStore, AWakerInstalledOnAReadyHandleIsCalledAtOnce) {
  RuntimeLaunchSlots rt;
  rt.live = std::make_shared<LaunchLiveHandle>();
  int woken = 0;
  install_waker(rt, std::make_shared<Waker>(Waker{[&] { ++woken; }}));
  EXPECT_EQ(woken, 0);
  rt.live->ready = true;
  install_waker(rt, std::make_shared<Waker>(Waker{[&] { ++woken; }}));
  EXPECT_EQ(woken, 1);
  EXPECT_EQ(rt.live->waker, rt.waker);
  EXPECT_EQ(rt.io_waker, rt.waker);
  EXPECT_FALSE(*rt.woken);
}

TEST(LaunchStore, ConnectingHandsOverAndAttachesTheStore) {
  std::vector<std::string> calls;
  int host_wakes = 0;
  LaunchHooks hooks;
  hooks.host_wake = [&] { ++host_wakes; };
  RuntimeLaunchSlots plain;
  std::shared_ptr<LaunchStoreObject> object = std::make_shared<FakeStore>(&calls);
  connect_launch_store(hooks, object, plain, {}, "app");
  EXPECT_FALSE(object);  // the previous object is let go
  ASSERT_TRUE(plain.waker);
  plain.waker->wake();
  EXPECT_EQ(host_wakes, 1);

  hooks.store_getter = [&] { return std::make_shared<FakeStore>(&calls); };
  hooks.hand_over = [](const std::optional<std::string>& rec, const std::string& app) {
    return std::optional<std::string>(rec.value_or("none") + " " + app);
  };
  hooks.store_maker = [&](const std::optional<std::string>&, const std::string&) {
    auto s = std::make_shared<FakeStore>(&calls);
    s->own_waker = std::make_shared<Waker>();
    return s;
  };
  RuntimeLaunchSlots rt;
  LaunchData data;
  data.launch_record = "rec";
  connect_launch_store(hooks, object, rt, data, "app");
  EXPECT_EQ(rt.hand_over, "rec app");
  EXPECT_TRUE(object);
  EXPECT_TRUE(rt.services.kept_store);
  data.hand_over = "recorded";
  connect_launch_store(hooks, object, rt, data, "app");
  EXPECT_EQ(rt.hand_over, "recorded");
}

TEST(LaunchStore, BootsTakeTheLaunchDataAndLogTheStoresRefusal) {
  HostSlot slot;
  slot.adapter_linked = true;
  std::atomic<std::uint64_t> counter{1};
  slot.launch_hooks.store_getter = [] { return std::shared_ptr<LaunchStoreObject>(); };
  slot.launch_hooks.data_builder = [](const std::string&, const std::string&,
                                      bool) -> std::expected<LaunchData, std::string> {
    LaunchData d;
    d.store_refusal = "the kept store is damaged";
    return d;
  };
  BootInputs in;
  in.counter = &counter;
  ASSERT_TRUE(boot_into(slot, std::move(in)));
  const TimedLog& log = slot.current->runner->logs.timed;
  EXPECT_EQ(log.line(log.size() - 1), "t=0 the kept store is damaged; every request is refused");

  slot.launch_hooks.data_builder = [](const std::string&, const std::string&,
                                      bool) -> std::expected<LaunchData, std::string> {
    return std::unexpected(std::string("launch refused"));
  };
  BootInputs again;
  again.counter = &counter;
  EXPECT_EQ(boot_into(slot, std::move(again)).error(), "boot: launch refused");
  EXPECT_EQ(slot.current->runner->turn.session_generation, 1u);  // the current runtime stays
  drop_runtime(std::move(slot.current));
}

}  // namespace
}  // namespace runner
