#include "runner/turn/inbox.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace runner {
namespace {

struct Wakes : WakeHost {
  std::vector<std::string> replies;
  TurnResult run_handler(Runtime&, const InvocationRow& row) override {
    return std::optional<TurnOutput>{TurnOutput{1, row.key}};
  }
  bool row_busy(Runtime&, const InvocationRow&) override { return false; }
  void reply_to_platform(const std::string& ext, const std::string& id, std::string_view outcome) override {
    replies.push_back(fmt::format("{} {} {}", ext, id, outcome));
  }
};

struct Host : PumpHost {
  std::vector<std::string> calls;
  int fail_deliveries = 0;
  TurnResult deliver_clock_waiters(Runtime&, const std::vector<std::string>& keys) override {
    calls.push_back(fmt::format("deliver {}", fmt::join(keys, ",")));
    if (fail_deliveries > 0 && --fail_deliveries == 0)
      return std::unexpected(TurnError::of(TurnError::Kind::Work, 0, 0, "refused"));
    return std::optional<TurnOutput>{TurnOutput{1, "waiters"}};
  }
  void release_waiting_slots(Runtime&, std::string_view key) override { calls.push_back(fmt::format("release {}", key)); }
  std::vector<std::string> expand_payload(std::string_view p) override {
    return {std::string(p) + "-key", "loram-state:" + std::string(p)};
  }
  void platform_hook(std::string_view hook, std::string_view payload, std::uint32_t, double) override {
    calls.push_back(fmt::format("{} {}", hook, payload));
  }
  bool own_module_answers(std::string_view ext) override { return ext != "sub"; }
  std::optional<WakeRowMatch> find_wake_row(std::string_view ext, std::string_view event) override {
    if (ext == "bg" && event == "refresh") return WakeRowMatch{{3, "bg", "refresh", "onRefresh", 1, 5000}, "wake"};
    if (ext == "bg" && event == "tap") return WakeRowMatch{{4, "bg", "tap", "onTap", 1, 0}, "action"};
    return std::nullopt;
  }
  TurnResult expire_current_wake(Runtime&) override { return std::optional<TurnOutput>{}; }
};

struct Inbox : ::testing::Test {
  std::unique_ptr<Runtime> rt = std::move(*create_runtime(RunnerSetup{}, nullptr));
  WakeState wakes;
  Wakes wake_host;
  Host host;
  void TearDown() override { drop_runtime(std::move(rt)); }
  void add(InboxKind kind, std::string text) {
    rt->cells.outbox->outbox.entries.push_back({static_cast<std::int64_t>(kind), std::move(text), 0, 0});
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rt->runner->logs.timed.size(); ++i) out.push_back(rt->runner->logs.timed.line(i));
    return out;
  }
};

TEST_F(Inbox, FiredWaitersAreDeliveredOnceAndPayloadsExpanded) {
  add(InboxKind::Waiter, "a");
  add(InboxKind::Waiter, "a");
  add(InboxKind::Payload, "p");
  add(InboxKind::OneWaiter, "one");
  add(InboxKind::Platform, "loram-event:clicked");
  add(InboxKind::Platform, "loram-sequence:s:rest");
  rt->cells.outbox->outbox.dropped = 3;
  PumpRun run = pump_inbox(*rt, wakes, wake_host, host);
  EXPECT_FALSE(run.error);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"deliver a,p-key", "state p", "deliver one", "release one",
                                                  "event clicked"}));
  EXPECT_EQ(run.results.size(), 2u);
  EXPECT_EQ(lines(), std::vector<std::string>{"t=0 module announcements: dropped 3 emitted events"});
  EXPECT_TRUE(rt->cells.outbox->outbox.entries.empty());
}

TEST_F(Inbox, AFailedPassPutsTheItemsNotTakenBack) {
  add(InboxKind::Waiter, "a");
  add(InboxKind::Platform, "loram-state:x");
  add(InboxKind::OneWaiter, "b");
  host.fail_deliveries = 1;
  PumpRun run = pump_inbox(*rt, wakes, wake_host, host);
  ASSERT_TRUE(run.error);
  const auto& left = rt->cells.outbox->outbox.entries;
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0].name, "loram-state:x");
  EXPECT_EQ(left[1].name, "b");
  EXPECT_EQ(left[2].kind, static_cast<std::int64_t>(InboxKind::Marker));
  EXPECT_TRUE(rt->cells.outbox->holds_kind3.load());
  host.calls.clear();
  run = pump_inbox(*rt, wakes, wake_host, host);  // the next pump resumes with them
  EXPECT_FALSE(run.error);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"state x", "deliver b", "release b"}));
}

TEST_F(Inbox, PlatformWakes) {
  add(InboxKind::Platform, R"(loram-wake:{"extension":"bg","event":"refresh","id":"w1","args":{}})");
  add(InboxKind::Platform, R"(loram-wake:{"extension":"bg","event":"tap","id":"w2","args":[]})");
  add(InboxKind::Platform, R"(loram-wake:{"extension":"sub","event":"refresh","id":"w3","args":[]})");
  add(InboxKind::Platform, R"(loram-wake:{"extension":"bg","event":7,"id":"w4"})");
  add(InboxKind::Platform, R"(loram-wake-expired:{"extension":"bg"})");
  add(InboxKind::Platform, R"(loram-wake:{"extension":"bg","event":"nobody","id":"w5","args":[1, "x"]})");
  pump_inbox(*rt, wakes, wake_host, host);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "t=0 bg.refresh: the arguments are a JSON array",
                         "t=0 bg.tap: not an event a wake raises",
                         "t=0 sub.refresh: a wake raised, but the substitute answers",
                         R"(t=0 a wake raised is unreadable: {"extension":"bg","event":7,"id":"w4"})",
                         R"(t=0 a wake's expiry is unreadable: {"extension":"bg"})",
                         "t=0 bg.nobody: no handler hears it",
                         "t=0 wake: completed",
                     }));
  EXPECT_EQ(wake_host.replies, (std::vector<std::string>{"bg w1 refused", "bg w2 refused", "bg w5 unheard"}));
}

TEST_F(Inbox, AQueuedWakeExpiresWithoutRunning) {
  add(InboxKind::Platform, R"(loram-wake:{"extension":"bg","event":"refresh","id":"w1","args":["a"]})");
  add(InboxKind::Platform, R"(loram-wake-expired:{"extension":"bg","id":"w1"})");
  pump_inbox(*rt, wakes, wake_host, host);
  EXPECT_TRUE(wakes.queue.empty());
  EXPECT_EQ(wake_host.replies, std::vector<std::string>{"bg w1 expired"});
  EXPECT_EQ(lines().back(), "t=0 bg: the platform expired wake w1 before it ran");
}

}  // namespace
}  // namespace runner
