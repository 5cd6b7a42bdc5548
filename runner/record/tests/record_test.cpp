#include "runner/record/runner.h"

#include <cmath>
#include <functional>
#include <map>

#include <gtest/gtest.h>

namespace runner {
namespace {

std::unique_ptr<Runner> runner_with_state() {
  RunnerSetup setup;
  setup.resource_rows.resize(4);
  auto made = make_runner(std::move(setup));
  EXPECT_TRUE(made.has_value());
  auto r = std::move(*made);
  r->resources.rows.row_for_change(1).answer = ResourceAnswer{{plan::Value::number(2)}, {}, {}, 3};
  for (Ticket t = 1; t <= 3; ++t) {
    InFlightRequest q;
    q.ticket = r->turn.take_ticket();
    q.target = RequestTarget::resource(t % 2);
    q.socket = t == 2 ? socket_state::kOpen : socket_state::kNone;
    r->requests.in_flight.push_in_flight(std::move(q));
  }
  r->settlement.side_maps.set_entry(0, {1, {plan::Value::boolean(true)}});
  r->settlement.side_maps.set_wait(2, {5, 6});
  r->settlement.tracked.resize_tracked(3);
  r->settlement.tracked.set_first(1, 4);
  r->store.store = Store({"token", "pin"}, {{"pin", false, 0}}, {{"loram.presence.", "1"}, {"token", "a"}});
  r->store.store.store_set("token", "b");
  r->requests.faults = *parse_fault_text("https://a.example/\t2\n");
  r->router.mode.number = 2;
  r->router.mode.choices["tone"] = "dark";
  LiveTimeRecord live;
  live.due = 60000;
  live.text = "1 minute ago";
  live.props.emplace_back(std::uint16_t{272}, PropText("2026-01-01"));
  r->view.live_times[5] = live;
  r->shares.device_requests.push_back({"pick", "Photo", R"({"op":"pick"})", {"a", "b"}, true, 3, 2, false, false});
  r->replies.kept.put({"loram.kept.cost", 7, plan::Value::number(42), {plan::Value::number(1)}});
  r->replies.kept.put({"loram.kept.area", 3, plan::Value::number(5), {}});
  r->resources.clear = {false, true};
  r->resources.mutations = {MutationCell{}, MutationCell{false, true}};
  log_line(*r, "boot: 4 nodes, epoch 0");
  return r;
}

// One change per checkpointed table. A table without a change here fails
// the walk, so every table a commit can change is covered.
const std::map<std::string_view, std::function<void(Runner&)>>& changes() {
  static const std::map<std::string_view, std::function<void(Runner&)>> table{
      {"resources",
       [](Runner& r) {
         r.resources.rows.row_for_change(1).answer.reset();
         r.resources.rows.row_for_change(2).reads_clock = false;
         r.resources.rows.row_for_change(3).store_reads.insert_store_key("k");
         r.resources.rows.append_row({});
       }},
      {"in flight",
       [](Runner& r) {
         r.requests.in_flight.remove_request_index(2);
         r.requests.in_flight.in_flight_slot(1)->label = "changed";
         InFlightRequest q;
         q.ticket = 99;
         r.requests.in_flight.push_in_flight(std::move(q));
       }},
      {"settlement maps",
       [](Runner& r) {
         r.settlement.side_maps.remove_journaled(SideMap::Entries, 0);
         r.settlement.side_maps.remove_journaled(SideMap::Waits, 2);
         r.settlement.side_maps.set_list(7, {plan::Value::number(1)});
       }},
      {"store",
       [](Runner& r) {
         r.store.store.store_set("token", "c");
         r.store.store.store_set("pin", "1");
         r.store.store.store_remove("token");
       }},
      {"run mode",
       [](Runner& r) {
         r.router.mode.number = 3;
         r.router.mode.changed = true;
         r.router.mode.choices["tone"] = "light";
         r.router.mode.held.insert("size");
       }},
      {"live times",
       [](Runner& r) {
         r.view.live_times[5].text = "2 minutes ago";
         r.view.live_times[5].props.back().second = 1.5;
         r.view.live_times[9].due.reset();
       }},
      {"device requests",
       [](Runner& r) {
         r.shares.device_requests.front().choices.pop_back();
         r.shares.device_requests.push_back({"save", "", "{}", {}, false, 0, 7, true, true});
       }},
      {"kept entries",
       [](Runner& r) {
         EXPECT_TRUE(r.replies.kept.forget("loram.kept.area"));
         r.replies.kept.put({"loram.kept.cost", 8, plan::Value::number(43), {}});
         r.replies.kept.put({"loram.kept.blob", 1, plan::Value::boolean(true), {}});
       }},
      {"cells",
       [](Runner& r) {
         r.resources.clear[0] = true;
         r.resources.mutations[1].then_armed = true;
       }},
      {"tracked positions",
       [](Runner& r) {
         r.settlement.tracked.set_first(1, 9);
         r.settlement.tracked.resize_tracked(1);
       }},
  };
  return table;
}

TEST(RunnerRecord, KeptEntriesStaySortedByKeyOneEntryPerKey) {
  KeptEntries kept;
  kept.put({"loram.kept.b", 1, plan::Value::number(1), {}});
  kept.put({"loram.kept.a", 2, plan::Value::number(2), {}});
  kept.put({"loram.kept.c", 3, plan::Value::number(3), {}});
  kept.put({"loram.kept.b", 4, plan::Value::number(4), {}});
  ASSERT_EQ(kept.entries().size(), 3u);
  EXPECT_EQ(kept.entries()[0].key, "loram.kept.a");
  EXPECT_EQ(kept.entries()[2].key, "loram.kept.c");
  ASSERT_NE(kept.find("loram.kept.b"), nullptr);
  EXPECT_EQ(kept.find("loram.kept.b")->content_hash, 4u);
  EXPECT_EQ(kept.find("loram.kept."), nullptr);
  EXPECT_FALSE(kept.forget("loram.kept.d"));
  EXPECT_TRUE(kept.forget("loram.kept.a"));
  EXPECT_EQ(kept.find("loram.kept.a"), nullptr);
  EXPECT_EQ(kept.entries().size(), 2u);
}

TEST(RunnerRecord, CheckpointThenRollbackGivesTheSameDumpForEveryTable) {
  for (const auto& table : checkpointed_tables()) {
    SCOPED_TRACE(std::string(table.name));
    auto it = changes().find(table.name);
    ASSERT_NE(it, changes().end()) << "no change for this table in the walk";
    auto r = runner_with_state();
    std::string before = dump_runner(*r);
    ASSERT_NE(before.find("driver rules:\n  \"https://a.example/\\t2\\t2"), std::string::npos) << before;
    auto checkpoint = open_runner_checkpoint(*r);
    it->second(*r);
    std::string changed = dump_runner(*r);
    EXPECT_NE(changed, before) << "the change does not show in the dump";
    roll_back_runner_checkpoint(*r, checkpoint);
    EXPECT_EQ(dump_runner(*r), before);
  }
}

TEST(RunnerRecord, EveryTableChangedAtOnceRollsBackAndKeepHoldsTheChanges) {
  auto r = runner_with_state();
  std::string before = dump_runner(*r);
  auto checkpoint = open_runner_checkpoint(*r);
  for (const auto& [_, change] : changes()) change(*r);
  roll_back_runner_checkpoint(*r, checkpoint);
  EXPECT_EQ(dump_runner(*r), before);

  auto again = open_runner_checkpoint(*r);
  for (const auto& [_, change] : changes()) change(*r);
  keep_runner_checkpoint(*r, again);
  auto plain = runner_with_state();
  for (const auto& [_, change] : changes()) change(*plain);
  EXPECT_EQ(dump_runner(*r), dump_runner(*plain));
  EXPECT_EQ(r->resources.rows.snapshot_count(), 0u);
  EXPECT_EQ(r->requests.in_flight.journal_length(), 0u);
}

TEST(RunnerRecord, NestedCheckpointsRollBackToTheirOwnMarks) {
  auto r = runner_with_state();
  std::string before = dump_runner(*r);
  auto outer = open_runner_checkpoint(*r);
  changes().at("in flight")(*r);
  std::string middle = dump_runner(*r);
  auto inner = open_runner_checkpoint(*r);
  changes().at("resources")(*r);
  changes().at("tracked positions")(*r);
  roll_back_runner_checkpoint(*r, inner);
  EXPECT_EQ(dump_runner(*r), middle);
  roll_back_runner_checkpoint(*r, outer);
  EXPECT_EQ(dump_runner(*r), before);
}

TEST(RunnerRecord, CreationClockAndGeneration) {
  struct Case {
    std::optional<CarriedSession> carried;
    std::optional<double> override_clock;
    bool ok;
    double clock;
    std::uint64_t generation;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, true, 0, 1},
      {std::nullopt, 9007199254740991.0, true, 9007199254740991.0, 1},
      {std::nullopt, 9007199254740992.0, false, 0, 0},
      {std::nullopt, -0.0, true, 0, 1},
      {std::nullopt, -1, false, 0, 0},
      {CarriedSession{4, 2, 120, false}, 7, true, 120, 5},
      {CarriedSession{4, 2, 120, true}, 7, true, 7, 5},
      {CarriedSession{4, 2, NAN, false}, std::nullopt, false, 0, 0},
  };
  for (const auto& c : cases) {
    RunnerSetup setup;
    setup.carried = c.carried;
    setup.clock_override = c.override_clock;
    auto made = make_runner(std::move(setup));
    ASSERT_EQ(made.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ((*made)->turn.clock, c.clock);
    EXPECT_EQ((*made)->turn.session_generation, c.generation);
  }
  RunnerSetup nan;
  nan.clock_override = NAN;
  EXPECT_EQ(make_runner(std::move(nan)).error().kind, CreationError::Kind::NonFiniteClock);
  RunnerSetup far;
  far.clock_override = 9007199254740992.0;
  EXPECT_EQ(make_runner(std::move(far)).error().kind, CreationError::Kind::ClockOutOfRange);
}

std::optional<std::string> agent_environment(const char* name) {
  std::string_view n = name;
  if (n == "LORAM_AGENT") return "live";
  if (n == "LORAM_AGENT_FAIL_FETCH") return "https://a.example/\nbad\t0\n";
  if (n == "LORAM_AGENT_PLATFORM") return "web";
  return std::nullopt;
}

TEST(RunnerRecord, DriverFaultsFromTheEnvironmentOnlyForAnAutomationStart) {
  RunnerSetup normal;
  normal.environment = agent_environment;
  auto made = make_runner(std::move(normal));
  ASSERT_TRUE(made);
  EXPECT_TRUE(fault_table_is_empty((*made)->requests.faults));
  EXPECT_EQ((*made)->turn.effective_platform, Platform::Macos);
  RunnerSetup driven;
  driven.environment = agent_environment;
  driven.automation.automation = true;
  auto refused = make_runner(std::move(driven));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, CreationError::Kind::FaultText);
  EXPECT_EQ(refused.error().message, "fail fetch: `times` is a positive integer");
}

TEST(RunnerRecord, CreationChecksInOrder) {
  struct Case {
    ViewportNumbers viewport;
    std::optional<std::uint64_t> schema;
    std::string plan_app, host_app;
    std::optional<CreationError::Kind> error;
  };
  const Case cases[] = {
      {{1, 1, 0, {}}, kKernelSchemaDigest, "a", "a", std::nullopt},
      {{0, 1, 0, {}}, std::nullopt, "", "", CreationError::Kind::InvalidViewport},
      {{1, 0, 0, {}}, std::nullopt, "", "", CreationError::Kind::InvalidViewport},
      {{1, 1, -1, {}}, std::nullopt, "", "", CreationError::Kind::InvalidViewport},
      {{1, 1, 0, 0.0}, std::nullopt, "", "", CreationError::Kind::InvalidViewport},
      {{1, NAN, 0, {}}, std::nullopt, "", "", CreationError::Kind::InvalidViewport},
      {{1, 1, 0, 2.0}, 7, "", "", CreationError::Kind::KernelSchemaMismatch},
      {{1, 1, 0, {}}, std::nullopt, "com.a", "com.b", CreationError::Kind::AppMismatch},
      {{1, 1, 0, {}}, std::nullopt, "", "com.b", std::nullopt},
      {{1, 1, 0, {}}, std::nullopt, "com.a", "", std::nullopt},
  };
  for (const auto& c : cases) {
    RunnerSetup setup;
    setup.viewport = c.viewport;
    setup.plan_kernel_schema = c.schema;
    setup.plan_app = c.plan_app;
    setup.host_app = c.host_app;
    auto made = make_runner(std::move(setup));
    if (!c.error) {
      EXPECT_TRUE(made.has_value());
      continue;
    }
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().kind, *c.error);
  }
  RunnerSetup mismatch;
  mismatch.plan_kernel_schema = 7;
  auto e = make_runner(std::move(mismatch)).error();
  EXPECT_EQ(e.plan_schema, 7u);
  EXPECT_EQ(e.kernel_schema, kKernelSchemaDigest);
}

struct RecordingLink : SessionHostLink {
  std::vector<std::string> calls;
  void let_go(Runner&, const HeldResult& result, std::string_view reason) override {
    calls.push_back("let go " + result.label + ": " + std::string(reason));
  }
  void session_end(Runner& r) override {
    calls.push_back("end, " + std::to_string(r.requests.in_flight.live_count()) + " live");
  }
};

TEST(RunnerRecord, TeardownLetsGoOrphansAndEndsTheSession) {
  auto r = runner_with_state();  // tickets 1 to 3 in flight
  auto link = std::make_shared<RecordingLink>();
  r->commit.host_link = link;
  r->replies.held_results = {{2, "kept"}, {7, "orphan"}, {9, "other"}};
  drop_runner(std::move(r));
  EXPECT_EQ(link->calls, (std::vector<std::string>{"let go orphan: its kept result was let go",
                                                   "let go other: its kept result was let go", "end, 0 live"}));
}

TEST(RunnerRecord, TeardownAbandonsLiveRequestsOnce) {
  auto r = runner_with_state();
  r->requests.in_flight.abandon_in_flight();
  ASSERT_EQ(r->requests.in_flight.abandon_events().size(), 1u);
  EXPECT_EQ(r->requests.in_flight.abandon_events()[0], (std::vector<Ticket>{1, 2, 3}));
  r->requests.in_flight.abandon_in_flight();
  EXPECT_EQ(r->requests.in_flight.abandon_events().size(), 1u);
  auto link = std::make_shared<RecordingLink>();
  r->commit.host_link = link;
  drop_runner(std::move(r));
  EXPECT_EQ(link->calls, (std::vector<std::string>{"end, 0 live"}));
}

TEST(RunnerRecord, TeardownWhileUnwindingMakesNoHostCall) {
  auto link = std::make_shared<RecordingLink>();
  try {
    struct DropOnUnwind {
      std::unique_ptr<Runner> r;
      ~DropOnUnwind() { drop_runner(std::move(r)); }
    } guard{runner_with_state()};
    guard.r->commit.host_link = link;
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(link->calls.empty());
}

TEST(RunnerRecord, GrantsParseLine) {
  EXPECT_EQ(grants_parse_line({"line 1: x", "line 2: y"}),
            "the app's grants did not parse: line 1: x; line 2: y; nothing is granted");
}

TEST(RunnerRecord, FramesAndSharesPartsStartEmptyAndShowInTheDump) {
  auto r = std::move(*make_runner({}));
  EXPECT_TRUE(r->frames.frame_collectors.empty());
  EXPECT_EQ(r->frames.delivery, DeliveryRecord{});
  EXPECT_FALSE(r->frames.declares_personal_data);
  ASSERT_NE(r->shares.host_link, nullptr);
  EXPECT_FALSE(r->shares.host_link->has_extension_answers());
  const std::string fresh = dump_runner(*r);
  EXPECT_NE(fresh.find("frames: delivery seq 0 embedded 0 stream \"embedded\" version \"\" personal data 0\n"),
            std::string::npos)
      << fresh;
  EXPECT_NE(fresh.find("shares: extension answers 0\n"), std::string::npos) << fresh;

  // What the host feeds these parts shows in the dump and outlives a rolled
  // back checkpoint: a refused commit does not undo a host call.
  const RunnerCheckpoint c = open_runner_checkpoint(*r);
  observe_frame(r->frames.frame_collectors[7], 1'000'000, 1'000'000, 2'000'000, 16'666'667, 17'000'000, 0, 0);
  r->shares.host_link->set_extension_answers(ExtensionAnswers{});
  roll_back_runner_checkpoint(*r, c);
  const std::string after = dump_runner(*r);
  EXPECT_NE(after.find("  collector 7: callbacks "), std::string::npos) << after;
  EXPECT_NE(after.find("shares: extension answers 1\n"), std::string::npos) << after;
}

TEST(RunnerRecord, LinesReachTheRecentBufferOnlyWhileMeasuring) {
  auto r = std::move(*make_runner({}));
  r->turn.clock = 1500;
  log_line(*r, "before");
  r->inspection.measured_nodes = 3;
  log_owned_line(*r, "during");
  EXPECT_EQ(r->logs.timed.size(), 2u);
  EXPECT_EQ(r->logs.timed.line(1), "t=1500 during");
  ASSERT_EQ(r->logs.recent.lines().size(), 1u);
  EXPECT_EQ(r->logs.recent.lines().front(), "during");
}

}  // namespace
}  // namespace runner
