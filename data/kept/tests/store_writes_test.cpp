#include "data/kept/store_writes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "vorn/kv.h"
#include "vorn/tests/temp_dir.h"

namespace data::kept {
namespace {

class MemoryPreferences final : public Preferences {
 public:
  bool set(const std::string& domain, const std::string& key, const std::optional<std::string>& value) override {
    if (value)
      values[domain + "/" + key] = *value;
    else
      values.erase(domain + "/" + key);
    return true;
  }
  bool synchronize(const std::string&) override { return sync_ok; }
  std::map<std::string, std::string> values;
  bool sync_ok = true;
};

std::shared_ptr<const grants::GrantTable> table(const char* text) {
  return std::make_shared<const grants::GrantTable>(*grants::parse_grants(text));
}

std::shared_ptr<LaunchPreloads> no_record() { return nullptr; }

std::shared_ptr<LaunchPreloads>& test_record() {
  static std::shared_ptr<LaunchPreloads> record = std::make_shared<LaunchPreloads>();
  return record;
}
std::shared_ptr<LaunchPreloads> the_test_record() { return test_record(); }

struct StoreWrites : ::testing::Test {
  std::shared_ptr<vorn::MemoryKvStore> kv = std::make_shared<vorn::MemoryKvStore>();
  std::shared_ptr<vorn::MemorySecretStore> secrets = std::make_shared<vorn::MemorySecretStore>();
  HostStore store;
  void SetUp() override {
    store.kv_store = kv;
    store.kv_grants = table("storage.kv loram.state\nstorage.kv loram.kept");
    store.secret_store = secrets;
    store.secret_grants = table("secret.keep token");
    store.kept_ledger = std::make_shared<StoreKeptLedger>();
    store.launch_record = no_record;
  }
  std::optional<std::string> state(const std::string& name) { return *kv->read("loram.state", name); }
};

TEST_F(StoreWrites, KeysAreRoutedByFamily) {
  EXPECT_EQ(write_store_key(store, {"loram.state.count", std::string("3")}), std::nullopt);
  EXPECT_EQ(state("count"), "3");
  // "loram.state." alone is a state key with an empty name, which the store refuses.
  auto empty = write_store_key(store, {"loram.state.", std::string("x")});
  ASSERT_TRUE(empty);
  EXPECT_NE(empty->find("kv key"), std::string::npos) << *empty;
  // "loram.state" (11 bytes) is a secret, and this one is not granted.
  auto secret = write_store_key(store, {"loram.state", std::string("x")});
  ASSERT_TRUE(secret);
  EXPECT_NE(secret->find("secret.keep"), std::string::npos) << *secret;
  EXPECT_EQ(write_store_key(store, {"token", std::string("abc")}), std::nullopt);
  EXPECT_EQ(*secrets->read("token"), "abc");
  EXPECT_EQ(write_store_key(store, {"token", std::nullopt}), std::nullopt);
  EXPECT_EQ(*secrets->read("token"), std::nullopt);
}

TEST_F(StoreWrites, StateValues) {
  EXPECT_EQ(write_store_key(store, {"loram.state.bad", std::string("a\xff" "b")}), std::nullopt);
  EXPECT_EQ(state("bad"), "a\xEF\xBF\xBD" "b");
  auto long_name = write_store_key(store, {"loram.state." + std::string(129, 'n'), std::string("x")});
  ASSERT_TRUE(long_name);
  EXPECT_NE(long_name->find("128"), std::string::npos) << *long_name;
  EXPECT_EQ(write_store_key(store, {"loram.state.bad", std::nullopt}), std::nullopt);
  EXPECT_EQ(state("bad"), std::nullopt);
}

TEST_F(StoreWrites, StateInThePreferences) {
  auto prefs = std::make_shared<MemoryPreferences>();
  store.preferences = prefs;
  store.preferences_domain = "com.example.notes";
  EXPECT_EQ(write_store_key(store, {"loram.state.count", std::string("3")}), std::nullopt);
  EXPECT_EQ(prefs->values["com.example.notes/loram.state.count"], "3");
  EXPECT_EQ(state("count"), std::nullopt);
  prefs->sync_ok = false;
  EXPECT_EQ(write_store_key(store, {"loram.state.count", std::nullopt}),
            "loram.state.count: the preferences of com.example.notes could not be saved");
  store.preferences_domain = std::string("bad\xff");
  EXPECT_EQ(write_store_key(store, {"loram.state.count", std::string("1")}), "loram.state.count: not a preference name");
}

TEST_F(StoreWrites, KeptWritesGoThroughTheLedger) {
  auto held = std::make_shared<vorn::MemoryKvStore>();
  EXPECT_EQ(write_store_key(store, {"loram.kept.a", std::string("1")}), std::nullopt);
  EXPECT_EQ(write_store_key(store, {"loram.kept.a", std::string("2")}), std::nullopt);
  auto pending = store.kept_ledger->pending("a");
  if (pending) {
    EXPECT_EQ(pending->value, "2");
  }
  wait_for_kept_writer();
  EXPECT_EQ(*kv->read("loram.kept", "a"), "2");
  EXPECT_FALSE(store.kept_ledger->pending("a"));
  EXPECT_TRUE(store.kept_ledger->failed_names().empty());
  // A failing write keeps its value pending and its name failed until a retry succeeds.
  store.kv_grants = table("storage.kv loram.state");
  EXPECT_EQ(write_store_key(store, {"loram.kept.b", std::string("v")}), std::nullopt);
  wait_for_kept_writer();
  EXPECT_EQ(store.kept_ledger->failed_names(), (std::set<std::string>{"b"}));
  EXPECT_EQ(store.kept_ledger->pending("b")->value, "v");
  auto failures = store.kept_ledger->take_failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].starts_with("store loram.kept.b failed: ")) << failures[0];
  store.kept_ledger->retry_failed(kv, table("storage.kv loram.kept"));
  wait_for_kept_writer();
  EXPECT_TRUE(store.kept_ledger->failed_names().empty());
  EXPECT_EQ(*kv->read("loram.kept", "b"), "v");
  // Generations rise by one per write.
  EXPECT_EQ(write_store_key(store, {"loram.kept.", std::string("x")}), std::nullopt);  // an empty name is a kept key
  wait_for_kept_writer();
  EXPECT_EQ(store.kept_ledger->failed_names(), (std::set<std::string>{""}));
  EXPECT_EQ(store.kept_ledger->pending("")->generation, 4u);
}

TEST_F(StoreWrites, SkippedRequestsChangeNothing) {
  EXPECT_EQ(write_store_key(store, {"loram.state.count", std::string("3"), true}), std::nullopt);
  EXPECT_EQ(write_store_key(store, {"other", std::string("3"), true}), std::nullopt);
  EXPECT_EQ(state("count"), std::nullopt);
}

TEST_F(StoreWrites, SecretWritesAreCountedOnceTheRecordExists) {
  EXPECT_EQ(write_store_key(store, {"token", std::string("a")}), std::nullopt);
  store.launch_record = the_test_record;
  EXPECT_EQ(test_record()->secret_writes("token"), 0u);
  EXPECT_EQ(write_store_key(store, {"token", std::string("b")}), std::nullopt);
  EXPECT_TRUE(write_store_key(store, {"ungranted", std::string("c")}));  // counted even though it fails
  EXPECT_EQ(test_record()->secret_writes("token"), 1u);
  EXPECT_EQ(test_record()->secret_writes("ungranted"), 1u);
}

TEST_F(StoreWrites, SyncPath) {
  vorn::testing::TempDir root;
  std::filesystem::create_directories(root / "a");
  store.sync_path = root / "a/missing/file";
  EXPECT_EQ(write_store_key(store, {"token", std::string("a")}), std::nullopt);
  // A refused removal does not touch the sync path.
  store.sync_path = "/proc/self/nonexistent-parent/x";
  EXPECT_TRUE(write_store_key(store, {"ungranted", std::nullopt}));
  if (::geteuid() != 0) {
    std::filesystem::create_directories(root / "locked");
    std::ofstream(root / "locked/file") << "x";
    ::chmod((root / "locked/file").c_str(), 0);
    EXPECT_TRUE(sync_path_and_parents(root / "locked/file").has_value());
    EXPECT_EQ(sync_path_and_parents(root / "locked/file/below"), std::nullopt);
  }
}

}  // namespace
}  // namespace data::kept
