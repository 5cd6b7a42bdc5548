#include "runner/settlement/landing.h"

#include <gtest/gtest.h>

#include "runner/resources/resource_table.h"

namespace runner {
namespace {

using plan::Value;

AskOutcome failed(std::uint8_t kind) { return AskFailure{"feed", kind, "why"}; }

TEST(Landing, RoutesByOutcomeAndWhatTheMemberHolds) {
  LandingFacts record;
  record.has_member_record = true;
  LandingFacts conformance = record;
  conformance.conformance_failed = true;
  LandingFacts framework = conformance;
  framework.framework_source = true;
  LandingFacts one_pending = record;
  one_pending.pending_slots = 1;
  LandingFacts two_pending = record;
  two_pending.pending_slots = 2;
  LandingFacts waited = record;
  waited.wait_mark = true;
  LandingFacts live = record;
  live.live_request = true;
  LandingFacts answered;
  answered.has_current_answer = true;
  struct Case {
    const char* what;
    AskOutcome outcome;
    LandingFacts facts;
    LandingRoute route;
  };
  const Case cases[] = {
      {"value", Value::number(1), record, LandingRoute::Value},
      {"pending", PendingAsk{1}, record, LandingRoute::Pending},
      {"module answer misfit", failed(4), conformance, LandingRoute::ConformanceFailure},
      {"framework answer misfit", failed(4), framework, LandingRoute::EndSettle},
      {"misfit without record", failed(4), LandingFacts{false, true}, LandingRoute::EndSettle},
      {"argument", failed(1), record, LandingRoute::EndSettle},
      {"shape", failed(2), record, LandingRoute::EndSettle},
      {"kind 3 without answer", failed(3), record, LandingRoute::EndSettle},
      {"kind 3 beside answer", failed(3), answered, LandingRoute::BesideAnswer},
      {"kind 5 one pending", failed(5), one_pending, LandingRoute::Wait},
      {"kind 5 two pending", failed(5), two_pending, LandingRoute::LandFailure},
      {"kind 5 wait mark", failed(5), waited, LandingRoute::LandFailure},
      {"kind 5 no record", failed(5), LandingFacts{}, LandingRoute::Placeholder},
      {"kind 6 live", failed(6), live, LandingRoute::EndSettle},
      {"kind 6 not live", failed(6), one_pending, LandingRoute::Wait},
      {"kind 9 from an answerer", failed(9), record, LandingRoute::EndSettle},
  };
  for (const auto& c : cases) EXPECT_EQ(landing_route(c.outcome, c.facts), c.route) << c.what;
}

TEST(Landing, RecordedReadsAreAddedOrReplaceAndRollBack) {
  ResourceRow row;
  row.native_names = {"a", "b"};
  ResourceTable rows({row});
  std::string before;
  rows.dump(before);
  auto mark = rows.open_checkpoint();
  land_recorded_reads(rows, 0, {"b", "c", "c"}, true);
  EXPECT_EQ(rows.row(0).native_names, (std::vector<std::string>{"a", "b", "c"}));
  land_recorded_reads(rows, 0, {"z"}, false);
  EXPECT_EQ(rows.row(0).native_names, (std::vector<std::string>{"z"}));
  rows.roll_back_resources(mark);
  std::string after;
  rows.dump(after);
  EXPECT_EQ(after, before);
}

TEST(Landing, AmbientClockWarning) {
  EXPECT_EQ(ambient_clock_warning("clock"),
            "warning [ambient-clock] resource `clock` read the ambient clock; its answer is excluded from bake and "
            "will not auto-refresh on elapsed time (use loramTime or every(...) for reactive time)");
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

TEST(Landing, ADeferredAtBakeWarningIsNotedOnce) {
  std::vector<std::string> warnings;
  EXPECT_TRUE(note_deferred_at_bake(warnings, "feed", "it reads the clock"));
  EXPECT_FALSE(note_deferred_at_bake(warnings, "feed", "it reads the clock"));
  EXPECT_TRUE(note_deferred_at_bake(warnings, "feed", "it reads the store"));
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0],
            "warning [deferred-at-bake] resource `feed`: it reads the clock; keeping its placeholder until launch, "
            "where this option is refused");
}

}  // namespace
}  // namespace runner
