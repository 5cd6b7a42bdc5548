#include "runner/turn/failed_requests.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "runner/turn/testing/stub_work.h"

namespace runner {
namespace {

// Records the passes by their epoch lines; each render is a new epoch.
struct Passes : testing_support::EpochPasses {
  TurnResult flush_render(Runtime& rt) override {
    ++rt.runner->turn.epoch;
    return std::optional<TurnOutput>{TurnOutput{rt.runner->turn.epoch, fmt::format("e{}", rt.runner->turn.epoch)}};
  }
};

struct Host : FailedRequestHost {
  std::map<Ticket, FailedRecord> records;
  bool driver = false;
  std::vector<std::string> calls;
  std::optional<FailedRecord> take_in_flight(Ticket h) override {
    auto it = records.find(h);
    if (it == records.end()) return std::nullopt;
    FailedRecord r = it->second;
    records.erase(it);
    return r;
  }
  bool is_member_row(std::uint32_t r) override { return r >= 10; }
  void checkpoint_resource(std::uint32_t) override {}
  void forget_request(const RequestKey&) override {}
  bool driver_holds(const FailedRecord&) override { return driver; }
  void keep_failure(const FailedRecord&, const FailureReport& f) override { calls.push_back("kept " + f.message); }
  void or_sticky(std::uint32_t, std::uint8_t) override {}
  void retire_answered_slot(const RequestKey&) override {}
  std::string label(const RequestKey& k) override { return k.is_resource() ? "feed" : "save"; }
  void update_mutation_waits(std::uint32_t, const FailedRecord*) override {}
  void queue_reask(Ticket h) override { calls.push_back(fmt::format("reask {}", h)); }
  void settle_placeholders(Ticket h, const FailureReport* fill) override {
    calls.push_back(fmt::format("placeholders {} {}", h, fill ? "filled" : "dropped"));
  }
  void set_outcome(std::uint32_t r, std::vector<std::string> args, const FailureReport& f) override {
    calls.push_back(fmt::format("outcome {} {} {}", r, fmt::join(args, "|"), f.message));
  }
  void inspection_changed(std::uint32_t) override {}
  void note_change() override {}
};

struct FailedRequests : ::testing::Test {
  std::unique_ptr<Runtime> rt = std::move(*create_runtime(RunnerSetup{}, nullptr));
  Passes work;
  AdmissionState admission;
  FailedRequestState state;
  Host host;
  FailureReport failure{"offline", std::nullopt, 0};
  void TearDown() override { drop_runtime(std::move(rt)); }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rt->runner->logs.timed.size(); ++i) out.push_back(rt->runner->logs.timed.line(i));
    return out;
  }
  TurnResult settle(Ticket h, RequestKey key, FailureReport f, bool may_reask = false) {
    return settle_failed_request(*rt, work, admission, state, host, h, key, f, may_reask);
  }
};

TEST_F(FailedRequests, AResourceWhoseInputsChangedIsAskedAgainAsAKeptRead) {
  host.records[7] = FailedRecord{.kind_code = 253, .input_changed = true, .arguments = {"a"}};
  auto r = settle(7, {0, 3, 0}, failure);
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->what, "e1,e2");  // the kept read's changes follow the failure pass's
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "t=0 resource feed failed and is no longer pending: it keeps its last value: offline",
                         "t=0 feed: asked again, a with value changed while request 7 was in flight"}));
  EXPECT_EQ(work.lines, (std::vector<std::string>{"a failed request (0 asked again)", "a kept read (1 asked again)"}));
  EXPECT_EQ(host.calls, std::vector<std::string>{"outcome 3 a offline"});
}

TEST_F(FailedRequests, AStoreChangeAsksTheResourceInsideTheFailurePass) {
  host.records[7] = FailedRecord{.store_changed = true, .arguments = {"a"}, .second_arguments = {{"b"}}};
  ASSERT_TRUE(settle(7, {0, 3, 0}, {"offline", "load", 0}));
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "t=0 request feed (load) failed and is no longer pending: it keeps its last value: offline",
                         "t=0 feed: asked again, a watched topic changed or module work wrote the store while "
                         "request 7 was in flight"}));
  EXPECT_EQ(work.lines, std::vector<std::string>{"a failed request (1 asked again)"});
  EXPECT_EQ(host.calls, std::vector<std::string>{"outcome 3 b offline"});  // the second argument list
}

TEST_F(FailedRequests, MutationFailuresAndStaleGenerations) {
  ASSERT_TRUE(settle(1, {2, 4, 5}, {"new", std::nullopt, 0}));
  ASSERT_TRUE(settle(2, {2, 4, 3}, {"old", std::nullopt, 0}));  // arrived late: not stored
  EXPECT_EQ(state.mutation_failures.at(4).message, "new");
  EXPECT_EQ(lines()[0], "t=0 mutation save failed and is no longer pending: it is not retried: new");
  EXPECT_EQ(lines()[1], "t=0 mutation save failed and is no longer pending: it is not retried: old");
  EXPECT_TRUE(host.calls.empty());  // resources are left alone
}

TEST_F(FailedRequests, TheDriverKeepsAHeldFetchsFailure) {
  host.driver = true;
  host.records[7] = FailedRecord{.kind_code = 253};
  state.provenance[7] = Provenance{"wake", 3};
  Provenance before{"tool", 9};
  state.current = before;
  int sweeps = 0;
  ASSERT_TRUE(settle_failed_request_under_provenance(*rt, work, admission, state, host, 7, {0, 3, 0}, failure,
                                                     [&] { ++sweeps; }));
  EXPECT_EQ(work.lines, std::vector<std::string>{"a kept failure (0 asked again)"});
  EXPECT_EQ(host.calls, std::vector<std::string>{"kept offline"});
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(state.current, before);
  EXPECT_EQ(sweeps, 1);
}

TEST_F(FailedRequests, PlaceholdersAreReaskedFilledOrDropped) {
  host.records[1] = FailedRecord{.placeholder_backed = true};
  host.records[2] = FailedRecord{.placeholder_backed = true, .fills_placeholders = true};
  host.records[3] = FailedRecord{.placeholder_backed = true};
  settle(1, {0, 3, 0}, failure, true);
  settle(2, {0, 3, 0}, failure, true);
  settle(3, {0, 3, 0}, failure, false);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"reask 1", "outcome 3  offline", "placeholders 2 filled",
                                                  "outcome 3  offline", "placeholders 3 dropped",
                                                  "outcome 3  offline"}));
  // An unknown handle still settles and logs.
  ASSERT_TRUE(settle(99, {0, 3, 0}, failure));
  EXPECT_EQ(lines().size(), 4u);
}

}  // namespace
}  // namespace runner
