#include "vorn/secrets.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <fstream>

#include "temp_dir.h"
#include "vorn/testing/secret_file_store.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

class SecretStores : public ::testing::TestWithParam<int> {
 protected:
  testing::TempDir dir;
  SharedSecretStore store;
  void SetUp() override {
    if (GetParam() == 0)
      store = std::make_shared<vorn::testing::SecretFileStore>(dir / "run/secrets");
    else
      store = std::make_shared<MemorySecretStore>();
  }
};

TEST_P(SecretStores, NamesRoundTripsAndForgetting) {
  for (const std::string& name : std::vector<std::string>{"api.token", "a-b_c", std::string(64, 'x')}) EXPECT_TRUE(store->keep(name, "v")) << name;
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "Token", "a/b", std::string(65, 'x')})
    EXPECT_EQ(store->read(name).error().text(),
              "invalid argument: `" + name + "` is not a secret name ([a-z0-9._-]{1,64})");
  EXPECT_EQ(*store->read("never"), std::nullopt);
  EXPECT_TRUE(store->forget("never"));
  ASSERT_TRUE(store->keep("t", "one"));
  ASSERT_TRUE(store->keep("t", "two"));
  EXPECT_EQ(*store->read("t"), "two");
  ASSERT_TRUE(store->keep("e", ""));
  EXPECT_EQ(*store->read("e"), "");
  ASSERT_TRUE(store->forget("t"));
  EXPECT_EQ(*store->read("t"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, SecretStores, ::testing::Values(0, 1));

TEST(SecretFileStore, OwnerOnlyAndNoLeftovers) {
  testing::TempDir dir;
  vorn::testing::SecretFileStore store(dir / "secrets");
  ASSERT_TRUE(store.keep("token", "s3cret"));
  EXPECT_EQ((fs::status(dir / "secrets").permissions() & fs::perms::all), fs::perms::owner_all);
  EXPECT_EQ((fs::status(dir / "secrets/token").permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "secrets")) ++entries;
  EXPECT_EQ(entries, 1u);

  std::ofstream(dir / "secrets/bad", std::ios::binary) << "\xff\xfe";
  EXPECT_EQ(store.read("bad").error().text(), "secrets: bad is not UTF-8");
  fs::create_directory(dir / "secrets/dir");
  fs::create_symlink(dir / "secrets/token", dir / "secrets/link");
  for (auto name : {"dir", "link"}) {
    std::string want = "secrets: " + std::string(name) + " is not a regular file, refusing";
    EXPECT_EQ(store.read(name).error().text(), want);
    EXPECT_EQ(store.keep(name, "x").error().text(), want);
    EXPECT_EQ(store.forget(name).error().text(), want);
  }
  fs::create_directory_symlink(dir / "secrets", dir / "linked");
  vorn::testing::SecretFileStore linked(dir / "linked");
  EXPECT_EQ(linked.read("token").error().text(),
            "secrets: the store root " + (dir / "linked") + " is a link or reparse point, refusing");
  std::ofstream(dir / "plain");
  vorn::testing::SecretFileStore file_root(dir / "plain");
  EXPECT_EQ(file_root.keep("token", "x").error().text(),
            "secrets: the store root " + (dir / "plain") + " is not a directory, refusing");
}

TEST(SecretFileStore, AFailedWriteLeavesNoTemporaryFile) {
  testing::TempDir dir;
  vorn::testing::SecretFileStore store(dir / "secrets");
  ASSERT_TRUE(store.keep("token", "old"));
  // A value past the file size limit of this process fails the write.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 4;
  ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = store.keep("token", "a value longer than four bytes");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, SIG_DFL);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("secrets: write " + (dir / "secrets/.token.")));
  EXPECT_EQ(*store.read("token"), "old");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "secrets")) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(Secrets, GrantChecked) {
  auto table = grants::parse_grants("secret.keep token");
  ASSERT_TRUE(table);
  MemorySecretStore store;
  EXPECT_TRUE(keep_secret(*table, store, "token", "v"));
  EXPECT_EQ(*read_secret(*table, store, "token"), "v");
  EXPECT_EQ(keep_secret(*table, store, "other", "v").error().text(), "denied: secret.keep");
  EXPECT_EQ(read_secret(*table, store, "other").error().text(), "denied: secret.keep");
  EXPECT_EQ(forget_secret(*table, store, "other").error().text(), "denied: secret.keep");
  EXPECT_TRUE(forget_secret(*table, store, "token"));
}

}  // namespace
}  // namespace vorn
