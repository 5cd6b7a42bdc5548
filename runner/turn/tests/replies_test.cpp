#include "runner/turn/replies.h"

#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace runner {
namespace {

// Records which frame writer ran, with what, and under which budget.
struct RecordingFrames : ReplyFrames {
  bool has_frame = true;
  std::vector<std::string> log;
  bool frame_to_write(Runtime&) override { return has_frame; }
  void write_view_frame(Runtime& rt, std::span<const std::pair<TurnOutput, double>> fired,
                        std::string_view error) override {
    log.push_back(fmt::format("view {} '{}' budget {}", fired.size(), error,
                              rt.step_budget ? fmt::format("{}", *rt.step_budget) : "none"));
  }
  void write_renew_frame(Runtime&, std::span<const std::pair<TurnOutput, double>> fired, std::string_view error,
                         bool renew) override {
    log.push_back(fmt::format("renew {} '{}' {}", fired.size(), error, renew));
  }
  void write_empty_frame(Runtime&, std::string_view error) override { log.push_back(fmt::format("empty '{}'", error)); }
};

std::unique_ptr<Runtime> runtime() {
  auto made = create_runtime(RunnerSetup{}, nullptr);
  EXPECT_TRUE(made.has_value());
  return std::move(*made);
}

TEST(TurnReplies, WriterChoiceBudgetScopeAndLatestTime) {
  auto rt = runtime();
  RecordingFrames frames;
  TurnOutcome out;
  out.clock = 40;
  out.fired.push_back({TurnOutput{1, "a"}, 40});
  write_turn_reply(frames, *rt, out);
  EXPECT_EQ(rt->latest_host_time, 40);
  EXPECT_FALSE(rt->step_budget);  // the scope opened for the frame is closed

  rt->step_budget = 7;  // an open scope is kept as it is
  out.clock = 30;       // the latest time only grows
  write_turn_reply(frames, *rt, out);
  EXPECT_EQ(rt->step_budget, 7u);
  EXPECT_EQ(rt->latest_host_time, 40);

  out.yielded_to_host = true;
  out.error = TurnError::of(TurnError::Kind::TimerFireLimit, 0, 4096);
  write_turn_reply(frames, *rt, out);
  frames.has_frame = false;
  out.yielded_to_host = false;
  out.error.reset();
  write_turn_reply(frames, *rt, out);
  EXPECT_EQ(frames.log, (std::vector<std::string>{"view 1 '' budget 4096", "view 1 '' budget 7",
                                                  "renew 1 'TimerFireLimit(4096)' false", "renew 1 '' false"}));
  rt->start_on_frame = true;
  out.clock = 90;
  write_turn_reply(frames, *rt, out);
  EXPECT_EQ(rt->latest_host_time, 40);
  note_host_time(*rt, std::nan(""));
  EXPECT_EQ(rt->latest_host_time, 40);
  drop_runtime(std::move(rt));
}

TEST(TurnReplies, InputRepliesByOutcome) {
  auto rt = runtime();
  RecordingFrames frames;
  write_input_reply(frames, *rt, NothingChanged{}, "time");
  write_input_reply(frames, *rt, TurnError::of(TurnError::Kind::NonFiniteClock), "time");
  write_input_reply(frames, *rt, std::vector<std::pair<TurnOutput, double>>{{TurnOutput{2, "x"}, 1}}, "place");
  EXPECT_EQ(frames.log, (std::vector<std::string>{"empty ''", "empty 'time: NonFiniteClock'", "renew 1 '' true"}));
  drop_runtime(std::move(rt));
}

}  // namespace
}  // namespace runner
