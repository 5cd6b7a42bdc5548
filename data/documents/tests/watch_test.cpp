#include "data/documents/watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <thread>

#include "data/documents/registry.h"
#include "vorn/tests/temp_dir.h"

namespace data::documents {
namespace {

namespace fs = std::filesystem;

TEST(DocumentWatch, EntriesAndMatching) {
  vorn::testing::TempDir root;
  fs::create_directories(root / "Project/sub");
  std::ofstream(root / "Project/a.txt") << "a";
  std::ofstream(root / "single.txt") << "s";
  std::uint64_t window = 5500000 + static_cast<std::uint64_t>(::getpid());
  auto folder = register_chosen_path(root / "Project", window)->document_path;
  auto file = register_chosen_path(root / "single.txt", window)->document_path;
  auto table = *grants::parse_grants("fs.read doc:/");
  auto plain = document_watch_entry("doc-watch:" + file, window, &table);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->folder, fs::canonical(root.path()).string());  // a file's folder is watched
  auto deep = document_watch_entry("doc-watch-recursive:" + folder + "/sub", window, &table);
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->folder, fs::canonical(root / "Project/sub").string());
  EXPECT_FALSE(document_watch_entry("doc-watch:doc:/99999999/x", window, &table));
  EXPECT_FALSE(document_watch_entry("doc-watch:" + file, window, nullptr));
  EXPECT_FALSE(document_watch_entry("watch:" + file, window, &table));
  auto no_grant = *grants::parse_grants("");
  EXPECT_FALSE(document_watch_entry("doc-watch:" + file, window, &no_grant));

  std::vector<DocumentWatchEntry> entries{*plain, *deep, *plain};
  std::string base = fs::canonical(root.path()).string();
  EXPECT_EQ(matching_documents(entries, base + "/other.txt"), (std::vector<std::string>{file, file}));
  EXPECT_EQ(matching_documents(entries, base + "/Project/sub/x/y"), (std::vector<std::string>{folder + "/sub"}));
  EXPECT_TRUE(matching_documents(entries, base + "/Project/a.txt").empty());
}

TEST(DocumentWatch, ReportsChangesOnItsThread) {
  vorn::testing::TempDir root;
  fs::create_directories(root / "Notes/deeper");
  std::uint64_t window = 5600000 + static_cast<std::uint64_t>(::getpid());
  auto folder = register_chosen_path(root / "Notes", window)->document_path;
  auto table = *grants::parse_grants("fs.read doc:/");
  auto entry = document_watch_entry("doc-watch-recursive:" + folder, window, &table);
  ASSERT_TRUE(entry);
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> seen;
  auto watch = DocumentWatch::start({*entry}, [&](const std::string& doc) {
    std::lock_guard g(m);
    seen.push_back(doc);
    cv.notify_all();
  });
  ASSERT_TRUE(watch);
  std::ofstream(root / "Notes/deeper/new.md") << "x";
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !seen.empty(); }));
  EXPECT_EQ(seen[0], folder);
}

}  // namespace
}  // namespace data::documents
