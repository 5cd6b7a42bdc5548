#include "data/storage/documents_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "data/documents/kept_documents.h"
#include "data/documents/registry.h"
#include "data/storage/storage.h"
#include "vorn/tests/temp_dir.h"

namespace data::storage {
namespace {

namespace fs = std::filesystem;

TEST(DocKeepLine, FoundOnlyAsAWholeTrimmedLine) {
  EXPECT_TRUE(has_doc_keep_line("fs.read app:/\n   doc.keep  \r\n"));
  EXPECT_FALSE(has_doc_keep_line("doc.keeps\n# doc.keep\n"));
}

struct DocStorage : ::testing::Test {
  vorn::testing::TempDir root;
  std::uint64_t window = 7700000 + static_cast<std::uint64_t>(::getpid());
  std::string grants = "fs.read doc:/\nfs.write doc:/\ndoc.keep";
  std::string doc_path;
  void SetUp() override {
    std::ofstream(root / "note.txt") << "first";
    documents::set_window_app(window, "app.storage");
    doc_path = documents::register_chosen_path(root / "note.txt", window)->document_path;
  }
  void TearDown() override { documents::set_window_app(window, std::nullopt); }
  std::string run(const std::string& request) {
    auto a = run_window_storage_request(grants, std::nullopt, window, request, nullptr);
    return a.reply ? *a.reply : "(failed)";
  }
};

TEST_F(DocStorage, RecentAndForget) {
  EXPECT_EQ(run(R"({"version":1,"op":"fs.recentDocuments","args":{}})"), "[]");
  grants = "fs.read doc:/";
  EXPECT_EQ(run(R"({"version":1,"op":"fs.recentDocuments","args":{}})"),
            R"({"error":"storage: fs.recentDocuments needs the doc.keep grant"})");
  grants = "doc.keep";
  EXPECT_EQ(run(R"({"version":1,"op":"fs.forgetDocument","args":{"path":"doc:/1/x"}})"),
            R"({"error":"document ENOENT: doc:/1/x is not a document this app keeps"})");
}

TEST_F(DocStorage, ExpectedStatGuardsWrites) {
  struct stat st;
  ASSERT_EQ(::stat((root / "note.txt").c_str(), &st), 0);
  vorn::FileFacts facts = vorn::file_facts(st);
  std::string expect = R"("expect":{"modifiedMs":)" + std::to_string(facts.modified_ms) + R"(,"size":5})";
  EXPECT_EQ(run(R"({"version":1,"op":"fs.writeFile","args":{"path":")" + doc_path + R"(","text":"second",)" + expect + "}}"),
            "null");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.writeFile","args":{"path":")" + doc_path + R"(","text":"third",)" + expect + "}}"),
            R"({"error":"document ECHANGED: )" + doc_path + R"( changed on disk since it was read"})");
  std::ifstream in(root / "note.txt");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "second");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.writeFile","args":{"path":")" + doc_path +
                R"(","text":"x","expect":{"modifiedMs":"1","size":1}}})"),
            R"x({"error":"storage: expect must be a stat (modifiedMs and size)"})x");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.writeFile","args":{"path":")" + doc_path +
                R"(","text":"x","expect":{"modifiedMs":1,"size":10.0}}})"),
            R"x({"error":"storage: expect must be a stat (modifiedMs and size)"})x");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.writeFile","args":{"path":")" + doc_path + R"(","text":"null ok","expect":null}})"),
            "null");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.readFile","args":{"path":")" + doc_path + R"(","expect":5}})"),
            R"({"base64":"bnVsbCBvaw=="})");
}

TEST_F(DocStorage, AtomicWritesKeepTheKeptListOnTheNewFile) {
  auto store = documents::KeptDocumentStore::open(root / "app/data");
  ASSERT_TRUE(store);
  struct stat st;
  ASSERT_EQ(::stat((root / "note.txt").c_str(), &st), 0);
  documents::KeptDocument kept;
  kept.n = *documents::document_id_of(doc_path);
  kept.name = "note.txt";
  kept.device = st.st_dev;
  kept.inode = st.st_ino;
  kept.path = root / "note.txt";
  ASSERT_EQ(store->keep(kept), std::nullopt);
  documents::register_kept_store("app.storage", std::move(store));
  EXPECT_EQ(run(R"({"version":1,"op":"fs.atomicWriteFile","args":{"path":")" + doc_path + R"(","text":"replaced"}})"),
            "null");
  struct stat after;
  ASSERT_EQ(::stat((root / "note.txt").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, st.st_ino);
  documents::with_kept_store("app.storage", [&](documents::KeptDocumentStore* s) {
    ASSERT_TRUE(s);
    EXPECT_EQ(s->documents()[0].inode, after.st_ino);
  });
  std::string listed = run(R"({"version":1,"op":"fs.recentDocuments","args":{}})");
  EXPECT_NE(listed.find(R"("name":"note.txt")"), std::string::npos) << listed;
  EXPECT_EQ(run(R"({"version":1,"op":"fs.forgetDocument","args":{"path":")" + doc_path + R"("}})"), "null");
  documents::register_kept_store("app.storage", nullptr);
}

}  // namespace
}  // namespace data::storage
