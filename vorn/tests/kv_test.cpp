#include "vorn/kv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "temp_dir.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

TEST(Kv, Base32Names) {
  EXPECT_EQ(base32_encode("abc"), "mfrgg");
  EXPECT_EQ(base32_encode("a"), "me");
  EXPECT_EQ(base32_encode(""), "");
  EXPECT_EQ(base32_decode("mfrgg"), "abc");
  EXPECT_EQ(base32_decode("MFRGG"), std::nullopt);
  EXPECT_EQ(base32_encode(std::string(128, '\xff')).size(), 205u);
}

// Every store answers the same checks the same way.
class KvStores : public ::testing::TestWithParam<int> {
 protected:
  testing::TempDir dir;
  SharedKvStore store;
  void SetUp() override {
    if (GetParam() == 0)
      store = std::make_shared<FileStore>(dir / "root/kv");
    else
      store = std::make_shared<MemoryKvStore>();
  }
};

TEST_P(KvStores, ScopeAndKeyRules) {
  for (const std::string& scope : std::vector<std::string>{"a", "a.b-c_9", std::string(64, 'z')}) EXPECT_TRUE(store->list(scope)) << scope;
  for (const std::string& scope : std::vector<std::string>{"", "..", "A", "a/b", "a b", std::string(65, 'z')})
    EXPECT_EQ(store->list(scope).error().text(),
              "invalid argument: `" + scope + "` is not a kv scope ([a-z0-9._-]{1,64})");
  EXPECT_TRUE(store->write("s", std::string(128, 'k'), "v"));
  EXPECT_EQ(store->write("s", std::string(129, 'k'), "v").error().text(),
            "invalid argument: a kv key is 1..=128 bytes, got 129");
  EXPECT_EQ(store->read("s", "").error().text(), "invalid argument: a kv key is 1..=128 bytes, got 0");
  EXPECT_EQ(store->write("s", "big", std::string(kKvMaxValue + 1, 'x')).error().text(),
            "invalid argument: a kv value is at most 16777216 bytes, got 16777217");
}

TEST_P(KvStores, RoundTrips) {
  EXPECT_EQ(*store->read("s", "never"), std::nullopt);
  EXPECT_TRUE(store->remove("s", "never"));
  EXPECT_TRUE(store->list("never")->empty());
  ASSERT_TRUE(store->write("s", "b", "two"));
  ASSERT_TRUE(store->write("s", "a", ""));
  ASSERT_TRUE(store->write("s", "b", "TWO"));
  ASSERT_TRUE(store->write("s", "\xC3\xA9t\xC3\xA9", std::string("\0bin\xff", 5)));
  ASSERT_TRUE(store->write("other", "z", "1"));
  EXPECT_EQ(*store->read("s", "a"), std::string());
  EXPECT_EQ(*store->read("s", "b"), "TWO");
  EXPECT_EQ(*store->read("s", "\xC3\xA9t\xC3\xA9"), std::string("\0bin\xff", 5));
  EXPECT_EQ(*store->list("s"), (std::vector<std::string>{"a", "b", "\xC3\xA9t\xC3\xA9"}));
  ASSERT_TRUE(store->remove("s", "b"));
  EXPECT_EQ(*store->read("s", "b"), std::nullopt);
  EXPECT_EQ(*store->list("s"), (std::vector<std::string>{"a", "\xC3\xA9t\xC3\xA9"}));
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, KvStores, ::testing::Values(0, 1));

TEST(KvFileStore, FilesAndModes) {
  testing::TempDir dir;
  FileStore store(dir / "kv");
  ASSERT_TRUE(store.write("state", "abc", "value"));
  EXPECT_EQ((fs::status(dir / "kv").permissions() & fs::perms::all), fs::perms::owner_all);
  EXPECT_EQ((fs::status(dir / "kv/state").permissions() & fs::perms::all), fs::perms::owner_all);
  EXPECT_EQ((fs::status(dir / "kv/state/mfrgg").permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
  std::ifstream in(dir / "kv/state/mfrgg");
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "value");
  // Only canonical names of regular files are keys; no temporary file is left.
  for (auto n : {"MFRGG", "mfrgg=", ".tmp.1.2.3"}) std::ofstream(dir / ("kv/state/" + std::string(n)));
  std::ofstream(dir / "kv/state/me") << "x";
  EXPECT_EQ(*store.list("state"), (std::vector<std::string>{"a", "abc"}));
  for (const auto& e : fs::directory_iterator(dir / "kv/state"))
    EXPECT_FALSE(e.path().filename().string().starts_with(".tmp.") && e.path().filename() != ".tmp.1.2.3");
}

TEST(KvFileStore, RefusesLinksAndOtherFiles) {
  testing::TempDir dir;
  FileStore store(dir / "kv");
  ASSERT_TRUE(store.write("s", "abc", "v"));
  fs::remove(dir / "kv/s/mfrgg");
  fs::create_directory(dir / "kv/s/mfrgg");
  EXPECT_EQ(store.read("s", "abc").error().text(), "kv: s/abc is not a regular file, refusing");
  EXPECT_TRUE(store.remove("s", "abc"));
  EXPECT_TRUE(fs::is_directory(dir / "kv/s/mfrgg"));

  fs::create_directory(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "kv/linked");
  for (auto r : {store.list("linked").error().text(), store.write("linked", "k", "v").error().text(),
                 store.read("linked", "k").error().text(), store.remove("linked", "k").error().text()})
    EXPECT_EQ(r, "kv: scope linked is a symlink, refusing");
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

  // A value file that is a link to a file outside is never read through.
  std::ofstream(dir / "elsewhere/secret") << "outside";
  fs::create_symlink(dir / "elsewhere/secret", dir / "kv/s/me");
  EXPECT_EQ(store.read("s", "a").error().text(), "kv: s/a is not a regular file, refusing");

  fs::create_directory_symlink(dir / "elsewhere", dir / "linkroot");
  FileStore linked(dir / "linkroot");
  EXPECT_EQ(linked.list("s").error().text(), "kv: the store root " + (dir / "linkroot") + " is a symlink, refusing");
}

TEST(KvFileStore, DefaultStoreNeedsAHome) {
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string saved_home = home ? home : "", saved_xdg = xdg ? xdg : "";
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "relative", 1);
  auto store = default_kv_store("app");
  EXPECT_EQ(store->list("s").error().text(),
            "kv: no durable base directory (neither HOME nor XDG_DATA_HOME provides an absolute path); construct "
            "FileStore::new(dir) with a directory of your own");
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  auto xdg_store = std::dynamic_pointer_cast<const FileStore>(default_kv_store("app"));
  ASSERT_TRUE(xdg_store);
  EXPECT_EQ(xdg_store->root(), "/data/home/app/kv");
  if (home) ::setenv("HOME", saved_home.c_str(), 1); else ::unsetenv("HOME");
  if (xdg) ::setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}

TEST(KvAccess, GrantThenScopeThenKey) {
  auto table = grants::parse_grants("storage.kv notes");
  ASSERT_TRUE(table);
  EXPECT_TRUE(check_kv_access(*table, "notes", "k"));
  EXPECT_TRUE(check_kv_access(*table, "notes", std::nullopt));
  EXPECT_EQ(check_kv_access(*table, "other", "k").error().text(), "denied: storage.kv");
  EXPECT_EQ(check_kv_access(*table, "notes", "").error().text(), "invalid argument: a kv key is 1..=128 bytes, got 0");
}

}  // namespace
}  // namespace vorn
