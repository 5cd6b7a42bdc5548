#include "data/kept/launch_store.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "vorn/kv.h"
#include "vorn/tests/temp_dir.h"

namespace data::kept {
namespace {

namespace fs = std::filesystem;

vorn::EnvReader env_of(std::map<std::string, std::string> values) {
  return [values](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

std::unique_ptr<LaunchStoreResult> result_named(std::string app) {
  auto r = std::make_unique<LaunchStoreResult>();
  r->app_identifier = std::move(app);
  return r;
}

TEST(LaunchSlot, PublishAndTakeFollowTheSlotStates) {
  LaunchState state;
  // Nobody started the store: the result is dropped and nothing is waited for.
  state.publish(result_named("early"));
  EXPECT_EQ(state.slot_state(), LaunchSlotState::None);
  EXPECT_EQ(state.take(), nullptr);
  EXPECT_EQ(state.slot_state(), LaunchSlotState::Taken);
  EXPECT_FALSE(state.begin_store());

  LaunchState ready;
  ASSERT_TRUE(ready.begin_store());
  EXPECT_FALSE(ready.begin_store());
  ready.publish(result_named("notes"));
  EXPECT_EQ(ready.slot_state(), LaunchSlotState::Ready);
  // A second publication finds the slot no longer waiting.
  ready.publish(result_named("late"));
  auto taken = ready.take();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->app_identifier, "notes");
  EXPECT_EQ(ready.take(), nullptr);

  LaunchState empty;
  ASSERT_TRUE(empty.begin_store());
  empty.publish(nullptr);
  EXPECT_EQ(empty.slot_state(), LaunchSlotState::Taken);
  EXPECT_EQ(empty.take(), nullptr);
}

TEST(LaunchSlot, TakeWaitsWhileTheStoreIsPrepared) {
  LaunchState state;
  ASSERT_TRUE(state.begin_store());
  std::unique_ptr<LaunchStoreResult> taken;
  std::thread boot([&] { taken = state.take(); });
  state.publish(result_named("notes"));
  boot.join();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->app_identifier, "notes");
}

TEST(LaunchSlot, CellReferencesArePrunedWhenTheirCellsAreGone) {
  LaunchState state;
  auto first = state.register_cell();
  { auto gone = state.register_cell(); }
  EXPECT_EQ(state.cell_references(), 2u);
  auto third = state.register_cell();
  EXPECT_EQ(state.cell_references(), 2u);  // the dropped one went first
  first.reset();
  third.reset();
  auto fourth = state.register_cell();
  EXPECT_EQ(state.cell_references(), 1u);
}

TEST(WidgetFingerprint, EqualityComparesRootsByComponents) {
  WidgetFingerprint none;
  WidgetFingerprint a = WidgetStoreFingerprint{"/groups//x/", "notes", std::nullopt};
  WidgetFingerprint b = WidgetStoreFingerprint{"/groups/x", "notes", std::nullopt};
  WidgetFingerprint c = WidgetStoreFingerprint{"/groups/x", "notes", std::string("")};
  EXPECT_TRUE(same_widget_store_fingerprint(none, none));
  EXPECT_FALSE(same_widget_store_fingerprint(none, b));
  EXPECT_TRUE(same_widget_store_fingerprint(a, b));
  EXPECT_FALSE(same_widget_store_fingerprint(b, c));  // no file is not an empty file
}

// An automation start with the agent's scratch store under a private home.
struct LaunchStoreRun : ::testing::Test {
  vorn::testing::TempDir home;
  std::vector<std::string> reports;
  std::map<std::string, std::string> vars;
  LaunchStoreEnv env;

  void SetUp() override {
    vars = {{"HOME", home.path()},
            {"XDG_DATA_HOME", home / "data"},
            {"XDG_CACHE_HOME", home / "cache"},
            {"LORAM_AGENT", ""},
            {"LORAM_AGENT_STORAGE", "run"}};
    refresh();
  }
  void refresh() {
    env.start = vorn::StartKind::Automation;
    env.env = env_of(vars);
    env.executable_name = "notes";
    env.report = [this](const std::string& line) { reports.push_back(line); };
  }
  std::string agent_root() { return home / "cache/loram/notes/agent/run"; }
  LaunchPreparation preparation() {
    return [this](PreparedLaunchStore& out, std::string_view grants, std::string_view app, bool at_launch) {
      prepare_launch_store(out, grants, app, at_launch, env);
    };
  }
};

TEST_F(LaunchStoreRun, PublishesTheStoreWithKeptAnswersStateAndTheTestWindow) {
  fs::create_directories(agent_root());
  vorn::FileStore kv(agent_root() + "/kv");
  ASSERT_TRUE(kv.write("loram.kept", "feed", "answer"));
  ASSERT_TRUE(kv.write("loram.state", "tab", "2"));
  vars["LORAM_AGENT_RESTORE_WINDOW"] = "w1";
  refresh();
  std::ofstream(agent_root() + "/window-w1.json") << R"({"main":"open"})";

  LaunchState state;
  ASSERT_TRUE(state.begin_store());
  run_launch_store(state, env, preparation());
  auto result = state.take();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->app_identifier, "notes");
  EXPECT_EQ(result->platform_app_identifier, "notes");
  EXPECT_NE(result->grant_text.find("device.microphone"), std::string::npos);
  EXPECT_NE(result->cell, nullptr);
  EXPECT_NE(result->started_ns, 0u);
  EXPECT_EQ(result->widget_generation, std::nullopt);
  const auto& prepared = result->prepared;
  ASSERT_NE(prepared.store, nullptr) << prepared.error;
  EXPECT_TRUE(prepared.loaded);
  EXPECT_EQ(prepared.entries, (std::vector<std::pair<std::string, std::string>>{
                                  {"loram.kept.feed", "answer"},
                                  {"loram.state.tab", "2"},
                                  {"loram.state.#window.main", "open"}}));
  EXPECT_TRUE(prepared.memory_secrets);
  EXPECT_EQ(prepared.lease_folder, agent_root() + "/secret-leases");
  EXPECT_EQ(prepared.agent_secrets_file, agent_root() + "/secrets");
  ASSERT_NE(prepared.secrets, nullptr);
  EXPECT_FALSE(prepared.secrets->leases->is_memory());
  EXPECT_TRUE(reports.empty());
  EXPECT_FALSE(fs::exists(agent_root() + "/window-w1.json"));
}

TEST_F(LaunchStoreRun, ARefusedStoredSnapshotPublishesNothing) {
  vars["LORAM_AGENT_STORAGE_FRESH"] = "1";
  vars["LORAM_AGENT_STORED"] = "not json";
  refresh();
  PreparedLaunchStore out;
  prepare_launch_store(out, "", "notes", true, env);
  EXPECT_EQ(out.store, nullptr);
  EXPECT_TRUE(out.error.starts_with("stored: ")) << out.error;
  EXPECT_FALSE(out.loaded);

  LaunchState state;
  ASSERT_TRUE(state.begin_store());
  run_launch_store(state, env, preparation());
  EXPECT_EQ(state.slot_state(), LaunchSlotState::Taken);
  EXPECT_EQ(state.take(), nullptr);
}

TEST_F(LaunchStoreRun, OutsideTheLaunchNothingIsLoadedOrRestored) {
  vars["LORAM_AGENT_RESTORE_WINDOW"] = "w1";
  refresh();
  fs::create_directories(agent_root());
  std::ofstream(agent_root() + "/window-w1.json") << R"({"main":"open"})";
  PreparedLaunchStore out;
  prepare_launch_store(out, "", "notes", false, env);
  EXPECT_NE(out.store, nullptr);
  EXPECT_FALSE(out.loaded);
  EXPECT_TRUE(out.entries.empty());
  EXPECT_TRUE(fs::exists(agent_root() + "/window-w1.json"));
}

TEST_F(LaunchStoreRun, TheSecretsStoreFollowsTheSwitches) {
  struct Case {
    std::map<std::string, std::string> switches;
    bool memory;
    std::string lease_folder;
  };
  std::string agent = agent_root() + "/secret-leases";
  std::string home_leases = home / ".local/share/loram/secret-leases";
  const Case cases[] = {
      {{{"LORAM_STORE", "memory"}}, true, ""},  // no agent root: leases in memory
      {{{"LORAM_STORE", "real"}}, false, home_leases},
      {{{"LORAM_AGENT", ""}, {"LORAM_AGENT_STORAGE", "run"}}, true, agent},
      {{{"LORAM_AGENT", ""}, {"LORAM_AGENT_STORAGE", "run"}, {"LORAM_STORE", "memory"}}, true, agent},
      {{{"LORAM_AGENT", ""}, {"LORAM_AGENT_STORAGE", "run"}, {"LORAM_STORE", "real"}}, false, home_leases},
  };
  for (const auto& c : cases) {
    vars = {{"HOME", home.path()}, {"XDG_DATA_HOME", home / "data"}, {"XDG_CACHE_HOME", home / "cache"}};
    vars.insert(c.switches.begin(), c.switches.end());
    refresh();
    // A real store must not reach the user's Secret Service in a test.
    env.defaults = vorn::IoServices{}.with_kv(std::make_shared<vorn::MemoryKvStore>())
                       .with_secrets(std::make_shared<vorn::MemorySecretStore>());
    PreparedLaunchStore out;
    prepare_launch_store(out, "", "notes", false, env);
    SCOPED_TRACE(c.lease_folder);
    EXPECT_EQ(out.memory_secrets, c.memory);
    EXPECT_EQ(out.lease_folder.value_or(""), c.lease_folder);
    ASSERT_NE(out.secrets, nullptr);
    EXPECT_EQ(out.secrets->leases->is_memory(), c.lease_folder.empty());
    EXPECT_EQ(out.agent_secrets_file.has_value(), c.memory && !c.lease_folder.empty());
  }
}

TEST_F(LaunchStoreRun, ANormalStartIgnoresTheSwitches) {
  env.start = vorn::StartKind::Normal;
  env.defaults = vorn::IoServices{}.with_kv(std::make_shared<vorn::MemoryKvStore>())
                     .with_secrets(std::make_shared<vorn::MemorySecretStore>());
  vars["LORAM_STORE"] = "memory";
  env.env = env_of(vars);
  PreparedLaunchStore out;
  prepare_launch_store(out, "", "notes", true, env);
  EXPECT_FALSE(out.memory_secrets);
  EXPECT_EQ(out.agent_secrets_file, std::nullopt);
  EXPECT_EQ(out.lease_folder, home / ".local/share/loram/secret-leases");
}

TEST_F(LaunchStoreRun, TheStoreThreadRunsOnceWithItsNameAndStack) {
  auto state = std::make_shared<LaunchState>();
  std::string name;
  std::size_t stack = 0;
  LaunchPreparation prepare = [&](PreparedLaunchStore& out, std::string_view, std::string_view, bool at_launch) {
    char buffer[16] = {};
    ::pthread_getname_np(::pthread_self(), buffer, sizeof buffer);
    name = buffer;
    pthread_attr_t attr;
    if (::pthread_getattr_np(::pthread_self(), &attr) == 0) {
      ::pthread_attr_getstacksize(&attr, &stack);
      ::pthread_attr_destroy(&attr);
    }
    out.loaded = at_launch;
  };
  ASSERT_TRUE(start_launch_store(state, env, prepare));
  EXPECT_FALSE(start_launch_store(state, env, prepare));
  auto result = state->take();  // waits for the thread's publication
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(name, "loram-store");
  EXPECT_GE(stack, 2097152u);
}

TEST_F(LaunchStoreRun, TheBootTakesOnlyAStoreStillValidForIt) {
  vorn::testing::TempDir group;
  vars = {{"HOME", home.path()},
          {"LORAM_STORE", "memory"},
          {"LORAM_APP_GROUP_APP", "notes"},
          {"LORAM_APP_GROUP_ROOT", group.path()}};
  refresh();
  vorn::AppIdentity identity(env.start, env.env, std::nullopt);
  auto prepare = [](PreparedLaunchStore& out, std::string_view, std::string_view, bool) { out.loaded = true; };
  auto prepared = [&] {
    auto state = std::make_unique<LaunchState>();
    state->begin_store();
    run_launch_store(*state, env, prepare);
    return state;
  };
  std::string grants = prepared()->take()->grant_text;

  EXPECT_NE(take_launch_store(*prepared(), grants, "notes", identity), nullptr);
  EXPECT_EQ(take_launch_store(*prepared(), grants + "\nclipboard.write", "notes", identity), nullptr);
  EXPECT_EQ(take_launch_store(*prepared(), grants, "other", identity), nullptr);
  // Another process bumped the widget store's generation meanwhile.
  auto state = prepared();
  std::ofstream(group / "widget-store-generation") << "1";
  EXPECT_EQ(take_launch_store(*state, grants, "notes", identity), nullptr);
  // Taken once: nothing more, and no wait.
  auto again = prepared();
  EXPECT_NE(take_launch_store(*again, grants, "notes", identity), nullptr);
  EXPECT_EQ(take_launch_store(*again, grants, "notes", identity), nullptr);
}

}  // namespace
}  // namespace data::kept
