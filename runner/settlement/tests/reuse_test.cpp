#include "runner/settlement/reuse.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace runner {
namespace {

using Route = ReuseDecision::Route;

// A member with a record whose arguments match the row's answer.
ReuseFacts answered_member() {
  ReuseFacts f;
  f.has_record = true;
  f.same_arguments = true;
  f.current_arguments_equal = true;
  return f;
}

struct Case {
  std::string name;
  std::function<void(ReuseFacts&)> setup;
  Route route;
};

TEST(Reuse, RoutesByTheMembersFacts) {
  const Case cases[] = {
      {"same arguments reuse at once", [](ReuseFacts&) {}, Route::Reused},
      {"fresh answer with equal arguments is reused",
       [](ReuseFacts& f) {
         f.same_arguments = false;
         f.observation_fresh = true;
       },
       Route::Reused},
      {"an answered record is reused only while the member counts as answered",
       [](ReuseFacts& f) {
         f.same_arguments = false;
         f.observation_fresh = true;
         f.record_answered = true;
         f.source_open = true;
       },
       Route::Ask},
      {"the same record answered while the member asked for a placeholder",
       [](ReuseFacts& f) {
         f.same_arguments = false;
         f.observation_fresh = true;
         f.record_answered = true;
         f.member_asked_for_placeholder = true;
       },
       Route::Reused},
      {"a listed member without a live request is not fresh",
       [](ReuseFacts& f) {
         f.same_arguments = false;
         f.observation_fresh = true;
         f.listed = true;
         f.source_open = true;
       },
       Route::Ask},
      {"a pinned row reuses even with other arguments",
       [](ReuseFacts& f) {
         f.same_arguments = false;
         f.current_arguments_equal = false;
         f.pinned = true;
       },
       Route::Reused},
      {"a framework source needs the keep byte and a keep setting",
       [](ReuseFacts& f) {
         f.same_arguments = false;
         f.observation_fresh = true;
         f.framework_source = true;
         f.record_keep = true;
       },
       Route::Ask},
      {"an origin answer over a moved store is not trusted when a placeholder stands in",
       [](ReuseFacts& f) {
         f.origin_answer = true;
         f.store_read_mark = true;
         f.reuse_guard = true;
         f.declares_placeholder = true;
         f.has_fallback = true;
       },
       Route::NotAsked},
      {"the kept-wait step acting with the source open forbids reuse",
       [](ReuseFacts& f) {
         f.acted_open = true;
         f.source_open = true;
       },
       Route::Ask},
      {"a wait for these arguments keeps the record's answer",
       [](ReuseFacts& f) {
         f.same_arguments = false;
         f.current_arguments_equal = false;
         f.source_open = true;
         f.wait_exists = true;
       },
       Route::Reused},
      {"invalid arguments go to the ask, which reports them",
       [](ReuseFacts& f) {
         f.has_record = false;
         f.arguments_valid = false;
         f.has_build_time_answer = true;
       },
       Route::Ask},
      {"a closed source shows the build-time answer",
       [](ReuseFacts& f) {
         f.has_record = false;
         f.has_build_time_answer = true;
       },
       Route::BuildTime},
      {"an instance row never shows the build-time answer without renewal",
       [](ReuseFacts& f) {
         f.has_record = false;
         f.has_build_time_answer = true;
         f.instance_row = true;
       },
       Route::Ask},
      {"an open source shows the build-time answer recorded for these arguments",
       [](ReuseFacts& f) {
         f.has_record = false;
         f.has_build_time_answer = true;
         f.source_open = true;
         f.renewal = true;
         f.recorded_arguments_equal = true;
       },
       Route::BuildTime},
      {"an open source asks when the build-time answer was for other arguments",
       [](ReuseFacts& f) {
         f.has_record = false;
         f.has_build_time_answer = true;
         f.source_open = true;
         f.renewal = true;
       },
       Route::Ask},
      {"recorded arguments that do not decode",
       [](ReuseFacts& f) {
         f.has_record = false;
         f.has_build_time_answer = true;
         f.source_open = true;
         f.renewal = true;
         f.recorded_arguments_decode = false;
       },
       Route::PlanFault},
      {"a listed member with an open source asks",
       [](ReuseFacts& f) {
         f.has_record = false;
         f.has_build_time_answer = true;
         f.source_open = true;
         f.renewal = true;
         f.listed = true;
       },
       Route::Ask},
      {"the skip record forbids a second ask",
       [](ReuseFacts& f) {
         f.has_record = false;
         f.source_open = true;
         f.skipped = true;
       },
       Route::NotAsked},
      {"a closed source with a fallback is not asked",
       [](ReuseFacts& f) {
         f.has_record = false;
         f.has_fallback = true;
       },
       Route::NotAsked},
      {"a closed source without a fallback is asked",
       [](ReuseFacts& f) { f.has_record = false; },
       Route::Ask},
      {"the placeholder switch turns an open ask for a placeholder member into the fallback",
       [](ReuseFacts& f) {
         f.has_record = false;
         f.source_open = true;
         f.placeholder_switch = true;
         f.member_asked_for_placeholder = true;
         f.has_fallback = true;
       },
       Route::NotAsked},
      {"a module that answers its source by itself is not asked while the member holds back",
       [](ReuseFacts& f) {
         f.same_arguments = false;
         f.current_arguments_equal = false;
         f.modules_bound = true;
         f.plan_module_named = true;
         f.module_answers_itself = true;
         f.record_keep = true;
       },
       Route::NotAsked},
  };
  for (const Case& c : cases) {
    ReuseFacts f = answered_member();
    c.setup(f);
    EXPECT_EQ(decide_reuse(f).route, c.route) << c.name;
  }
}

TEST(Reuse, HoldAndKeepWaitingFlags) {
  ReuseFacts f;
  f.has_record = true;
  f.record_keep = true;
  f.row_hold = true;
  auto d = decide_reuse(f);
  EXPECT_TRUE(d.hold);
  EXPECT_TRUE(d.keep_waiting);  // keep byte, not answered, closed source
  EXPECT_EQ(d.route, Route::NotAsked);

  f.record_answered = true;
  EXPECT_FALSE(decide_reuse(f).keep_waiting);
  f.record_answered = false;
  f.renewal = true;
  EXPECT_FALSE(decide_reuse(f).keep_waiting);
  f.renewal = false;
  f.rule_builtin = true;
  EXPECT_FALSE(decide_reuse(f).keep_waiting);
  f.rule_builtin = false;
  f.acted_open = true;
  EXPECT_FALSE(decide_reuse(f).hold);
}

TEST(Reuse, AReuseLeavesTheAskedAgainListOnlyWithALiveRequest) {
  ReuseFacts f = answered_member();
  f.listed = true;
  EXPECT_FALSE(decide_reuse(f).leaves_asked_again);
  f.live = true;
  EXPECT_TRUE(decide_reuse(f).leaves_asked_again);
  // A wait for these arguments takes the row out whether or not it is live.
  ReuseFacts w;
  w.has_record = true;
  w.source_open = true;
  w.wait_exists = true;
  w.listed = true;
  auto d = decide_reuse(w);
  EXPECT_EQ(d.route, Route::Reused);
  EXPECT_TRUE(d.leaves_asked_again);
}

TEST(Reuse, BuildTimeAnswerMarksTheRowUnlessItOnlyFeedsAnother) {
  ReuseFacts f;
  f.has_build_time_answer = true;
  EXPECT_TRUE(decide_reuse(f).marks_shows_kept);
  f.feeds_another_row = true;
  EXPECT_FALSE(decide_reuse(f).marks_shows_kept);
  f.store_read_mark = true;
  EXPECT_TRUE(decide_reuse(f).marks_shows_kept);
}

TEST(Reuse, PlaceholderFailureTexts) {
  auto own = placeholder_failure("feed", std::nullopt);
  EXPECT_EQ(own.resource, "feed");
  EXPECT_EQ(own.kind, 2);
  EXPECT_EQ(own.message,
            "answers later, with nothing kept for these arguments: declare a placeholder, "
            "`resource feed = … else source()`");
  auto fed = placeholder_failure("feed", "preview");
  EXPECT_EQ(fed.resource, "preview");
  EXPECT_EQ(fed.message, "its placeholder answers later; a placeholder answers now");
}

TEST(Reuse, RecordAnswerKeptOnlyWithoutAConflictingOrigin) {
  EXPECT_TRUE(keeps_record_answer(true, false, false, true));
  EXPECT_TRUE(keeps_record_answer(true, true, true, false));
  EXPECT_FALSE(keeps_record_answer(true, true, false, true));
  EXPECT_FALSE(keeps_record_answer(true, false, true, false));
  EXPECT_FALSE(keeps_record_answer(false, false, false, false));
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

TEST(Reuse, KeptProcessLineNamesTheRefusedAsk) {
  EXPECT_EQ(kept_process_line("p7", "GET /feed", true, "wake"),
            "process p7 (GET /feed): kept running, its refresh refused, person-required (wake origin): letting it go "
            "would end its group (KDR 1133.007 D13)");
  EXPECT_NE(kept_process_line("p7", "GET /feed", false, "tool").find("its re-ask refused"), std::string::npos);
}

}  // namespace
}  // namespace runner
