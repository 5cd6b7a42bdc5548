#include "runner/turn/abort_sweep.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

struct Sources : AbortSources {
  std::vector<std::pair<std::uint64_t, std::shared_ptr<AbortCell>>> slots;
  std::map<std::uint64_t, std::uint64_t> fetch_signals;  // signal -> handle
  std::vector<std::pair<std::uint64_t, std::string>> host;
  int taken = 0;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<AbortCell>>> in_flight_signals() override { return slots; }
  std::optional<std::uint64_t> fetch_for_signal(std::uint64_t s) override {
    auto it = fetch_signals.find(s);
    if (it == fetch_signals.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::pair<std::uint64_t, std::string>> host_aborts() override { return std::exchange(host, {}); }
  void host_aborts_taken() override { ++taken; }
};

TEST(TurnAbortSweep, AbortsCollectedInOrderWithTheLatestReason) {
  AbortState state;
  Sources src;
  auto fetch = std::make_shared<AbortCell>();
  auto keyed = std::make_shared<AbortCell>();
  src.slots = {{5, fetch}};
  state.keyed["k"] = {77, 8, keyed};
  src.host = {{9, "host stop"}};
  fetch->abort("first");
  keyed->abort("timeout");
  sweep_in_flight(state, src);
  EXPECT_EQ(state.aborted, (std::vector<std::uint64_t>{5, 8, 9}));
  EXPECT_EQ(src.taken, 1);
  fetch->abort("second");
  sweep_in_flight(state, src);
  EXPECT_EQ(state.aborted, (std::vector<std::uint64_t>{5, 8, 9}));  // no duplicate
  EXPECT_EQ(state.reasons[5], "second");
  // A cell whose state word is set is not collected.
  auto done = std::make_shared<AbortCell>();
  done->abort("late");
  done->set_state(1);
  src.slots.push_back({6, done});
  sweep_in_flight(state, src);
  EXPECT_FALSE(state.reasons.contains(6));
}

TEST(TurnAbortSweep, RegistrationsGoOnlyAtTheSweepAfterTheAbort) {
  AbortState state;
  Sources src;
  auto cell = std::make_shared<AbortCell>();
  src.slots = {{5, cell}};
  src.fetch_signals = {{40, 5}};
  state.registrations = {{40, "fetch"}, {41, "other"}};
  state.pending_pairs = {{41, 12}};
  cell->abort("stop");
  sweep_in_flight(state, src);
  EXPECT_EQ(state.registrations.size(), 2u);  // the abort was found in this sweep
  sweep_in_flight(state, src);
  ASSERT_EQ(state.registrations.size(), 1u);
  EXPECT_EQ(state.registrations[0].first, 41u);
  EXPECT_TRUE(state.pending_pairs.empty());  // the matching pair was taken
}

TEST(TurnAbortSweep, AbortOfTheCurrentWaitEndsIt) {
  AbortState state;
  Sources src;
  auto cell = std::make_shared<AbortCell>();
  state.current_wait = std::pair{std::uint64_t{3}, cell};
  state.waiters[3] = "sleep 3";
  cell->abort("cancelled");
  sweep_in_flight(state, src);
  EXPECT_EQ(state.ended_waits, std::vector<std::string>{"sleep 3"});
  EXPECT_TRUE(state.waiters.empty());
  EXPECT_EQ(state.reasons[3], "cancelled");
  EXPECT_EQ(state.aborted, std::vector<std::uint64_t>{3});
}

}  // namespace
}  // namespace runner
