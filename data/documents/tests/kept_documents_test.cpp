#include "data/documents/kept_documents.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "vorn/tests/temp_dir.h"

namespace data::documents {
namespace {

namespace fs = std::filesystem;

void put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
std::string get(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

KeptDocument doc(std::uint64_t n, std::string name, std::uint64_t inode) {
  KeptDocument d;
  d.n = n;
  d.name = std::move(name);
  d.device = 1;
  d.inode = inode;
  d.path = "/p/" + d.name;
  d.opened = 1700000000000;
  return d;
}

struct KeptFixture : ::testing::Test {
  vorn::testing::TempDir root;
  std::string data_dir() { return root / "app/data"; }
  std::string file() { return root / "app/kept-documents.json"; }
};

TEST_F(KeptFixture, ReadsWhatItCanAndRefusesOtherVersions) {
  fs::create_directories(root / "app");
  put(file(), R"({"version":2,"documents":[],"next":1})");
  EXPECT_EQ(KeptDocumentStore::open(data_dir()), nullptr);
  put(file(), R"({"version":1,"documents":{},"next":1})");
  auto store = KeptDocumentStore::open(data_dir());
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->documents().empty());
  store.reset();
  put(file(),
      R"({"version":1,"next":3,"documents":[)"
      R"({"n":7,"name":"a.txt","kind":"file","mode":"readwrite","device":1,"inode":2,"path":"/x/a.txt"},)"
      R"({"n":0,"name":"zero","kind":"file","mode":"readwrite","device":1,"inode":3,"path":"/x"},)"
      R"({"n":8,"name":"","kind":"file","mode":"readwrite","device":1,"inode":4,"path":"/x"},)"
      R"({"n":9,"name":"a/b","kind":"file","mode":"readwrite","device":1,"inode":5,"path":"/x"},)"
      R"({"n":10,"name":"d","kind":"directory","mode":"readwrite","device":1,"path":"/x"}]})");
  store = KeptDocumentStore::open(data_dir());
  ASSERT_TRUE(store);
  ASSERT_EQ(store->documents().size(), 1u);
  EXPECT_EQ(store->documents()[0].n, 7u);
  EXPECT_EQ(store->next(), 8u);
  // One process at a time holds an app's list.
  pid_t child = (std::fflush(nullptr), ::fork());
  if (child == 0) ::_exit(KeptDocumentStore::open(data_dir()) == nullptr ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(KeptFixture, SavesCompactSortedOwnerOnlyAndLeavesNoTemporaryFile) {
  auto store = KeptDocumentStore::open(data_dir());
  ASSERT_TRUE(store);
  EXPECT_EQ(store->next(), 1u);
  KeptDocument d = doc(4, "notes.txt", 11);
  d.bookmark = "bm";
  ASSERT_EQ(store->keep(d), std::nullopt);
  EXPECT_EQ(get(file()),
            R"({"documents":[{"bookmark":"bm","device":1,"inode":11,"kind":"file","mode":"readwrite","n":4,)"
            R"("name":"notes.txt","opened":1700000000000,"path":"/p/notes.txt"}],"next":5,"version":1})");
  EXPECT_EQ((fs::status(file()).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
  for (const auto& e : fs::directory_iterator(root / "app"))
    EXPECT_FALSE(e.path().filename().string().starts_with(".kept-")) << e.path();
  EXPECT_EQ(store->list_json(),
            R"([{"path":"doc:/4/notes.txt","name":"notes.txt","kind":"file","mode":"readwrite","opened":1700000000000}])");
}

TEST_F(KeptFixture, KeepForgetReserveAndPrune) {
  auto store = KeptDocumentStore::open(data_dir());
  ASSERT_TRUE(store);
  ASSERT_EQ(store->keep(doc(4, "a", 1)), std::nullopt);
  ASSERT_EQ(store->keep(doc(5, "b", 2)), std::nullopt);
  ASSERT_EQ(store->keep(doc(4, "a", 1)), std::nullopt);  // moves to the front
  EXPECT_EQ(store->documents()[0].n, 4u);
  EXPECT_EQ(store->documents().size(), 2u);
  EXPECT_TRUE(store->reserve(5));
  EXPECT_EQ(store->next(), 6u);
  EXPECT_TRUE(store->reserve(9));
  EXPECT_EQ(store->next(), 10u);
  EXPECT_EQ(store->forget("doc:/5/b//"), std::nullopt);
  EXPECT_EQ(store->forget("doc:/5/b"), not_kept_text("doc:/5/b"));
  EXPECT_EQ(store->forget("nonsense"), "document ENOENT: nonsense is not a document this app keeps");
  store->prune({doc(0, "x", 99)});
  EXPECT_TRUE(store->documents().empty());
  EXPECT_EQ(document_id_of("doc:/+12/x"), 12u);
  EXPECT_EQ(document_id_of("doc:/x/y"), std::nullopt);
  int notified = 0;
  store->set_watcher(1, [&] { ++notified; });
  for (auto& w : store->watchers()) w();
  EXPECT_EQ(notified, 1);
  store->set_watcher(1, std::nullopt);
  EXPECT_TRUE(store->watchers().empty());
}

TEST_F(KeptFixture, AFailedSaveChangesNothing) {
  auto store = KeptDocumentStore::open(data_dir());
  ASSERT_TRUE(store);
  ASSERT_EQ(store->keep(doc(1, "a", 1)), std::nullopt);
  // A folder in the file's place makes every rename onto it fail.
  fs::remove(file());
  fs::create_directories(file() + "/occupied");
  EXPECT_TRUE(store->keep(doc(2, "b", 2)).has_value());
  EXPECT_EQ(store->documents().size(), 1u);
  EXPECT_EQ(store->next(), 2u);
  EXPECT_FALSE(store->reserve(50));
  EXPECT_EQ(store->next(), 2u);
  auto e = store->forget("doc:/1/a");
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->starts_with("storage: could not save kept documents: ")) << *e;
  EXPECT_EQ(store->documents().size(), 1u);
  for (const auto& entry : fs::directory_iterator(root / "app"))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".kept-")) << entry.path();
}

}  // namespace
}  // namespace data::documents
