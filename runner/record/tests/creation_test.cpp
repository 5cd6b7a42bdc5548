// Creation beyond the launch checks: the one root, the steps other
// subsystems own (in order, with the teardown of a refused runner), the
// driver's rules of a carried session and the carried kept entries.

#include <gtest/gtest.h>

#include "plan/testing/builder.h"
#include "runner/errors/runner_error.h"
#include "runner/record/runner.h"

namespace runner {
namespace {

using K = RunnerError::Kind;

std::shared_ptr<const plan::Plan> plan_with(int root_nodes, int root_regions, int inner_nodes = 1) {
  plan::testing::PlanBuilder b;
  std::optional<std::uint32_t> first;
  for (int i = 0; i < root_nodes; ++i) {
    const auto n = b.node(plan::NodeKind::View);
    if (!first) first = n;
  }
  for (int i = 0; i < inner_nodes && first; ++i) b.node(plan::NodeKind::Text, *first);
  for (int i = 0; i < root_regions; ++i) {
    plan::RegionRow region;
    region.kind = plan::RegionKind::When;
    b.add(region);
  }
  if (first) {
    plan::RegionRow inner;
    inner.kind = plan::RegionKind::When;
    inner.parent = *first;
    b.add(inner);
  }
  return std::make_shared<const plan::Plan>(b.build());
}

TEST(RunnerCreation, ExactlyOneRootAndItIsANode) {
  struct Case {
    int nodes, regions;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {1, 0, std::nullopt},
      {2, 0, "NotOneRoot(2)"},
      {0, 0, "NotOneRoot(0)"},
      {1, 1, "NotOneRoot(2)"},
      {0, 1, "RootRegion"},
  };
  for (const Case& c : cases) {
    RunnerSetup setup;
    setup.plan = plan_with(c.nodes, c.regions);
    auto made = create_runner(std::move(setup));
    if (!c.error) {
      EXPECT_TRUE(made) << c.nodes << " " << c.regions;
      continue;
    }
    ASSERT_FALSE(made) << c.nodes << " " << c.regions;
    EXPECT_EQ(runner_error_text(made.error()), *c.error);
  }
  // The launch checks come first.
  RunnerSetup both;
  both.plan = plan_with(2, 0);
  both.viewport.first = 0;
  EXPECT_EQ(create_runner(std::move(both)).error().kind(), K::InvalidViewport);
}

struct Journal {
  std::vector<std::string> calls;
};

struct RecordingSteps : CreationSteps {
  explicit RecordingSteps(Journal& j, std::string refuse_at = {}) : journal(j), refuse(std::move(refuse_at)) {}
  Journal& journal;
  std::string refuse;
  std::optional<RunnerError> step(std::string name) {
    journal.calls.push_back(name);
    if (name.starts_with(refuse) && !refuse.empty()) return RunnerError::make(K::Router, {name});
    return std::nullopt;
  }
  std::optional<RunnerError> check_listed_modules(const plan::Plan&, Platform) override { return step("modules"); }
  std::optional<RunnerError> host_plan_check(const plan::Plan&, bool web) override {
    return step(web ? "plan check (web)" : "plan check");
  }
  std::optional<RunnerError> launch(Runner& r) override {
    EXPECT_TRUE(r.turn.creating);
    return step("launch");
  }
  void prepare_cells(Runner&, bool compatible) override {
    step(compatible ? "cells (compatible)" : "cells");
  }
  std::optional<RunnerError> first_settlement(Runner&, bool fresh) override {
    return step(fresh ? "settlement (fresh)" : "settlement");
  }
  std::optional<RunnerError> after_settlement(Runner&) override { return step("after settlement"); }
  std::optional<RunnerError> first_view(Runner&) override { return step("view"); }
  void boot_passes(Runner&) override { step("passes"); }
};

struct RecordingLink : SessionHostLink {
  explicit RecordingLink(Journal& j, bool refuse_start = false) : journal(j), refuse(refuse_start) {}
  Journal& journal;
  bool refuse;
  std::optional<RunnerError> start(Runner&) override {
    journal.calls.push_back("link start");
    if (refuse) return RunnerError::make(K::Router, {"no host"});
    return std::nullopt;
  }
  void after_start(Runner&) override { journal.calls.push_back("link after start"); }
  void boot_passes(Runner&) override { journal.calls.push_back("link passes"); }
  void let_go(Runner&, const HeldResult&, std::string_view) override {}
  void session_end(Runner&) override { journal.calls.push_back("link end"); }
};

RunnerSetup stepped_setup(Journal& journal, std::string refuse_at = {}, bool refuse_start = false) {
  RunnerSetup setup;
  setup.plan = plan_with(1, 0);
  setup.steps = std::make_shared<RecordingSteps>(journal, std::move(refuse_at));
  setup.host_link = std::make_shared<RecordingLink>(journal, refuse_start);
  return setup;
}

TEST(RunnerCreation, StepsRunInOrderAndTheRunnerIsDoneCreating) {
  Journal journal;
  auto made = create_runner(stepped_setup(journal));
  ASSERT_TRUE(made);
  EXPECT_FALSE((*made)->turn.creating);
  EXPECT_EQ(journal.calls,
            (std::vector<std::string>{"modules", "plan check", "link start", "link after start", "launch",
                                      "cells (compatible)", "settlement (fresh)", "after settlement", "view",
                                      "link passes", "passes"}));

  // A carried session with other launch options: not fresh, not compatible.
  Journal carried;
  RunnerSetup setup = stepped_setup(carried);
  setup.carried = CarriedSession{1, 0, 0, false, "other options"};
  ASSERT_TRUE(create_runner(std::move(setup)));
  EXPECT_EQ(carried.calls.at(5), "cells");
  EXPECT_EQ(carried.calls.at(6), "settlement");
}

TEST(RunnerCreation, ARefusalReturnsItsErrorAndTearsDownWhatExists) {
  struct Case {
    std::string refuse_at;
    bool refuse_start;
    std::string error;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases{
      // Before the record exists: nothing to tear down.
      {"modules", false, "Router(\"modules\")", {"modules"}},
      {"plan check", false, "Router(\"plan check\")", {"modules", "plan check"}},
      // After: the host link hears the session end.
      {"", true, "Router(\"no host\")", {"modules", "plan check", "link start", "link end"}},
      {"settlement", false, "Router(\"settlement (fresh)\")",
       {"modules", "plan check", "link start", "link after start", "launch", "cells (compatible)",
        "settlement (fresh)", "link end"}},
      {"view", false, "Router(\"view\")",
       {"modules", "plan check", "link start", "link after start", "launch", "cells (compatible)",
        "settlement (fresh)", "after settlement", "view", "link end"}},
  };
  for (const Case& c : cases) {
    Journal journal;
    auto made = create_runner(stepped_setup(journal, c.refuse_at, c.refuse_start));
    ASSERT_FALSE(made) << c.error;
    EXPECT_EQ(runner_error_text(made.error()), c.error);
    EXPECT_EQ(journal.calls, c.calls) << c.error;
  }
}

TEST(RunnerCreation, ACarriedSessionKeepsItsDriverRulesUnlessItRestarts) {
  auto carried_rules = parse_fault_text("https://carried.example/\n");
  ASSERT_TRUE(carried_rules);
  for (const bool restart : {false, true}) {
    RunnerSetup setup;
    setup.carried = CarriedSession{3, 0, 10, restart, "", *carried_rules};
    auto made = create_runner(std::move(setup));
    ASSERT_TRUE(made);
    EXPECT_EQ((*made)->turn.session_generation, 4u);
    EXPECT_EQ(fault_table_is_empty((*made)->requests.faults), restart) << restart;
  }
}

TEST(RunnerCreation, CarriedKeptEntries) {
  plan::testing::PlanBuilder b;
  plan::ResourceRow feed;
  feed.name = b.str("feed");
  feed.source = b.str("rss");
  b.add(feed);
  plan::ResourceRow scratch;
  scratch.name = b.str("scratch");
  scratch.source = b.str("mem");
  scratch.transient = true;
  b.add(scratch);
  plan::ResourceRow unnamed;
  unnamed.name = b.str("");
  unnamed.source = b.str("blank");
  b.add(unnamed);
  const plan::Plan plan = b.build();
  const std::vector<std::pair<std::string, std::string>> carried{
      {"feed", "rss"}, {"scratch", "mem"}, {"", "blank"}, {"gone", "x"}};
  struct Case {
    const char* key;
    bool compatible;
    bool dropped;
  };
  const Case cases[] = {
      {"loram.kept.feed", true, false},
      {"loram.kept.feed", false, true},
      {"loram.kept.scratch", true, true},  // transient, even when paired
      {"loram.kept.", true, false},        // the prefix alone: the empty name
      {"loram.kept.gone", true, true},     // no plan resource of that name
      {"loram.kept.other", true, true},    // not in the carried list
      {"feed", false, false},              // not a kept key: never dropped
      {"loram.kep", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(carried_kept_entry_dropped(plan, c.key, c.compatible, carried), c.dropped)
        << c.key << " " << c.compatible;
  const std::vector<std::pair<std::string, std::string>> other_source{{"feed", "atom"}};
  EXPECT_TRUE(carried_kept_entry_dropped(plan, "loram.kept.feed", true, other_source));
}

TEST(RunnerCreation, ThePlansRoleColoursAreTheSessions) {
  plan::testing::PlanBuilder b;
  b.node(plan::NodeKind::View);
  plan::ThemeRow row;
  row.name = b.str("-loram-label");
  row.value = b.str("#00ff00");
  b.add(row);
  RunnerSetup setup;
  setup.plan = std::make_shared<const plan::Plan>(b.build());
  auto made = create_runner(std::move(setup));
  ASSERT_TRUE(made);
  ASSERT_EQ((*made)->frames.theme_overrides.size(), 1u);
  EXPECT_EQ((*made)->frames.theme_overrides[0].colour, kernel::style::Color::from_rgba(0x00ff00ff));
}

TEST(RunnerCreation, CreationErrorsAreRuntimeErrors) {
  CreationError platform{CreationError::Kind::AgentPlatform, 0, "LORAM_AGENT_PLATFORM: unknown platform beos"};
  EXPECT_EQ(runner_error_text(runner_error_of(platform)),
            "invalid launch platform: LORAM_AGENT_PLATFORM: unknown platform beos");
  CreationError schema{CreationError::Kind::KernelSchemaMismatch};
  schema.plan_schema = 7;
  schema.kernel_schema = 9;
  EXPECT_EQ(runner_error_text(runner_error_of(schema)), "KernelSchemaMismatch { plan: 7, kernel: 9 }");
  EXPECT_EQ(runner_error_text(runner_error_of(CreationError{CreationError::Kind::FaultText, 0, "bad"})),
            "invalid launch fetch fixtures: bad");
}

}  // namespace
}  // namespace runner
