#include "runner/turn/live_time.h"

#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace runner {
namespace {

using namespace live_props;

// Formats as "<format> <datetime-reference in whole seconds>"; "timer" as
// h:mm:ss of the span.
struct Host : LiveTimeHost {
  std::vector<TimeFormatRequest> asked;
  bool decline = false;
  bool refuse_commit = false;
  std::vector<std::vector<ViewOp>> commits;
  std::map<std::uint32_t, std::vector<std::uint32_t>> children;
  std::optional<std::string> format_time(const TimeFormatRequest& r) override {
    asked.push_back(r);
    if (decline) return std::nullopt;
    double span = std::fabs(r.datetime - r.reference) / 1000;
    if (r.format == "timer") {
      auto s = static_cast<long long>(span);
      return fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
    }
    return fmt::format("{} {} {}", r.format, r.locale, static_cast<long long>(std::round((r.datetime - r.reference) / 1000)));
  }
  std::optional<std::string> format_time_builtin(const TimeFormatRequest& r) override { return "builtin " + r.format; }
  bool holds_node(std::uint32_t n) override { return n < 100; }
  std::vector<std::uint32_t> subtree(std::uint32_t n) override {
    std::vector<std::uint32_t> out{n};
    for (auto c : children[n]) out.push_back(c);
    return out;
  }
  std::optional<PropValue> document_prop(std::uint32_t, std::uint16_t) override { return std::nullopt; }
  std::expected<void, std::string> commit(std::vector<ViewOp> ops) override {
    if (refuse_commit) return std::unexpected(std::string("a document commit is already active"));
    commits.push_back(std::move(ops));
    return {};
  }
};

std::string text_of(const ViewOp& op) {
  if (const auto* s = std::get_if<SetProp>(&op)) {
    if (const auto* t = std::get_if<PropText>(&s->value)) return fmt::format("set {} {} {}", s->id, s->key, t->view());
    if (const auto* d = std::get_if<double>(&s->value)) return fmt::format("set {} {} {}", s->id, s->key, *d);
    return fmt::format("set {} {}", s->id, s->key);
  }
  if (const auto* c = std::get_if<ClearProp>(&op)) return fmt::format("clear {} {}", c->id, c->key);
  return "other";
}

struct LiveTime : ::testing::Test {
  LiveTimeRegistry registry;
  Host host;
  LiveTimePlace place{1'000'000'000, 0, "en", "UTC"};
  double clock = 0;
  double now() const { return clock + place.epoch_at_zero; }
  std::vector<std::string> update(std::vector<ViewOp> ops) {
    std::size_t given = ops.size();
    update_live_times(registry, host, place, clock, ops);
    std::vector<std::string> out;
    for (std::size_t i = given; i < ops.size(); ++i) out.push_back(text_of(ops[i]));
    return out;
  }
  std::vector<ViewOp> time_element(std::uint32_t node, double datetime, std::optional<std::string> format) {
    std::vector<ViewOp> ops{SetProp{kSemanticTag, node, PropText("time")}, SetProp{kDatetime, node, datetime}};
    if (format) ops.push_back(SetProp{kTimeFormat, node, PropText(*format)});
    return ops;
  }
};

using Lines = std::vector<std::string>;

TEST_F(LiveTime, ADateFollowsThePlaceAndNothingElse) {
  auto ops = update(time_element(1, 0, std::nullopt));
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[1], "set 1 0 date-medium en -1000000");
  EXPECT_FALSE(registry.at(1).due);
  EXPECT_TRUE(update({}).empty());
  EXPECT_TRUE(update({SetProp{kDatetime, 1, 0.0}}).empty());  // the same value touches nothing
  place.locale = "fr";
  EXPECT_EQ(update({}).back(), "set 1 0 date-medium fr -1000000");
}

TEST_F(LiveTime, DatetimesOutsideTheYearsClearTheTexts) {
  update(time_element(1, kLatestInstant, std::nullopt));
  EXPECT_TRUE(registry.at(1).text);
  EXPECT_EQ(update({SetProp{kDatetime, 1, kLatestInstant + 1}}), (Lines{"clear 1 276", "clear 1 0"}));
  EXPECT_TRUE(update({SetProp{kDatetime, 1, std::int64_t{5}}}).empty());  // an integer is no instant
}

TEST_F(LiveTime, RelativeTimesSleepUntilTheirCountChanges) {
  update(time_element(1, now() - 90 * 60000.0, "relative"));
  EXPECT_EQ(registry.at(1).due, clock + 60000 + 60000.0 * 59);  // 2 hours until 150 minutes show 3
  EXPECT_EQ(relative_unit(-90), (std::pair<int, double>{1, -2}));
  host.asked.clear();
  update(time_element(2, now() + 30000, "relative"));
  EXPECT_EQ(host.asked[0].reference, now() + 30000 - 60000);  // one whole minute before the datetime
}

TEST_F(LiveTime, TimersAndCountdowns) {
  update(time_element(1, now() - 2500, "timer"));
  EXPECT_EQ(registry.at(1).due, clock + 500);
  update(time_element(2, now() - 2500, "countdown"));
  EXPECT_FALSE(registry.at(2).due);  // its datetime has passed
  update(time_element(3, now() + 2500, "countdown"));
  EXPECT_EQ(registry.at(3).due, clock + 500);
}

TEST_F(LiveTime, ATimersReservationGrowsWithItsHours) {
  update(time_element(1, now() - 3599000, "timer"));
  EXPECT_EQ(registry.at(1).hour_digits, 0u);
  std::string first = *registry.at(1).reservation;
  EXPECT_EQ(first.substr(first.rfind('\n') + 1), "1:00:00");  // a one-hour sample, digit variants above
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 10);
  clock = 2000;
  update({});
  EXPECT_EQ(registry.at(1).hour_digits, 1u);
  std::string grown = *registry.at(1).reservation;
  EXPECT_EQ(grown.substr(grown.rfind('\n') + 1), "10:00:00");  // one more hour digit
}

TEST_F(LiveTime, DestroyingAParentDropsItsTimeElements) {
  update(time_element(2, 0, std::nullopt));
  host.children[1] = {2};
  EXPECT_TRUE(update({DestroyView{1}}).empty());
  EXPECT_TRUE(registry.empty());
}

TEST_F(LiveTime, ProgressElements) {
  double start = now() + 1000, end = now() + 3000;
  auto ops = update({SetProp{kType, 5, PropText("progress")}, SetProp{kStart, 5, start}, SetProp{kEnd, 5, end}});
  EXPECT_EQ(ops, (Lines{fmt::format("set 5 274 {}", start), fmt::format("set 5 275 {}", end), "set 5 17 0",
                        "set 5 212 1"}));
  EXPECT_EQ(registry.at(5).due, clock + 1000);  // the clock time of the start
  clock = 2000;
  EXPECT_EQ(update({}).at(2), "set 5 17 0.5");
  clock = 5000;
  EXPECT_EQ(update({}).at(2), "set 5 17 1");
  EXPECT_FALSE(registry.at(5).due);
  EXPECT_EQ(update({SetProp{kEnd, 5, start}}), (Lines{"clear 5 274", "clear 5 275", "clear 5 17", "clear 5 212"}));
}

TEST_F(LiveTime, ARefusedCommitLeavesTheRegistryAsItWas) {
  update(time_element(1, now() - 2500, "timer"));
  clock = 500;
  host.refuse_commit = true;
  auto before = registry.at(1).text;
  EXPECT_EQ(refresh_live_times(registry, host, place, clock).error(), "a document commit is already active");
  EXPECT_EQ(registry.at(1).text, before);
  host.refuse_commit = false;
  EXPECT_EQ(*refresh_live_times(registry, host, place, clock), LiveTimeRefresh::Committed);
  EXPECT_EQ(*refresh_live_times(registry, host, place, clock), LiveTimeRefresh::NothingToCommit);
  EXPECT_EQ(host.commits.size(), 1u);
  EXPECT_EQ(earliest_live_time_due(registry), 1500);
}

}  // namespace
}  // namespace runner

#include "runner/turn/testing/stub_work.h"
#include "runner/turn/turn.h"

namespace runner {
namespace {

using testing_support::QuietWork;

TEST_F(LiveTime, FrameTurnsRefreshDueTextsAtTheirEnd) {
  auto rt = std::move(*create_runtime(RunnerSetup{}, std::make_shared<QuietWork>()));
  boot_runtime(*rt, 0);
  rt->runner->view.live_place = place;
  rt->live_time_host = &host;
  std::vector<ViewOp> ops = time_element(1, place.epoch_at_zero - 2500, "timer");
  update_live_times(rt->runner->view.live_times, host, place, 0, ops);
  advance_entry(*rt, 0, 400);
  EXPECT_TRUE(host.commits.empty());
  advance_entry(*rt, 0, 500);
  ASSERT_EQ(host.commits.size(), 1u);
  EXPECT_EQ(text_of(host.commits[0].back()), "set 1 0 0:00:03");
  host.refuse_commit = true;
  auto refused = std::get<TurnOutcome>(advance_entry(*rt, 0, 1500));
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->text, "a document commit is already active");
  drop_runtime(std::move(rt));
}

}  // namespace
}  // namespace runner
