#include "runner/turn/prepared.h"

#include <gtest/gtest.h>

#include "runner/json_text/value_json.h"

namespace runner {
namespace {

struct Host : AdoptionHost {
  bool pending = false;
  std::optional<std::string> present;
  std::vector<std::string> handed;
  bool has_pending_work(Runtime&) override { return pending; }
  std::optional<std::string> present_snapshot() override { return present; }
  std::vector<std::string> closing_ops(Runtime& r) override {
    return {R"({"op":"close","generation":)" + std::to_string(r.runner->turn.session_generation) + "}"};
  }
  void hand_over(Runtime* replaced, Runtime&) override { handed.push_back(replaced ? "carried" : "fresh"); }
};

struct Modules : ModuleHost {
  bool vouch = false;
  std::expected<bool, std::string> preloaded = true;
  int loads = 0;
  std::expected<BootInputs, std::string> load(const ModuleParts& parts) override {
    ++loads;
    if (parts.plan.empty()) return std::unexpected(std::string("empty plan"));
    BootInputs in;
    in.first_frame = [](Runtime&) { return std::string(R"({"ops":[{"op":"module"}]})"); };
    return in;
  }
  std::expected<bool, std::string> preload(const ModuleParts&) override { return preloaded; }
  bool vouches_for(const ModuleParts&) override { return vouch; }
};

struct Prepared : ::testing::Test {
  std::atomic<std::uint64_t> counter{1};
  HostSlot slot;
  Prepared() { slot.adapter_linked = true; }
  Host host;
  BootInputs inputs(std::string frame = R"({"ops":[{"op":"frame"}]})") {
    BootInputs in;
    in.counter = &counter;
    in.first_frame = [frame](Runtime&) { return frame; };
    return in;
  }
  void boot() { ASSERT_TRUE(boot_into(slot, inputs())); }
};

TEST_F(Prepared, AdoptingAnEmptySlotRepliesNoPreparedPlan) {
  EXPECT_EQ(adopt_prepared(slot, host), R"({"error":"no prepared plan"})");
  BootInputs bad = inputs();
  bad.width = 0;  // the viewport facts are refused
  EXPECT_FALSE(build_prepared(slot, std::move(bad), 0, std::nullopt));
  EXPECT_FALSE(slot.prepared);
  EXPECT_EQ(adopt_prepared(slot, host), R"({"error":"no prepared plan"})");
  EXPECT_EQ(prepared_status(slot, host), R"({"error":"no prepared plan"})");
}

TEST_F(Prepared, AdoptionRepliesOnceWithTheClosingOperationsFirst) {
  boot();
  ASSERT_TRUE(build_prepared(slot, inputs(), 0, std::nullopt));
  EXPECT_EQ(prepared_status(slot, host), R"({"ops":[]})");
  EXPECT_EQ(adopt_prepared(slot, host), R"({"ops":[{"op":"close","generation":1},{"op":"frame"}]})");
  EXPECT_FALSE(slot.prepared);
  EXPECT_EQ(slot.current->runner->turn.session_generation, 2u);
  EXPECT_EQ(slot.number, 2u);
  EXPECT_EQ(host.handed, std::vector<std::string>{"carried"});
  EXPECT_EQ(join_reply_ops(R"({"ops":[]})", {"A", "B"}), R"({"ops":[A,B]})");
  EXPECT_EQ(join_reply_ops("binary", {"A"}), "binary");
}

TEST_F(Prepared, PreparingAgainReplacesThePreparedRuntime) {
  ASSERT_TRUE(build_prepared(slot, inputs(), 1, std::nullopt));
  ASSERT_TRUE(build_prepared(slot, inputs(R"({"ops":[{"op":"second"}]})"), 1, std::nullopt));
  EXPECT_EQ(slot.prepared->runtime->number, 2u);  // the first number stays used up
  EXPECT_EQ(adopt_prepared(slot, host), R"({"ops":[{"op":"second"}]})");
}

TEST_F(Prepared, AChangedEnvironmentAsksToPrepareAgain) {
  slot.snapshot_of = [](Runtime&) { return std::string("400x300"); };
  boot();
  ASSERT_TRUE(build_prepared(slot, inputs(), 1, std::nullopt));
  host.present = "500x300";
  EXPECT_EQ(adopt_prepared(slot, host), kPendingReply);
  EXPECT_FALSE(slot.prepared);
  ASSERT_TRUE(build_prepared(slot, inputs(), 1, std::nullopt));
  host.present = "400x300";
  EXPECT_EQ(adopt_prepared(slot, host), R"({"ops":[{"op":"close","generation":1},{"op":"frame"}]})");
}

TEST_F(Prepared, ModuleGenerationLengthsAndReceipt) {
  std::vector<std::uint8_t> input(10, 'x');
  EXPECT_TRUE(split_module_generation(input, 4, 3, 3));
  EXPECT_EQ(split_module_generation(input, 4, 3, 2).error(), kInvalidModuleLengths);  // one byte short
  std::vector<std::uint8_t> big(kModuleReceiptLimit + 1, 'r');
  EXPECT_EQ(split_module_generation(big, 0, kModuleReceiptLimit + 1, 0).error(), kInvalidModuleLengths);
  EXPECT_EQ(split_module_generation(input, UINT64_MAX, 3, 3).error(), kInvalidModuleLengths);
  input[5] = 0xff;
  EXPECT_EQ(split_module_generation(input, 4, 3, 3).error(), kReceiptNotUtf8);
}

TEST_F(Prepared, ACandidateIsNotTakenOnItsOwnReceiptInANormalStart) {
  boot();
  Modules modules;
  std::vector<std::uint8_t> input{'p', 'l', '{', '}', 'm'};
  ModuleRequest req{0, 2, 2, 1, false};
  EXPECT_EQ(prepare_module(slot, host, modules, input, req, AutomationStart{false}), json_error_reply(kCandidateNotVouched));
  EXPECT_EQ(modules.loads, 0);
  EXPECT_FALSE(slot.prepared);

  modules.vouch = true;  // vouched for by the host
  EXPECT_EQ(prepare_module(slot, host, modules, input, req, AutomationStart{false}), R"({"ops":[{"op":"module"}]})");
  ASSERT_TRUE(slot.prepared);
  EXPECT_TRUE(slot.prepared->module_generation);

  modules.vouch = false;  // an automation start takes the receipt
  EXPECT_EQ(prepare_module(slot, host, modules, input, req, AutomationStart{true}), R"({"ops":[{"op":"module"}]})");
}

TEST_F(Prepared, ModuleRefusalsEmptyTheSlot) {
  boot();
  Modules modules;
  modules.vouch = true;
  std::vector<std::uint8_t> input{'p', 'l', '{', '}', 'm'};
  auto prepare = [&](ModuleRequest req) { return prepare_module(slot, host, modules, input, req, {}); };
  EXPECT_EQ(prepare({7, 2, 2, 1, false}), R"({"error":"unknown composition generation"})");
  EXPECT_EQ(prepare({0, 0, 4, 1, false}), R"({"error":"module generation: empty plan"})");
  modules.preloaded = false;
  EXPECT_EQ(prepare({0, 2, 2, 1, false}), kPendingReply);
  modules.preloaded = std::unexpected(std::string("no network"));
  EXPECT_EQ(prepare({0, 2, 2, 1, false}), R"({"error":"candidate preload: no network"})");
  modules.preloaded = true;

  // A module generation waits for pending work unless forced.
  ASSERT_EQ(prepare({0, 2, 2, 1, false}), R"({"ops":[{"op":"module"}]})");
  host.pending = true;
  std::string wait = adopt_prepared(slot, host);
  EXPECT_TRUE(wait.starts_with(R"({"requests":true,"error":)")) << wait;
  EXPECT_FALSE(slot.prepared);
  EXPECT_TRUE(prepare({0, 2, 2, 1, false}).starts_with(R"({"requests":true)"));
  ASSERT_EQ(prepare({0, 2, 2, 1, true}), R"({"ops":[{"op":"module"}]})");
  EXPECT_EQ(adopt_prepared(slot, host), R"({"ops":[{"op":"close","generation":1},{"op":"module"}]})");
}

TEST_F(Prepared, ACompatibilityArtifactEmptiesTheSlot) {
  ASSERT_TRUE(build_prepared(slot, inputs(), 1, std::nullopt));
  BootInputs art = inputs();
  art.manifest = R"({"embedded":{"analysis":true}})";
  EXPECT_EQ(boot_into(slot, std::move(art)).error(), kCompatibilityArtifactText);
  EXPECT_FALSE(slot.prepared);
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

TEST_F(Prepared, DriverCountsCarryIntoTheSharedRulesSaturating) {
  boot();
  ASSERT_TRUE(build_prepared(slot, inputs(), 1, std::nullopt));
  auto rule = [](std::uint64_t id, std::uint32_t hits) {
    FaultRule r;
    r.rule_id = id;
    r.hits = hits;
    return r;
  };
  slot.current->runner->requests.faults.rules->rules = {rule(1, 5), rule(2, UINT32_MAX - 1)};
  slot.prepared->runtime->runner->requests.faults.rules->rules = {rule(1, 2), rule(2, 7), rule(3, 1)};
  auto shared = slot.current->runner->requests.faults.rules;
  adopt_prepared(slot, host);
  EXPECT_EQ(slot.current->runner->requests.faults.rules, shared);  // the new runner uses the shared rules
  ASSERT_EQ(shared->rules.size(), 2u);
  EXPECT_EQ(shared->rules[0].hits, 7u);
  EXPECT_EQ(shared->rules[1].hits, UINT32_MAX);
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

struct Store : LaunchStoreObject {
  void discard_preparation() override {}
  std::optional<std::string> hand_over_bytes() override { return "store bytes"; }
  std::string launch_state(bool, std::uint64_t) override { return {}; }
  std::optional<LaunchData> recorded_launch(const std::string&, const std::string&) override { return std::nullopt; }
  std::shared_ptr<Waker> waker() override { return nullptr; }
  LaunchServices services() override { return {}; }
};

struct Listener : PendingListener {
  bool takes = false;
  std::vector<std::string> heard;
  bool take_over(const std::vector<std::string>& items) override {
    heard.push_back("offered " + std::to_string(items.size()));
    return takes;
  }
  void dropped(const std::string& item) override { heard.push_back("dropped " + item); }
};

struct TakingHost : Host {
  std::vector<std::string> taken;
  void take_store_bytes(Runtime&, const std::string& bytes) override { taken.push_back(bytes); }
};

struct Adoption : Prepared {
  TakingHost taking;
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
  void boot_with_pending() {
    boot();
    slot.current->pending_records = {"a", "b"};
    slot.current->pending_listener = listener;
    slot.launch_store = std::make_shared<Store>();
    slot.pending_inputs = {"input"};
  }
  ~Adoption() override {
    drop_runtime(std::move(slot.current));
    reply_thread_state() = {};
  }
};

TEST_F(Adoption, StoreBytesPendingInputsAndTheListenerAreHandledBeforeTheSwap) {
  boot_with_pending();
  ASSERT_TRUE(build_prepared(slot, inputs(), 0, std::string("snapshot")));
  ASSERT_EQ(slot.prepared->snapshot, "snapshot");
  taking.present = "snapshot";
  adopt_prepared(slot, taking);
  EXPECT_EQ(taking.taken, std::vector<std::string>{"store bytes"});
  EXPECT_EQ(slot.current->launch.store_bytes, "store bytes");
  EXPECT_TRUE(slot.pending_inputs.empty());
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"offered 2", "dropped a", "dropped b"}));
  EXPECT_FALSE(reply_thread_state().binary);
}

TEST_F(Adoption, AListenerThatTakesTheListsOverHearsOfNoDrop) {
  boot_with_pending();
  listener->takes = true;
  ASSERT_TRUE(build_prepared(slot, inputs(), 0, std::string("snapshot")));
  taking.present = "snapshot";
  adopt_prepared(slot, taking);
  EXPECT_EQ(listener->heard, std::vector<std::string>{"offered 2"});
}

TEST_F(Adoption, WithoutASnapshotTheListenerIsNotAsked) {
  boot_with_pending();
  slot.current->pending_listener = listener;
  ASSERT_TRUE(build_prepared(slot, inputs(), 0, std::nullopt));
  ASSERT_FALSE(slot.prepared->snapshot);
  adopt_prepared(slot, taking);
  EXPECT_TRUE(listener->heard.empty());
}

TEST_F(Adoption, AnEmptyBinaryFirstReplyMakesTheCachedFrameCurrentAgain) {
  reply_thread_state().cached_frame = "full frame";
  ASSERT_TRUE(build_prepared(slot, inputs(std::string(kEmptyBinaryBatch)), 0, std::nullopt));
  EXPECT_EQ(slot.prepared->cached_frame, "full frame");
  reply_thread_state() = {};  // another runtime's replies came in between
  adopt_prepared(slot, taking);
  EXPECT_TRUE(reply_thread_state().binary);
  EXPECT_EQ(reply_thread_state().cached_frame, "full frame");
}

}  // namespace
}  // namespace runner
