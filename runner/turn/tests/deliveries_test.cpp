#include "runner/turn/deliveries.h"

#include <map>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace runner {
namespace {

struct Preloads : PreloadSource, PreloadRequests {
  bool is_ready = true;
  std::map<std::uint64_t, std::string> answers;
  std::vector<std::uint64_t> pending{3, 1};
  std::set<std::uint64_t> dead;
  std::vector<std::string> log;
  std::optional<std::string> fail_on;
  bool ready() override { return is_ready; }
  std::optional<std::string> preloaded_answer(std::string_view key, std::uint64_t r) override {
    log.push_back(fmt::format("ask {} {}", key, r));
    auto it = answers.find(r);
    if (it == answers.end()) return std::nullopt;
    return it->second;
  }
  void answer_taken(std::uint64_t r) override { log.push_back(fmt::format("taken {}", r)); }
  std::vector<std::uint64_t> pending_requests() override { return pending; }
  bool live(std::uint64_t r) override { return !dead.contains(r); }
  std::optional<std::string> deliver_reply(std::uint64_t r, const std::string& a) override {
    log.push_back(fmt::format("deliver {} {}", r, a));
    std::erase(pending, r);
    if (r == 1) pending.push_back(7);  // a delivery makes a new request
    if (fail_on && *fail_on == a) return "bad answer";
    return std::nullopt;
  }
};

TEST(TurnDeliveries, PreloadedAnswersInTicketOrderIncludingNewRequests) {
  Preloads p;
  p.answers = {{1, "one"}, {7, "seven"}};
  p.pending = {3, 1, 5};
  p.dead = {5};
  EXPECT_EQ(deliver_preloaded_answers(p, p, "k"), std::nullopt);
  EXPECT_EQ(p.log, (std::vector<std::string>{"ask k 1", "taken 1", "deliver 1 one", "ask k 3", "ask k 7", "taken 7",
                                             "deliver 7 seven"}));
  Preloads waiting;
  waiting.is_ready = false;
  EXPECT_EQ(deliver_preloaded_answers(waiting, waiting, "k"), std::nullopt);
  EXPECT_TRUE(waiting.log.empty());
  Preloads failing;
  failing.answers = {{1, "x"}, {3, "y"}};
  failing.fail_on = "x";
  EXPECT_EQ(deliver_preloaded_answers(failing, failing, "k"), "bad answer");
  EXPECT_EQ(failing.log.back(), "deliver 1 x");
}

struct Paths : CompletionPaths, CanvasHost {
  bool has_canvas = true;
  int refreshed = 0;
  std::string seen_context;
  CanvasHost* canvas_host() override { return has_canvas ? this : nullptr; }
  void refresh_capture_state() override { ++refreshed; }
  std::optional<std::string> reply_path(const std::string& context, const OtherCompletion&) override {
    seen_context = context;
    return std::nullopt;
  }
  std::vector<std::string> draw(std::uint64_t canvas, const std::string& data, double clock) override {
    return {fmt::format("drew {} {} at {}", canvas, data, clock)};
  }
};

TEST(TurnDeliveries, HostCompletionsByKind) {
  auto rt = std::move(*create_runtime(RunnerSetup{}, nullptr));
  Paths paths;
  auto cell = std::make_shared<CompletionCell>();
  cell->context = "ctx";
  auto r = deliver_host_completion(*rt, paths, cell, ReplyCompletion{{"a", "b"}, std::nullopt});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "b");
  r = deliver_host_completion(*rt, paths, cell, ReplyCompletion{});
  EXPECT_EQ(*r, std::nullopt);
  r = deliver_host_completion(*rt, paths, cell, CanvasCompletion{4, "d"});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(rt->runner->logs.timed.line(0), "t=0 drew 4 d at 0");
  EXPECT_EQ(paths.refreshed, 1);
  paths.has_canvas = false;
  r = deliver_host_completion(*rt, paths, cell, CanvasCompletion{4, "d"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, CompletionError::Kind::CanvasDraw);
  EXPECT_EQ(r.error().message, "canvas 4 is gone");
  deliver_host_completion(*rt, paths, cell, OtherCompletion{"x"});
  EXPECT_EQ(paths.seen_context, "ctx");
  EXPECT_EQ(cell.use_count(), 1);  // the runner's hold was let go
  drop_runtime(std::move(rt));
}

}  // namespace
}  // namespace runner
