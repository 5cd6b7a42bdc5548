// Creation beyond the launch checks: the one root, the steps other
// subsystems own (in order, with the teardown of a refused runner), the
// driver's rules of a carried session and the carried kept entries.

#include <gtest/gtest.h>

#include "plan/testing/builder.h"
#include "plan/value_bytes.h"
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

namespace runner {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A root node, a resource "feed" (source "rss"), a transient "scratch" and
// three mutations.
std::shared_ptr<const plan::Plan> store_plan() {
  plan::testing::PlanBuilder b;
  b.node(plan::NodeKind::View);
  plan::ResourceRow feed;
  feed.name = b.str("feed");
  feed.source = b.str("rss");
  b.add(feed);
  plan::ResourceRow scratch;
  scratch.name = b.str("scratch");
  scratch.source = b.str("mem");
  scratch.transient = true;
  b.add(scratch);
  for (int i = 0; i < 3; ++i) b.add(plan::MutationRow{});
  return std::make_shared<const plan::Plan>(b.build());
}

// Drops that tell which rule creation chose, and what it was given.
struct DroppingSteps : CreationSteps {
  bool personal = false;
  std::vector<std::string> grants_seen;
  std::vector<std::string> orphan_input;
  bool device_grants_flag(std::string_view grants) override {
    grants_seen.emplace_back(grants);
    return personal;
  }
  std::vector<std::string> kept_keys_to_drop(const plan::Plan&,
                                             std::span<const std::pair<std::string, std::string>>) override {
    return {"loram.kept.personal"};
  }
  std::vector<std::string> orphan_kept_keys(const plan::Plan&, std::span<const std::string> keys) override {
    orphan_input.assign(keys.begin(), keys.end());
    return {"loram.kept.orphan"};
  }
};

const Entries kLaunchEntries{{"loram.kept.orphan", "o"},
                             {"loram.kept.personal", "p"},
                             {"loram.kept.feed", "f"},
                             {"stranger", "s"}};

RunnerSetup store_setup(std::shared_ptr<DroppingSteps> steps) {
  RunnerSetup setup;
  setup.plan = store_plan();
  setup.grants_text = "# no grants";
  setup.stored_entries = kLaunchEntries;
  setup.steps = std::move(steps);
  return setup;
}

TEST(RunnerCreationStore, AFreshSessionDropsOrphanedKeysAndPersonalDataItsUnkeepableOnes) {
  struct Case {
    bool personal;
    Entries entries;
  };
  const Case cases[] = {
      {false, {{"loram.kept.feed", "f"}, {"loram.kept.personal", "p"}}},
      {true, {{"loram.kept.feed", "f"}, {"loram.kept.orphan", "o"}}},
  };
  for (const Case& c : cases) {
    auto steps = std::make_shared<DroppingSteps>();
    steps->personal = c.personal;
    auto made = create_runner(store_setup(steps));
    ASSERT_TRUE(made);
    const Runner& r = **made;
    EXPECT_EQ(r.store.store.entries(), c.entries) << c.personal;
    EXPECT_EQ(r.frames.declares_personal_data, c.personal);
    EXPECT_EQ(steps->grants_seen, std::vector<std::string>{"# no grants"});
    // The dropped key's removal is queued for the host; the stranger was
    // never the store's and needs none.
    ASSERT_EQ(r.store.store.write_log().size(), 1u);
    EXPECT_FALSE(r.store.store.write_log()[0].value);
    if (!c.personal) {
      EXPECT_EQ(steps->orphan_input, (std::vector<std::string>{"loram.kept.orphan", "loram.kept.personal",
                                                                "loram.kept.feed", "stranger"}));
    }
  }
}

std::string kept_bytes(const std::vector<plan::Value>& values) {
  std::vector<std::uint8_t> out;
  for (const plan::Value& v : values) plan::encode_value(v, out);
  return std::string(out.begin(), out.end());
}

TEST(KeptRecords, DecodeTheArgumentsTheAnswerAndTheKeepMark) {
  const plan::Value args = plan::list_value({plan::text_value("a"), plan::Value::number(2)});
  const plan::Value answer = plan::Value::number(7);
  const std::string plain = kept_bytes({args, answer});
  const std::string marked = kept_bytes({args, answer, plan::text_value("keep")});
  struct Case {
    std::string bytes;
    bool reads;
    bool keep;
  };
  const Case cases[] = {
      {plain, true, false},
      {marked, true, true},
      // A first value that is no list.
      {kept_bytes({answer, answer}), false, false},
      // No answer after the arguments.
      {kept_bytes({args}), false, false},
      // A third value that is not the keep mark.
      {kept_bytes({args, answer, plan::text_value("kept")}), false, false},
      {kept_bytes({args, answer, plan::Value::number(1)}), false, false},
      // Bytes after the mark, and a cut record.
      {marked + "x", false, false},
      {plain.substr(0, plain.size() - 1), false, false},
      {"", false, false},
      // Longer than a kept record may be.
      {kept_bytes({plan::list_value({}), plan::text_value(std::string(kLongestKeptRecord, 'x'))}), false, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto record = decode_kept_record(cases[i].bytes);
    ASSERT_EQ(record.has_value(), cases[i].reads) << i;
    if (!record) continue;
    EXPECT_EQ(record->keep, cases[i].keep) << i;
    ASSERT_EQ(record->arguments.size(), 2u);
    EXPECT_EQ(record->arguments[0].as_text(), "a");
    EXPECT_EQ(record->arguments[1].as_number(), 2);
    EXPECT_EQ(record->answer.as_number(), 7);
  }
}

TEST(RunnerCreationStore, TheKeptStateIsReadFromWhatTheStoreKeeps) {
  auto steps = std::make_shared<DroppingSteps>();
  RunnerSetup setup = store_setup(steps);
  const std::string feed = kept_bytes({plan::list_value({plan::Value::number(1)}), plan::text_value("rows")});
  const std::string other = kept_bytes({plan::list_value({}), plan::Value::number(3), plan::text_value("keep")});
  setup.stored_entries = {{"loram.kept.orphan", feed},
                          {"loram.kept.feed", feed},
                          {"loram.kept.other", other},
                          {"loram.kept.broken", "not a record"},
                          {"loram.state.feed", feed}};
  auto made = create_runner(std::move(setup));
  ASSERT_TRUE(made);
  const Runner& r = **made;
  // The orphan was dropped before the read; the broken record stays in the
  // store but is no kept answer.
  const auto& entries = r.replies.kept.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, "loram.kept.feed");
  EXPECT_EQ(entries[0].answer.as_text(), "rows");
  ASSERT_EQ(entries[0].arguments.size(), 1u);
  EXPECT_EQ(entries[0].arguments[0].as_number(), 1);
  EXPECT_EQ(entries[1].key, "loram.kept.other");
  EXPECT_EQ(entries[1].answer.as_number(), 3);
  EXPECT_TRUE(entries[1].arguments.empty());
  // Different stored records hash differently.
  EXPECT_NE(entries[0].content_hash, entries[1].content_hash);
  EXPECT_EQ(r.store.store.entries().size(), 4u);
}

TEST(RunnerCreationStore, ACarriedSessionBringsItsEntriesAndDropsItsUnpairedKeptOnes) {
  struct Case {
    bool restart;
    std::string options;  // the launch's are ""
    Entries entries;
  };
  const Entries carried_entries{{"loram.kept.feed", "carried feed"},
                                {"loram.kept.scratch", "carried scratch"},
                                {"loram.state.x", "carried state"}};
  const Case cases[] = {
      // Compatible and paired: the feed's kept entry stays; the transient's goes.
      {false, "", {{"loram.kept.feed", "carried feed"}, {"loram.state.x", "carried state"}}},
      // Other launch options: no kept entry of the carried session survives.
      {false, "other", {{"loram.state.x", "carried state"}}},
      // A restart opens on the launch's entries; the carried keys still go,
      // and no orphan sweep runs for a carried session.
      {true, "", {{"loram.kept.orphan", "o"}, {"loram.kept.personal", "p"}, {"loram.kept.feed", "f"}}},
  };
  for (const Case& c : cases) {
    auto steps = std::make_shared<DroppingSteps>();
    RunnerSetup setup = store_setup(steps);
    setup.carried = CarriedSession{4, 0, 0, c.restart, c.options};
    setup.carried->stored_entries = carried_entries;
    setup.carried->sources = {{"feed", "rss"}, {"scratch", "mem"}};
    auto made = create_runner(std::move(setup));
    ASSERT_TRUE(made);
    Entries sorted = c.entries;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ((*made)->store.store.entries(), sorted) << c.restart << " " << c.options;
    EXPECT_TRUE(steps->orphan_input.empty());
  }
}

TEST(RunnerCreationStore, CellsStartClearForEveryPlanRow) {
  RunnerSetup setup;
  setup.plan = store_plan();
  setup.resource_rows.resize(2);
  auto made = create_runner(std::move(setup));
  ASSERT_TRUE(made);
  const Runner& r = **made;
  ASSERT_EQ(r.resources.mutations.size(), 3u);
  for (const auto& cell : r.resources.mutations) EXPECT_FALSE(cell.then_armed || cell.flag);
  EXPECT_EQ(r.resources.clear, std::vector<bool>(2, false));
}

TEST(RunnerCreationStore, BootLinesInOrderWithTheGrantsThatDidNotParse) {
  RunnerSetup setup;
  setup.plan = store_plan();
  setup.grants_text = "net.fetch https://x";  // I/O, and no checker for it
  setup.stored_entries = {{"loram.state.k", "v"}};
  auto made = create_runner(std::move(setup));
  ASSERT_TRUE(made);
  Runner& r = **made;
  EXPECT_EQ(r.store.store.entries(), (Entries{{"loram.state.k", "v"}}));
  const ForgottenSend forgotten[] = {{1, "save"}, {3, "sync"}};
  log_boot_lines(r, true, 12, forgotten);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < r.logs.timed.size(); ++i) lines.push_back(r.logs.timed.line(i));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "t=0 boot (carried): 12 nodes, epoch 0",
                       "t=0 forgot 1 waiting send (save)",
                       "t=0 forgot 3 waiting sends (sync)",
                       "t=0 the app's grants did not parse: line 1: `net.fetch https://x` is I/O, which this "
                       "archive does not link; nothing is granted",
                   }));

  // Grants that parse (here with the host's checker) add no line.
  RunnerSetup ok;
  ok.plan = store_plan();
  ok.grants_text = "net.fetch https://x";
  ok.grant_line_check = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  auto fine = create_runner(std::move(ok));
  ASSERT_TRUE(fine);
  log_boot_lines(**fine, false, 1, {});
  ASSERT_EQ((*fine)->logs.timed.size(), 1u);
  EXPECT_EQ((*fine)->logs.timed.line(0), "t=0 boot: 1 nodes, epoch 0");
}

}  // namespace
}  // namespace runner
