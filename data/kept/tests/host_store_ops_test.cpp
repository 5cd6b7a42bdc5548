#include "data/kept/host_store_ops.h"

#include <gtest/gtest.h>

#include "vorn/kv.h"

namespace data::kept {
namespace {

struct HostStoreOps : ::testing::Test {
  std::shared_ptr<vorn::MemoryKvStore> kv = std::make_shared<vorn::MemoryKvStore>();
  std::shared_ptr<vorn::MemorySecretStore> secrets = std::make_shared<vorn::MemorySecretStore>();
  KeptHostStore store;
  void SetUp() override {
    store.kv = kv;
    store.grants = std::make_shared<const grants::GrantTable>(
        *grants::parse_grants("storage.kv loram.kept\nstorage.kv loram.state\nsecret.keep token\nsecret.keep a.b"));
    store.secret_store = secrets;
    store.assemble = [](StoreEntries) {
      return StoreEntries{{"loram.kept.notes", "stored"}, {"loram.kept.other", "stored"}, {"loram.state.x", "1"}};
    };
  }
};

TEST_F(HostStoreOps, DeclaredKeptAnswersInMemoryWin) {
  store.kept->declare_kept("notes");
  auto list = reassemble_preloads(store, {{"loram.kept.notes", "memory"},
                                          {"loram.kept.other", "memory"},
                                          {"loram.kept", "short"},
                                          {"loram.state.y", "2"}});
  EXPECT_EQ(list, (StoreEntries{{"loram.kept.notes", "memory"}, {"loram.kept.other", "stored"}, {"loram.state.x", "1"}}));
}

TEST_F(HostStoreOps, KeptAnswersWithinTheBudget) {
  ASSERT_TRUE(kv->write("loram.kept", "a", std::string(300 * 1024, 'a')));
  ASSERT_TRUE(kv->write("loram.kept", "b", std::string(250 * 1024, 'b')));
  auto answers = read_kept_answers(store, {}, {"loram.kept.a", "loram.kept.b"});
  EXPECT_TRUE(answers.all_read);
  ASSERT_EQ(answers.entries.size(), 1u);
  EXPECT_EQ(answers.entries[0].first, "loram.kept.a");
  EXPECT_EQ(answers.not_fitting, (std::vector<std::string>{"loram.kept.b"}));

  ASSERT_TRUE(kv->write("loram.kept", "c", std::string(524298, 'c')));
  EXPECT_EQ(read_kept_answers(store, {}, {"loram.kept.c"}).entries.size(), 1u);
  ASSERT_TRUE(kv->write("loram.kept", "c", std::string(524299, 'c')));
  EXPECT_EQ(read_kept_answers(store, {}, {"loram.kept.c"}).not_fitting, (std::vector<std::string>{"loram.kept.c"}));
}

TEST_F(HostStoreOps, AbsentValuesRemoveAndFailedReadsAreFlagged) {
  auto answers = read_kept_answers(store, {{"loram.kept.gone", "old"}, {"loram.state.s", "1"}},
                                   {"loram.kept.gone", "loram.kept." + std::string(129, 'k')});
  EXPECT_EQ(answers.entries, (StoreEntries{{"loram.state.s", "1"}}));
  EXPECT_FALSE(answers.all_read);
}

TEST_F(HostStoreOps, SecretsAreSeededOnce) {
  store.seed_secrets = true;
  seed_kept_secrets(store, {{"token", "t1"}, {"...", "x"}, {std::string(65, 'a'), "x"}, {"a.b", "bad\xff"}});
  EXPECT_EQ(**secrets->read("token"), "t1");
  EXPECT_EQ(**secrets->read("a.b"), "bad\xEF\xBF\xBD");
  seed_kept_secrets(store, {{"token", "t2"}});
  EXPECT_EQ(**secrets->read("token"), "t1");
  KeptHostStore off = store;
  off.seed_secrets = false;
  off.seeded = std::make_shared<std::atomic<bool>>(false);
  seed_kept_secrets(off, {{"token", "t3"}});
  EXPECT_EQ(**secrets->read("token"), "t1");
}

TEST_F(HostStoreOps, SecretSourceOnlyWithALeaseStore) {
  EXPECT_EQ(secret_reader_handle(store), nullptr);
  store.leases = secrets::LeaseStore::in_memory();
  auto source = secret_reader_handle(store);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->leases, store.leases);
}

TEST_F(HostStoreOps, FailuresAreTakenOnceAndOutliveTheirStore) {
  store.kept->written("a", 1, std::string("disk full"));
  store.kept->written("b", 2, std::nullopt);
  EXPECT_EQ(take_write_failures(store), (std::vector<std::string>{"store loram.kept.a failed: disk full"}));
  EXPECT_TRUE(take_write_failures(store).empty());
  {
    auto gone = std::make_shared<KeptShared>();
    gone->written("c", 1, std::string("denied"));
  }
  store.kept->written("d", 1, std::string("x"));
  EXPECT_EQ(take_write_failures(store),
            (std::vector<std::string>{"store loram.kept.d failed: x", "store loram.kept.c failed: denied"}));
}

}  // namespace
}  // namespace data::kept
