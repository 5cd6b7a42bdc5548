#include "runner/turn/held_work.h"

#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace runner {
namespace {

struct Host : HeldWorkHost {
  std::set<Ticket> gone, aborted, listed, not_in_flight;
  std::vector<std::string> calls;
  bool is_live(Ticket r) override { return !gone.contains(r); }
  bool is_aborted(Ticket r) override { return aborted.contains(r); }
  bool ticket_listed(Ticket r) override { return listed.contains(r); }
  bool in_flight(Ticket r) override { return !not_in_flight.contains(r); }
  void count_fault_hit(std::string_view url, const std::optional<std::string>&) override {
    calls.push_back(fmt::format("fault hit {}", url));
  }
  void mark_error_answer(Ticket r) override { calls.push_back(fmt::format("error mark {}", r)); }
  TurnResult deliver_reply(Runtime&, Ticket r, HeldAnswer a) override {
    calls.push_back(fmt::format("deliver {} {}", r, a.text));
    return std::optional<TurnOutput>{TurnOutput{r, a.text}};
  }
  void record_fixture_use(const FixtureUse& u, bool timed_out) override {
    calls.push_back(fmt::format("fixture {} {}", u.url, timed_out ? "timed out" : "answered"));
  }
  void count_stream_use(const StreamUse& u) override { calls.push_back("stream " + u.url); }
  void count_keep_hit(std::string_view r) override { calls.push_back(fmt::format("keep hit {}", r)); }
  bool keep_rule_enabled(std::string_view key) override { return key == "kept"; }
};

struct HeldWorkTest : ::testing::Test {
  std::unique_ptr<Runtime> rt = std::move(*create_runtime(RunnerSetup{}, nullptr));
  HeldWork held{AutomationStart{true}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  Host host;
  FiredList fired;
  void TearDown() override { drop_runtime(std::move(rt)); }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rt->runner->logs.timed.size(); ++i) out.push_back(rt->runner->logs.timed.line(i));
    return out;
  }
  HeldAnswer ok() { return {2, 0, false, "ok"}; }
  // A fetch's request record with its own time-out.
  static std::shared_ptr<const Request> fetch(std::string url, std::optional<std::uint32_t> time_out) {
    auto r = std::make_shared<Request>();
    r->url = std::move(url);
    r->timeout_ms = time_out;
    return r;
  }
  bool hold(HeldWork& into, Ticket t, std::string url, std::optional<std::string> method,
            std::optional<std::uint32_t> time_out) {
    return hold_fetch(*rt, into, host, t, fetch(url, time_out), url, std::move(method));
  }
};

TEST_F(HeldWorkTest, NothingIsPutOffOutsideAnAutomationStart) {
  HeldWork normal;
  EXPECT_FALSE(hold(normal, 1, "https://a.test/x", std::nullopt, 100));
  EXPECT_FALSE(queue_fixture_reply(normal, host, 1, 10, false, 0, {"u", std::nullopt, 200}, 0));
  EXPECT_FALSE(queue_stream_fixture_reply(normal, host, 1, 10, {"u", std::nullopt, "u"}, 0));
  keep_resource_result(normal, host, 0, "feed", 1, "value");
  EXPECT_FALSE(driver_keeps_request(normal, host, false, 253, false, "kept"));
  EXPECT_TRUE(normal.fetches.empty() && normal.fixtures.empty() && normal.held_results.empty());
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(lines().empty());
}

TEST_F(HeldWorkTest, HeldFetchesTimeOutInDueThenListOrder) {
  hold(held, 1, "https://a.test/one?token=secret", "GET", 300);
  hold(held, 2, "https://a.test/two#frag", std::nullopt, 300);
  hold(held, 3, "https://a.test/three", std::nullopt, std::nullopt);  // never times out
  hold(held, 4, "https://a.test/four", std::nullopt, 100);
  host.aborted.insert(4);
  host.calls.clear();
  EXPECT_EQ(time_out_held_fetches(*rt, held, host, fired, 299), false);
  EXPECT_TRUE(held.fetches.size() == 3);  // the aborted one went silently
  EXPECT_EQ(time_out_held_fetches(*rt, held, host, fired, 300), true);
  EXPECT_EQ(host.calls, (std::vector<std::string>{
                            "fault hit https://a.test/one?token=secret", "error mark 1",
                            "deliver 1 the request timed out after 300 ms", "fault hit https://a.test/two#frag",
                            "error mark 2", "deliver 2 the request timed out after 300 ms"}));
  EXPECT_EQ(fired.size(), 2u);
  EXPECT_EQ(held.fetches.size(), 1u);
  EXPECT_EQ(lines(), (std::vector<std::string>{"t=0 fetch held (driver fault): https://a.test/one",
                                               "t=0 fetch held (driver fault): https://a.test/two",
                                               "t=0 fetch held (driver fault): https://a.test/three",
                                               "t=0 fetch held (driver fault): https://a.test/four",
                                               "t=0 fetch timed out while held (driver fault): https://a.test/one",
                                               "t=0 fetch timed out while held (driver fault): https://a.test/two"}));
  drop_held_fetches(held, 3);
  EXPECT_TRUE(held.fetches.empty());
}

TEST_F(HeldWorkTest, AFixtureDelayPastTheTimeOutFailsAtTheTimeOut) {
  ASSERT_TRUE(queue_fixture_reply(held, host, 5, 500, true, 300, {"https://a.test/f", std::nullopt, 200}, 0));
  EXPECT_EQ(held.fixtures[0].due, 300);
  EXPECT_FALSE(intercept_fixture_answer(*rt, held, host, 5, ok()));  // stored until due
  EXPECT_FALSE(intercept_fixture_answer(*rt, held, host, 5, {2, 0, false, "second"}));  // released
  EXPECT_EQ(earliest_fixture_due(held, host), 300);
  EXPECT_FALSE(release_due_fixture_replies(*rt, held, host, fired, 299));
  EXPECT_TRUE(fired.empty());
  EXPECT_FALSE(release_due_fixture_replies(*rt, held, host, fired, 300));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"fixture https://a.test/f timed out", "error mark 5",
                                                  "deliver 5 the request timed out after 300 ms"}));
  EXPECT_TRUE(held.fixtures.empty());
}

TEST_F(HeldWorkTest, AnAnswerAfterItsDueTimeIsDeliveredAtOnce) {
  ASSERT_TRUE(queue_fixture_reply(held, host, 6, 50, false, 0, {"u", std::nullopt, 404}, 0));
  rt->runner->turn.clock = 60;
  auto a = intercept_fixture_answer(*rt, held, host, 6, ok());
  EXPECT_EQ(a, ok());
  EXPECT_EQ(host.calls, (std::vector<std::string>{"fixture u answered", "error mark 6"}));  // a 404 fixture
  // An answer of another kind drops the entry uncounted.
  ASSERT_TRUE(queue_fixture_reply(held, host, 7, 50, false, 0, {"u", std::nullopt, 200}, 60));
  HeldAnswer other{5, 0, false, "other"};
  EXPECT_EQ(intercept_fixture_answer(*rt, held, host, 7, other), other);
  EXPECT_TRUE(held.fixtures.empty());
}

TEST_F(HeldWorkTest, ListedTicketsWaitAndReadyRequestsHaveNoDue) {
  ASSERT_TRUE(queue_stream_fixture_reply(held, host, 8, 10, {"s", std::nullopt, "s?q"}, 0));
  EXPECT_FALSE(intercept_fixture_answer(*rt, held, host, 8, ok()));
  host.listed.insert(8);
  EXPECT_FALSE(earliest_fixture_due(held, host));
  EXPECT_FALSE(release_due_fixture_replies(*rt, held, host, fired, 100));
  EXPECT_EQ(held.fixtures.size(), 1u);
  host.listed.clear();
  EXPECT_EQ(held_due_for_request(held, host, 8, 0, false), 10);
  held.ready_tickets.push_back(8);
  EXPECT_FALSE(held_due_for_request(held, host, 8, 0, false));
  EXPECT_FALSE(release_due_fixture_replies(*rt, held, host, fired, 100));
  EXPECT_EQ(lines().back(), "t=0 stream answered (driver fixture): s");
}

TEST_F(HeldWorkTest, ReleasingHeldRepliesDeadlinesAndKeys) {
  held.replies.push_back({1, 50, "r1", std::nullopt, "m"});
  held.replies.push_back({2, 500, "r2", std::nullopt, "m"});
  held.deadlines.push_back({3, "v3", 40});
  held.keys.push_back({4, 10});
  host.gone.insert(9);
  held.deadlines.push_back({9, "gone", 1});
  EXPECT_EQ(earliest_held_due(held, host), 10);
  held.keys.push_back({5, 5});
  EXPECT_FALSE(release_due_held(held, host, 5));  // only keys are due
  EXPECT_TRUE(release_due_held(held, host, 60));
  EXPECT_EQ(held.ready_tickets, (std::vector<Ticket>{1, 3}));
  EXPECT_EQ(held.released_values, std::vector<std::string>{"v3"});
  EXPECT_EQ(held.replies.size(), 1u);
  EXPECT_TRUE(held.deadlines.empty() && held.keys.empty());
  EXPECT_EQ(held_due_for_request(held, host, 2, 60, false), 500);
}

TEST_F(HeldWorkTest, ReplyQueueCandidatesForOneRequest) {
  struct Case {
    std::optional<std::uint64_t> release;
    std::optional<double> late;
    bool paused;
    std::optional<double> due;
  };
  // The clock stands at 100.
  const Case cases[] = {
      {200, std::nullopt, false, 200},  // release ahead of the clock
      {50, std::nullopt, true, 50},     // release passed, frames paused
      {50, std::nullopt, false, std::nullopt},
      {50, 300, false, 300},            // release passed: the late-delivery time
      {std::nullopt, 300, false, 300},  // no release time
      {std::nullopt, 80, false, std::nullopt},  // late delivery already passed
      {200, 150, false, 200},           // the release time wins when it counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.release.value_or(0) << " " << c.late.value_or(0) << " " << c.paused);
    HeldWork w;
    w.start = AutomationStart{true};
    w.reply_queue.push_back({7, c.release, "r", std::nullopt, "m", c.late});
    w.reply_queue.push_back({8, std::nullopt, "other", std::nullopt, "m", 110.0});  // another request's
    EXPECT_EQ(held_due_for_request(w, host, 7, 100, c.paused), c.due);
  }
}

TEST_F(HeldWorkTest, HeldFetchKeepsItsRequestRecord) {
  auto record = fetch("https://a.test/r", 250);
  ASSERT_TRUE(hold_fetch(*rt, held, host, 5, record, "https://a.test/r", "POST"));
  ASSERT_EQ(held.fetches.size(), 1u);
  EXPECT_EQ(held.fetches[0].record, record);
  EXPECT_EQ(held.fetches[0].due, 250);  // the record's own time-out
}

TEST_F(HeldWorkTest, KeptResults) {
  host.not_in_flight.insert(1);
  keep_resource_result(held, host, 0, "feed", 2, "value");
  keep_resource_result(held, host, 0, "feed", 3, std::nullopt);
  held.held_results.emplace_back(1, "orphan");
  keep_resource_result(held, host, 0, "feed", 4, "later");
  EXPECT_EQ(held.held_results, (std::vector<std::pair<Ticket, std::string>>{{2, "value"}, {4, "later"}}));
  EXPECT_THROW(keep_resource_result(held, host, 1, "m", 5, "x"), base::InternalFault);
  EXPECT_TRUE(driver_keeps_request(held, host, false, 253, false, "kept"));
  EXPECT_FALSE(driver_keeps_request(held, host, false, 252, false, "kept"));
  EXPECT_FALSE(driver_keeps_request(held, host, false, 253, true, "kept"));
  EXPECT_FALSE(driver_keeps_request(held, host, false, 253, false, "other"));
}

}  // namespace
}  // namespace runner

#include <limits>

#include "runner/turn/driver_work.h"
#include "runner/turn/next_wake.h"
#include "runner/turn/testing/stub_work.h"
#include "runner/turn/turn.h"

namespace runner {
namespace {

using testing_support::QuietWork;

TEST_F(HeldWorkTest, FrameTurnsReleaseHeldDeadlinesAtTheirDueTime) {
  drop_runtime(std::move(rt));
  rt = std::move(*create_runtime(RunnerSetup{}, std::make_shared<QuietWork>()));
  boot_runtime(*rt, 0);
  rt->driver = std::make_shared<HeldDriver>();
  rt->driver->held.start = AutomationStart{true};
  rt->driver->held_host = &host;
  rt->driver->held.deadlines.push_back({3, "v3", 40});
  rt->driver->held.keys.push_back({4, 30});
  advance_entry(*rt, 0, 39);
  EXPECT_TRUE(rt->driver->held.released_values.empty());
  EXPECT_TRUE(rt->driver->held.keys.empty());  // a due key only keeps a wake alive
  advance_entry(*rt, 0, 40);
  EXPECT_EQ(rt->driver->held.released_values, std::vector<std::string>{"v3"});
  EXPECT_EQ(rt->driver->held.ready_tickets, std::vector<Ticket>{3});
}

// The next wake is the earliest of the owned timers, the driver's put-off
// work and the live time texts, each found where its component keeps it.
TEST_F(HeldWorkTest, NextWakeGathersTimersDriverAndLiveTimes) {
  drop_runtime(std::move(rt));
  rt = std::move(*create_runtime(RunnerSetup{}, std::make_shared<QuietWork>()));
  boot_runtime(*rt, 0);
  EXPECT_EQ(earliest_wake(collect_wake_deadlines(*rt, false)), std::nullopt);

  OwnedTimer frame;
  frame.id = 1;
  frame.due = 20;
  frame.frame_timer = true;
  rt->timers.arm(frame);
  OwnedTimer plain;
  plain.id = 2;
  plain.due = 900;
  rt->timers.arm(plain);
  rt->runner->view.live_times[4].due = 700;
  rt->driver = std::make_shared<HeldDriver>();
  rt->driver->held.start = AutomationStart{true};
  rt->driver->held_host = &host;
  rt->driver->held.deadlines.push_back({3, "v3", 500});

  auto d = collect_wake_deadlines(*rt, false);
  EXPECT_EQ(d.timer, 20);
  EXPECT_EQ(d.driver, 500);
  EXPECT_EQ(d.live_time, 700);
  EXPECT_EQ(earliest_wake(d), 20);
  // Frames paused: the frame timer waits for a frame, the held deadline is next.
  EXPECT_EQ(collect_wake_deadlines(*rt, true).timer, 900);
  EXPECT_EQ(earliest_wake(collect_wake_deadlines(*rt, true)), 500);
  rt->driver->held.deadlines.clear();
  EXPECT_EQ(earliest_wake(collect_wake_deadlines(*rt, true)), 700);
  // Only finite deadlines count.
  rt->runner->view.live_times[4].due = std::numeric_limits<double>::infinity();
  EXPECT_EQ(earliest_wake(collect_wake_deadlines(*rt, true)), 900);
}

}  // namespace
}  // namespace runner
