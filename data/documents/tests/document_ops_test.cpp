#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/documents/document_service.h"
#include "data/documents/registry.h"
#include "grants/grant_table.h"
#include "vorn/documents.h"
#include "vorn/tests/temp_dir.h"

namespace data::documents {
namespace {

namespace fs = std::filesystem;
using vorn::FsOp;

std::string err(const vorn::SysResult<vorn::FsResult>& r) { return r ? std::string("(ok)") : r.error().text(); }

struct DocFixture : ::testing::Test {
  vorn::testing::TempDir root;
  std::uint64_t window = 900000 + static_cast<std::uint64_t>(::getpid());
  std::string folder_doc, file_doc;
  grants::GrantTable table = *grants::parse_grants("fs.read doc:/\nfs.write doc:/\nfs.write app:/data");
  vorn::SharedAppDirectories dirs;
  void SetUp() override {
    fs::create_directories(root / "Chosen/sub");
    std::ofstream(root / "Chosen/a.txt") << "0123456789";
    std::ofstream(root / "single.txt") << "single";
    for (auto d : {"data", "cache", "tmp"}) fs::create_directory(root / d);
    dirs = *vorn::open_app_root(root / "data", root / "cache", root / "tmp");
    folder_doc = register_chosen_path(root / "Chosen", window)->document_path;
    file_doc = register_chosen_path(root / "single.txt", window)->document_path;
  }
  vorn::SysResult<vorn::FsResult> op(FsOp o, const std::string& path, std::optional<std::string_view> data = {},
                                     std::optional<std::string_view> second = {}) {
    RegistryDocumentService service(window);
    return vorn::run_storage_fs_op_with_documents(table, dirs.get(), &service, o, path, second, data);
  }
};

TEST_F(DocFixture, ReadsWritesAndListsBelowAChosenFolder) {
  EXPECT_EQ(std::get<vorn::FsBytes>(*op(FsOp::ReadFile, folder_doc + "/a.txt")).bytes, "0123456789");
  EXPECT_EQ(std::get<vorn::FsBytes>(*op(FsOp::ReadRange, folder_doc + "/a.txt", "2 3")).bytes, "234");
  ASSERT_TRUE(op(FsOp::WriteFile, folder_doc + "/new.txt", "fresh"));
  ASSERT_TRUE(op(FsOp::AtomicWriteFile, folder_doc + "/a.txt", "replaced"));
  EXPECT_EQ(std::get<vorn::FsBytes>(*op(FsOp::ReadFile, folder_doc + "/a.txt")).bytes, "replaced");
  EXPECT_EQ(std::get<vorn::FsNames>(*op(FsOp::Readdir, folder_doc)), (vorn::FsNames{"a.txt", "new.txt", "sub"}));
  ASSERT_TRUE(op(FsOp::Mkdir, folder_doc + "/x/y"));
  EXPECT_TRUE(fs::is_directory(root / "Chosen/x/y"));
  EXPECT_EQ(err(op(FsOp::Rm, folder_doc + "/x")), "document ENOTEMPTY: " + folder_doc + "/x");
  ASSERT_TRUE(op(FsOp::Rm, folder_doc + "/x/y"));
  EXPECT_EQ(err(op(FsOp::Rm, folder_doc)), "document EACCES: " + folder_doc);
  EXPECT_EQ(err(op(FsOp::Chmod, folder_doc + "/a.txt", "420")), "document EIO: " + folder_doc + "/a.txt");
  EXPECT_EQ(std::get<vorn::FsText>(*op(FsOp::Realpath, folder_doc + "/a.txt")).text,
            fs::canonical(root / "Chosen").string() + "/a.txt");
  auto facts = std::get<vorn::FileFacts>(*op(FsOp::Stat, folder_doc + "/a.txt"));
  std::string stale = "0 1 " + std::to_string(facts.modified_ms) + " 1";
  EXPECT_EQ(err(op(FsOp::ReadRange, folder_doc + "/a.txt", stale)), "document ECHANGED: " + folder_doc + "/a.txt");
}

TEST_F(DocFixture, AChosenFileAndItsRoot) {
  std::string root_path = file_doc.substr(0, file_doc.rfind('/'));
  EXPECT_EQ(std::get<vorn::FsNames>(*op(FsOp::Readdir, root_path)), (vorn::FsNames{"single.txt"}));
  EXPECT_TRUE(std::get<vorn::FileFacts>(*op(FsOp::Stat, root_path)).is_directory);
  EXPECT_EQ(err(op(FsOp::WriteFile, root_path, "x")), "document EACCES: " + root_path);
  EXPECT_EQ(std::get<vorn::FsBytes>(*op(FsOp::ReadFile, file_doc)).bytes, "single");
  EXPECT_EQ(err(op(FsOp::Mkdir, file_doc)), "document EEXIST: " + file_doc);
  EXPECT_EQ(err(op(FsOp::Readdir, file_doc)), "document ENOTDIR: " + file_doc);
  EXPECT_EQ(err(op(FsOp::Rm, file_doc)), "document EACCES: " + file_doc);
}

TEST_F(DocFixture, PathsGrantsAndCopies) {
  EXPECT_EQ(err(op(FsOp::ReadFile, "doc:/")), "document EINVAL: doc:/");
  // The grants are asked first, and no grant line can cover a malformed path.
  EXPECT_EQ(err(op(FsOp::ReadFile, "doc:/a//b")), "denied: fs.read");
  EXPECT_EQ(err(op(FsOp::ReadFile, "doc:/7/./b")), "denied: fs.read");
  EXPECT_EQ(err(op(FsOp::ReadFile, "doc:/77777777")), "document ENOENT: doc:/77777777");
  EXPECT_EQ(err(op(FsOp::ReadFile, "doc:/x")), "document ENOENT: doc:/x");
  EXPECT_EQ(err(op(FsOp::ReadRange, folder_doc + "/a.txt", "1 2 3")), "document EINVAL: " + folder_doc + "/a.txt");
  auto readonly = *grants::parse_grants("fs.read doc:/");
  vorn::SysResult<vorn::FsResult> denied = vorn::document_op(readonly, nullptr, FsOp::WriteFile, folder_doc + "/a.txt", "x");
  EXPECT_EQ(err(denied), "denied: fs.write");
  ASSERT_TRUE(op(FsOp::CopyFile, folder_doc + "/a.txt", std::nullopt, "app:/data/a.txt"));
  std::ifstream in(root / "data/a.txt");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "0123456789");
  EXPECT_EQ(err(op(FsOp::CopyFile, folder_doc + "/a.txt", std::nullopt, "app:/data")),
            "filesystem: operation needs a path below the app root");
  EXPECT_EQ(err(op(FsOp::CopyFile, folder_doc + "/a.txt", std::nullopt, "home:/b")),
            "unsupported: two-path document operation");
  EXPECT_EQ(err(vorn::document_op(table, nullptr, FsOp::ReadFile, folder_doc + "/a.txt", std::nullopt)),
            "document ENOTSUP: " + folder_doc + "/a.txt");
}

}  // namespace
}  // namespace data::documents
