#include "runner/turn/overrun.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "runner/turn/clock.h"
#include "runner/turn/turn.h"

namespace runner {
namespace {

// Settlement that asks the resource again and, when told, has its commit
// refused once.
struct Admission : AdmissionWork {
  bool refuse_once = false;
  void settle_measured(Runtime&) override {}
  std::optional<TurnError> settle(Runtime&, AdmissionState& s, bool, std::optional<std::uint32_t>) override {
    for (auto r : s.asked_again) s.note_asked(r);
    s.asked_again.clear();
    return std::nullopt;
  }
  std::optional<TurnError> update_gates(Runtime&) override { return std::nullopt; }
  TurnResult flush_render(Runtime& rt) override {
    if (refuse_once) {
      refuse_once = false;
      return std::unexpected(TurnError::of(TurnError::Kind::Work, 0, 0, "refused"));
    }
    ++rt.runner->turn.epoch;
    return std::optional<TurnOutput>{TurnOutput{rt.runner->turn.epoch, "asked"}};
  }
  void start_requests(Runtime&, const TurnResult&, bool) override {}
  void queue_owed_sends(Runtime&, bool) override {}
  void write_epoch_line(Runtime&, std::string_view, const TurnResult&, bool) override {}
  bool is_family(std::uint32_t) override { return false; }
  std::vector<std::uint32_t> live_members(std::uint32_t) override { return {}; }
  bool is_member_row(std::uint32_t r) override { return r >= 10; }
  std::string declared_name(std::uint32_t r) override { return fmt::format("r{}", r); }
  void fail_resource(Runtime&, std::uint32_t, std::string_view) override {}
  void forget_request(Runtime&, std::uint32_t) override {}
  void settle_pending_requests(Runtime&) override {}
};

struct Host : OverrunHost {
  OverrunSlot the_slot{false, 12, 0, false};
  bool refused = false;  // the pass's commit was refused for the key and resource
  std::vector<std::string> log;
  std::optional<OverrunSlot> slot(std::uint64_t) override { return the_slot; }
  void enter_provenance(std::uint64_t key) override { log.push_back(fmt::format("enter {}", key)); }
  void leave_provenance() override { log.push_back("leave"); }
  void set_asked_again_context(std::optional<std::pair<std::uint32_t, std::uint64_t>>) override {}
  void sweep_in_flight() override {}
  bool take_rolled_back_mark() override { return false; }
  bool key_refused(std::uint64_t) override { return refused; }
  bool resource_refused(std::uint32_t) override { return refused; }
  std::optional<std::string> refusal_text(const TurnError& e) override { return e.text; }
  void stop_waiting(std::uint64_t) override { log.push_back("stop waiting"); }
  void wait_again(std::uint64_t, std::uint64_t count, double due) override {
    the_slot.ask_count = count;
    log.push_back(fmt::format("wait again {} at {}", count, due));
  }
  std::string resource_name(std::uint32_t r) override { return fmt::format("feed{}", r); }
  TurnResult settle_failed_request(std::uint32_t r, std::string_view message) override {
    log.push_back(fmt::format("failed {}: {}", r, message));
    return std::optional<TurnOutput>{};
  }
};

struct OverrunTest : ::testing::Test {
  Admission work;
  AdmissionState state;
  Host host;
  std::unique_ptr<Runtime> rt = std::move(*create_runtime(RunnerSetup{}, nullptr));
  void TearDown() override { drop_runtime(std::move(rt)); }
};

TEST_F(OverrunTest, FirstRefusalRetriesFromTheSourceTimeThenTheSecondFails) {
  struct Src : HostClockSource {
    double now() override { return 700; }
  };
  rt->runner->turn.clock = 500;
  rt->clock.source = std::make_shared<Src>();
  host.refused = true;
  work.refuse_once = true;
  auto r = ask_again_after_overrun(*rt, host, work, state, 3, 500);
  ASSERT_TRUE(r.has_value());
  // The clock read at the pass's start took the source's 700.
  EXPECT_EQ(host.log, (std::vector<std::string>{"enter 3", "leave", "wait again 1 at 1700"}));
  // After the pass's own roll-back line, the retry's.
  ASSERT_EQ(rt->runner->logs.timed.size(), 2u);
  EXPECT_EQ(rt->runner->logs.timed.line(1),
            "t=700 resource feed12: asked again, its commit was refused: its commit was refused; asked again in "
            "1000 ms (2 of 2)");
  EXPECT_EQ(state.touched, std::vector<std::uint32_t>{12});
  EXPECT_FALSE(rt->clock.turn_mark);

  host.log.clear();
  work.refuse_once = true;
  r = ask_again_after_overrun(*rt, host, work, state, 3, 1700);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(host.log, (std::vector<std::string>{
                          "enter 3", "leave", "enter 3",
                          "failed 12: asked again after a turn over its budget, its commit was refused: its commit "
                          "was refused",
                          "leave"}));
}

TEST_F(OverrunTest, AcceptedAskReturnsThePassOutput) {
  auto r = ask_again_after_overrun(*rt, host, work, state, 3, 0);
  ASSERT_TRUE(r.has_value());
  ASSERT_TRUE(*r);
  EXPECT_EQ((*r)->what, "asked");
  EXPECT_EQ(host.log, (std::vector<std::string>{"enter 3", "leave"}));
}

TEST_F(OverrunTest, OwnedSlotIsAFaultOfTheRunner) {
  host.the_slot.owned = true;
  std::string message;
  EXPECT_FALSE(base::catch_internal_fault([&] { ask_again_after_overrun(*rt, host, work, state, 3, 0); }, message));
  EXPECT_NE(message.find("only a resource waits to be asked again"), std::string::npos);
}

// The turn body takes a slot owed a second ask as due work, ahead of a timer
// due at the same time.
struct OverrunTurn : TurnWork {
  std::vector<std::string> log;
  std::optional<double> slot_due = 20;
  TurnResult run_timer(Runtime& rt, const OwnedTimer& t) override {
    log.push_back(fmt::format("timer {} at {}", t.id, rt.runner->turn.clock));
    return std::optional<TurnOutput>{};
  }
  TurnResult deliver_clock_waiter(Runtime&, std::string_view) override { return std::optional<TurnOutput>{}; }
  std::optional<std::pair<double, std::uint64_t>> earliest_overrun(Runtime&) override {
    if (!slot_due) return std::nullopt;
    return std::pair{*slot_due, std::uint64_t{9}};
  }
  TurnResult ask_again(Runtime& rt, std::uint64_t key, double due) override {
    log.push_back(fmt::format("ask {} due {} at {}", key, due, rt.runner->turn.clock));
    slot_due.reset();
    ++rt.runner->turn.epoch;
    return std::optional<TurnOutput>{TurnOutput{rt.runner->turn.epoch, "asked"}};
  }
};

TEST(TurnOverrun, TurnBodyAsksDueSlotsAgain) {
  auto work = std::make_shared<OverrunTurn>();
  auto rt = std::move(*create_runtime(RunnerSetup{}, work));
  boot_runtime(*rt, 0);
  rt->timers.arm({1, 20, std::nullopt, false});
  auto out = std::get<TurnOutcome>(advance_entry(*rt, 0, 10));
  EXPECT_TRUE(work->log.empty());
  out = std::get<TurnOutcome>(advance_entry(*rt, 0, 30));
  EXPECT_EQ(work->log, (std::vector<std::string>{"ask 9 due 20 at 20", "timer 1 at 20"}));
  EXPECT_EQ(out.fired.size(), 1u);
  drop_runtime(std::move(rt));
}

}  // namespace
}  // namespace runner
