#include "data/documents/operations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

#include "data/documents/registry.h"
#include "vorn/tests/temp_dir.h"

namespace data::documents {
namespace {

namespace fs = std::filesystem;

std::string get(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One app with its data directory under a temporary root; each fixture uses
// its own app key and owners, as the registries are process-wide.
struct DocumentsCall : ::testing::Test {
  vorn::testing::TempDir root;
  std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);
  DocumentsCallContext context;
  std::uint64_t owner = 0;
  static inline int serial = 0;

  void SetUp() override {
    ++serial;
    owner = 700000000 + static_cast<std::uint64_t>(::getpid()) * 100 + static_cast<std::uint64_t>(serial);
    context.app = "app.test." + std::to_string(::getpid()) + "." + std::to_string(serial);
    context.grants_text = "fs.read doc:/\n  doc.keep \r\n";
    context.data_directory = root / "app/data";
    context.granted = [this](std::string_view cap, std::string_view prefix) {
      return cap == "fs.read" && prefix == "doc:/" && context.grants_text.find("fs.read doc:/") != std::string::npos;
    };
    auto counter = wakes;
    context.wake_document_watch = [counter] { ++*counter; };
    std::ofstream(root / "notes.txt") << "notes";
    fs::create_directory(root / "folder");
  }
  std::string call(std::string_view op, const std::string& request) {
    auto reply = run_documents_operation(op, request, context);
    EXPECT_TRUE(reply) << op;
    return reply.value_or("");
  }
  std::string owner_json() const { return "\"owner\":" + std::to_string(owner); }
  std::string kept_file() const { return root / "app/kept-documents.json"; }
};

TEST_F(DocumentsCall, OnlyTheNineOperations) {
  EXPECT_FALSE(run_documents_operation(std::nullopt, "{}", context));
  EXPECT_FALSE(run_documents_operation("OpenDocument", "{}", context));
  EXPECT_FALSE(run_documents_operation("", "{}", context));
  EXPECT_FALSE(fs::exists(root / "app"));  // nothing ran
}

TEST_F(DocumentsCall, OpenAndMintDocuments) {
  std::string file = root / "notes.txt";
  // A relative path, a missing path and an ungranted read come back unchanged.
  EXPECT_EQ(call("openDocument", "{" + owner_json() + ",\"path\":\"notes.txt\"}"), R"({"path":"notes.txt"})");
  EXPECT_EQ(call("openDocument", "{" + owner_json() + ",\"path\":\"" + root / "gone" + "\"}"),
            R"({"path":")" + root / "gone" + "\"}");
  std::string opened = call("openDocument", "{" + owner_json() + ",\"path\":\"" + file + "\"}");
  EXPECT_TRUE(opened.starts_with(R"({"path":"doc:/)")) << opened;
  EXPECT_TRUE(opened.ends_with(R"(/notes.txt"})")) << opened;
  auto saved = context.granted;
  context.granted = nullptr;
  EXPECT_EQ(call("openDocument", "{" + owner_json() + ",\"path\":\"" + file + "\"}"), R"({"path":")" + file + "\"}");
  context.granted = saved;

  std::string minted = call("mintDocument", "{" + owner_json() + ",\"path\":\"" + file + "\"}");
  EXPECT_TRUE(minted.starts_with(R"({"doc":"doc:/)")) << minted;
  // A file yet to be written mints (its folder is held); a missing folder not.
  EXPECT_TRUE(call("mintDocument", "{" + owner_json() + ",\"path\":\"" + root / "new.txt" + "\"}").starts_with(R"({"doc")"));
  EXPECT_EQ(call("mintDocument", "{" + owner_json() + ",\"path\":\"" + root / "gone/x" + "\"}"),
            R"({"error":")" + root / "gone/x" + " is not a file or folder\"}");
  std::string sized = call("mintDocument", "{" + owner_json() + ",\"sized\":true,\"path\":\"" + root / "gone" + "\"}");
  EXPECT_TRUE(sized.starts_with(R"({"error":")")) << sized;

  // Permission and folder of what the owner holds, and nothing for others.
  std::string doc = minted.substr(8, minted.size() - 10);
  EXPECT_EQ(call("documentPermission", "{" + owner_json() + ",\"path\":\"" + doc + "\"}"), R"({"granted":true})");
  EXPECT_EQ(call("documentPermission", "{\"owner\":1,\"path\":\"" + doc + "\"}"), R"({"granted":false})");
  EXPECT_EQ(call("documentPermission", "{" + owner_json() + ",\"path\":\"doc:/999999999/x\"}"),
            R"({"granted":false})");
  EXPECT_EQ(call("documentFolder", "{" + owner_json() + ",\"path\":\"doc:/999999999/x\"}"), "{}");
  // Forgetting the owner drops its documents without touching the kept store.
  fs::remove_all(root / "app");
  EXPECT_EQ(call("forgetDocuments", "{" + owner_json() + "}"), "{}");
  EXPECT_FALSE(fs::exists(root / "app"));
  EXPECT_EQ(call("documentPermission", "{" + owner_json() + ",\"path\":\"" + doc + "\"}"), R"({"granted":false})");
}

TEST_F(DocumentsCall, KeepsListsAndForgets) {
  std::string file = root / "notes.txt";
  std::string kept = call("keepDocument", "{" + owner_json() + ",\"path\":\"" + file +
                                              "\",\"bookmark\":\"Ym0=\",\"recent\":[\"" + file + "\",3]}");
  ASSERT_TRUE(kept.starts_with(R"({"doc":"doc:/)")) << kept;
  std::string doc = kept.substr(8, kept.size() - 10);
  std::string n = doc.substr(5, doc.find('/', 5) - 5);
  std::string text = get(kept_file());
  EXPECT_NE(text.find("\"bookmark\":\"Ym0=\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"n\":" + n), std::string::npos) << text;

  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  std::string listed = call("keptDocuments", "{" + owner_json() + "}");
  EXPECT_EQ(listed, R"({"keep":true,"restore":[{"bookmark":"Ym0=","device":)" + std::to_string(st.st_dev) +
                        ",\"inode\":" + std::to_string(st.st_ino) + ",\"n\":" + n + "}]}");
  // The watch attached by the listing wakes when the list changes.
  int before = *wakes;
  EXPECT_EQ(call("keptRecents", "{" + owner_json() + ",\"recent\":[]}"), "{}");
  EXPECT_GT(*wakes, before);

  // An entry found again elsewhere takes its new path and bookmark.
  fs::rename(file, root / "moved.txt");
  EXPECT_EQ(call("keptResolved", "{" + owner_json() + ",\"found\":[{\"n\":" + n + ",\"path\":\"" +
                                      root / "moved.txt" + "\",\"bookmark\":\"bmV3\"},{\"path\":\"x\"}]}"),
            "{}");
  text = get(kept_file());
  EXPECT_NE(text.find(root / "moved.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("\"bookmark\":\"bmV3\""), std::string::npos) << text;

  // A sized keep of something that cannot be held adds nothing.
  std::string refused =
      call("keepDocument", "{" + owner_json() + ",\"sized\":true,\"path\":\"" + root / "gone" + "\"}");
  EXPECT_TRUE(refused.starts_with(R"({"error":")")) << refused;
  EXPECT_EQ(call("keptDocuments", "{" + owner_json() + "}").find("},{"), std::string::npos);

  // A second owner of the same app shares the store.
  std::uint64_t other = owner + 50;
  EXPECT_TRUE(call("keptDocuments", "{\"owner\":" + std::to_string(other) + "}").starts_with(R"({"keep":true)"));
}

TEST_F(DocumentsCall, WithoutTheKeepGrantOrWithABadFileNothingIsKept) {
  context.grants_text = "fs.read doc:/\ndoc.keeps\n";
  std::string file = root / "notes.txt";
  EXPECT_EQ(call("keptDocuments", "{" + owner_json() + "}"), R"({"keep":false})");
  EXPECT_EQ(call("keepDocument", "{" + owner_json() + ",\"path\":\"" + file + "\"}"), "{}");
  EXPECT_FALSE(fs::exists(root / "app"));

  context.grants_text = "doc.keep";
  fs::create_directories(root / "app");
  for (std::string bad : {R"({"version":1.0,"documents":[]})", R"({"version":2})", "", "not json"}) {
    std::ofstream(kept_file()) << bad;
    context.app += "x";  // a fresh store key each time
    EXPECT_EQ(call("keepDocument", "{" + owner_json() + ",\"path\":\"" + file + "\"}"), "{}") << bad;
    EXPECT_EQ(get(kept_file()), bad);
  }
}

TEST_F(DocumentsCall, KeptNumbersAreNeverMintedAgainAndOwnersSaturate) {
  fs::create_directories(root / "app");
  std::ofstream(kept_file()) << R"({"version":1,"next":3,"documents":[
      {"n":7,"name":"seven.txt","kind":"file","mode":"readwrite","device":1,"inode":2,"path":"/x/seven.txt"},
      {"n":8,"name":"a/b","kind":"file","mode":"readwrite","device":1,"inode":3,"path":"/x/a"},
      {"n":9,"name":"no-inode","kind":"file","mode":"readwrite","device":1,"path":"/x/n"}]})";
  std::string listed = call("keptDocuments", "{" + owner_json() + "}");
  EXPECT_EQ(listed, R"({"keep":true,"restore":[{"bookmark":"","device":1,"inode":2,"n":7}]})");
  std::string minted = call("mintDocument", "{" + owner_json() + ",\"path\":\"" + root / "notes.txt" + "\"}");
  ASSERT_TRUE(minted.starts_with(R"({"doc":"doc:/)")) << minted;
  EXPECT_GE(std::stoull(minted.substr(13)), 8u);

  std::string big = call("mintDocument", "{\"owner\":1e30,\"path\":\"" + root / "notes.txt" + "\"}");
  std::string doc = big.substr(8, big.size() - 10);
  EXPECT_EQ(call("documentPermission", "{\"owner\":18446744073709551615,\"path\":\"" + doc + "\"}"),
            R"({"granted":true})");
  std::string zero = call("mintDocument", "{\"owner\":-5,\"path\":\"" + root / "notes.txt" + "\"}");
  doc = zero.substr(8, zero.size() - 10);
  EXPECT_EQ(call("documentPermission", "{\"path\":\"" + doc + "\"}"), R"({"granted":true})");
  call("forgetDocuments", "{\"owner\":0}");
  call("forgetDocuments", "{\"owner\":18446744073709551615}");
}

TEST(DocumentsGrants, KeepLine) {
  EXPECT_TRUE(grants_keep_documents("fs.read doc:/\n  doc.keep \r\nx"));
  EXPECT_TRUE(grants_keep_documents("doc.keep"));
  EXPECT_FALSE(grants_keep_documents("doc.keep.all\n# doc.keep"));
  EXPECT_FALSE(grants_keep_documents(""));
  EXPECT_EQ(read_recent_list(R"({"recent":["a",1,"b"]})"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(read_recent_list("{").empty());
}

}  // namespace
}  // namespace data::documents
