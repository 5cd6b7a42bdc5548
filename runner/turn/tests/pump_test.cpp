#include "runner/turn/pump.h"

#include <set>

#include <gtest/gtest.h>

namespace runner {
namespace {

struct Sources : PumpSources {
  std::set<std::uint64_t> dead;
  std::vector<std::uint64_t> released;
  std::optional<std::pair<std::uint64_t, std::string>> answer;
  bool answer_held = false;
  bool is_request_live(std::uint64_t h) override { return !dead.contains(h); }
  void release_waiting_records(std::uint64_t h) override { released.push_back(h); }
  bool has_answer(bool include_held) override { return answer && (include_held || !answer_held); }
  std::optional<std::pair<std::uint64_t, std::string>> take_answer(bool include_held) override {
    if (!has_answer(include_held)) return std::nullopt;
    return std::exchange(answer, std::nullopt);
  }
};

std::string text_of(const Completion& c) {
  if (auto* r = std::get_if<std::string>(&c.what)) return *r;
  const auto& f = std::get<CompletionFailure>(c.what);
  return "failure " + std::to_string(f.tag) + " " + f.text;
}

TEST(TurnPump, SourcesInTheirFixedOrder) {
  AbortState aborts;
  PumpQueues q;
  Sources src;
  q.arrived = {{1, "r1"}, {2, "forgotten"}};
  q.late = {{3, "late"}};
  aborts.aborted = {4, 5, 6};
  aborts.reasons = {{4, "user cancelled"}, {6, "gone"}};
  q.deadlines = {{7, "deadline passed", true}, {8, "too slow", false}};
  src.answer = std::pair{std::uint64_t{9}, std::string("answer")};
  src.dead = {2, 6};
  EXPECT_TRUE(has_pending_completion(aborts, q, src, false));
  std::vector<std::string> got;
  while (auto c = next_completion(aborts, q, src, false)) got.push_back(std::to_string(c->handle) + " " + text_of(*c));
  EXPECT_EQ(got, (std::vector<std::string>{"1 r1", "3 late", "4 failure 1 user cancelled",
                                           "5 failure 3 the app aborted the fetch", "8 failure 1 too slow",
                                           "9 answer"}));
  EXPECT_EQ(src.released, (std::vector<std::uint64_t>{4, 5, 6}));
  EXPECT_TRUE(aborts.reasons.empty());  // the dead one's reason went too
  EXPECT_EQ(q.deadlines.size(), 1u);    // the done entry is skipped without the flag
  EXPECT_FALSE(has_pending_completion(aborts, q, src, false));
  EXPECT_TRUE(has_pending_completion(aborts, q, src, true));
  auto c = next_completion(aborts, q, src, true);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->handle, 7u);
}

TEST(TurnPump, HeldAnswersWaitForTheFlag) {
  AbortState aborts;
  PumpQueues q;
  Sources src;
  src.answer = std::pair{std::uint64_t{2}, std::string("a")};
  src.answer_held = true;
  EXPECT_FALSE(has_pending_completion(aborts, q, src, false));
  EXPECT_FALSE(next_completion(aborts, q, src, false));
  EXPECT_TRUE(next_completion(aborts, q, src, true));
}

}  // namespace
}  // namespace runner
