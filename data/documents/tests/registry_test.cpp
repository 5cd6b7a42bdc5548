#include "data/documents/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data/documents/kept_documents.h"
#include "vorn/tests/temp_dir.h"

namespace data::documents {
namespace {

namespace fs = std::filesystem;

std::uint64_t g_window = 1000;

std::string error_of(const std::expected<Resolution, DocError>& r) { return r ? "(resolved)" : r.error().message; }

TEST(DocumentPaths, RegisterShareAndResolve) {
  vorn::testing::TempDir root;
  fs::create_directories(root / "Photos/2024");
  std::ofstream(root / "Report.pdf") << "pdf";
  std::uint64_t window = ++g_window, other = ++g_window;
  auto file = register_chosen_path(root / "Report.pdf", window);
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(file->size, 3u);
  EXPECT_FALSE(file->is_folder);
  auto again = register_chosen_path(root / "Report.pdf", window);
  EXPECT_EQ(again->document_path, file->document_path);  // chosen twice, one path
  auto folder = register_chosen_path(root / "Photos", window);
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->is_folder);

  auto loc = resolve_document_path(file->document_path, window, false);
  ASSERT_TRUE(loc);
  EXPECT_EQ(std::get<DocumentLocation>(*loc).relative, "Report.pdf");
  EXPECT_EQ(error_of(resolve_document_path(file->document_path + "/x", window, false)),
            "a document file is not a directory");
  auto below = resolve_document_path(folder->document_path + "/2024/x.jpg", window, false);
  ASSERT_TRUE(below);
  EXPECT_EQ(std::get<DocumentLocation>(*below).relative, "2024/x.jpg");
  std::string id_only = folder->document_path.substr(0, folder->document_path.rfind('/') + 1);
  EXPECT_EQ(std::get<std::string>(*resolve_document_path(id_only, window, false)), "Photos");
  EXPECT_EQ(error_of(resolve_document_path(id_only + "Other", window, false)), "no such document");
  EXPECT_EQ(error_of(resolve_document_path(file->document_path, other, false)),
            "no such document (it was never opened, or its window closed)");
  // Another window of the same app may use an entry its app keeps.
  auto id = document_id_of(file->document_path);
  set_window_app(window, "app.one");
  set_window_app(other, "app.one");
  set_document_owner(*id, "app.one");
  EXPECT_TRUE(resolve_document_path(file->document_path, other, false));
  set_window_app(window, std::nullopt);
  set_window_app(other, std::nullopt);

  // Replaced by another file of the same name: a new id.
  fs::remove(root / "Report.pdf");
  std::ofstream(root / "Report.pdf.new") << "new";
  fs::rename(root / "Report.pdf.new", root / "Report.pdf");
  fs::create_directory(root / "moved");
  fs::rename(root / "Report.pdf", root / "moved/Report.pdf");
  auto elsewhere = register_chosen_path(root / "moved/Report.pdf", window);
  ASSERT_TRUE(elsewhere);
  EXPECT_NE(elsewhere->document_path, file->document_path);
}

TEST(DocumentPaths, MalformedPaths) {
  std::uint64_t window = ++g_window;
  for (std::string t : {"doc:/", "doc:/x/a", "doc:/-1/a", "doc:/99999999999999999999/a"})
    EXPECT_EQ(error_of(resolve_document_path(t, window, false)), "no such document") << t;
  for (std::string t : {"docs:/1/a", "doc:"})
    EXPECT_EQ(error_of(resolve_document_path(t, window, false)), "not a document path") << t;
  for (std::string t : {"doc:/7/a//b", "doc:/7/a/./b", "doc:/7/a/..", "doc:/7/a\\b"})
    EXPECT_EQ(error_of(resolve_document_path(t, window, false)),
              "a document path has no `.`, `..`, backslash, NUL or empty segment")
        << t;
  EXPECT_EQ(error_of(resolve_document_path("doc:/7777777/a\\b", window, true)),
            "no such document (it was never opened, or its window closed)");
}

TEST(DocumentPaths, ChosenItemsOpenedFilesAndTestWindows) {
  vorn::testing::TempDir root;
  fs::create_directories(root / "Notes");
  std::ofstream(root / "Notes/a.md") << "a";
  ::mkfifo((root / "fifo").c_str(), 0600);
  EXPECT_EQ(hold_chosen_path(root / "fifo").error().message, "it is not a file or folder");
  std::uint64_t window = ++g_window;
  auto opened = register_opened_document(root / "Notes/a.md", window);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->ends_with("/Notes/a.md")) << *opened;
  EXPECT_EQ(document_folder_path(*opened, window), fs::canonical(root / "Notes").string());
  EXPECT_TRUE(chosen_item_covers(root / "Notes", true, root / "Notes/deep/x"));
  EXPECT_FALSE(chosen_item_covers(root / "Notes/a.md", false, root / "Notes/b.md"));
  EXPECT_TRUE(test_window_file("/d", std::string(32, 'a')));
  EXPECT_EQ(*test_window_file("/d", std::string(32, 'F')), "/d/window-" + std::string(32, 'F') + ".json");
  for (std::string bad : {std::string(31, 'a'), std::string(33, 'a'), std::string(31, 'a') + "g"})
    EXPECT_EQ(test_window_file("/d", bad).error().message, "invalid test window identifier");
}

TEST(DocumentPaths, AppWindowsReserveTheirIdsWithTheKeptList) {
  vorn::testing::TempDir root;
  std::ofstream(root / "f.txt") << "f";
  auto store = KeptDocumentStore::open(root / "app/data");
  ASSERT_TRUE(store);
  bool refuse = false;
  set_kept_number_reservation([&](const std::string& app, std::uint64_t id) {
    return app == "app.two" && !refuse && store->reserve(id);
  });
  std::uint64_t window = ++g_window;
  set_window_app(window, "app.two");
  auto doc = register_chosen_path(root / "f.txt", window);
  ASSERT_TRUE(doc);
  EXPECT_EQ(store->next(), *document_id_of(doc->document_path) + 1);
  refuse = true;
  std::ofstream(root / "g.txt") << "g";
  EXPECT_EQ(register_chosen_path(root / "g.txt", window).error().message, "no handle could be given");
  set_kept_number_reservation(nullptr);
  set_window_app(window, std::nullopt);
}

}  // namespace
}  // namespace data::documents
