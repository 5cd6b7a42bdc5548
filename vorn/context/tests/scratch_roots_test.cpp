#include "vorn/context/scratch_roots.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "vorn/tests/temp_dir.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

TEST(ScratchRoots, OwnerOnlyAndUnpredictable) {
  auto a = agent_scratch_roots(std::string("\x01\xab", 2));
  EXPECT_TRUE(a.data.ends_with("/01ab/data")) << a.data;
  auto again = agent_scratch_roots(std::string("\x01\xab", 2));
  EXPECT_EQ(again.cache, a.cache);
  auto other = agent_scratch_roots("other");
  EXPECT_EQ(fs::path(other.data).parent_path().parent_path(), fs::path(a.data).parent_path().parent_path());
  std::string base = fs::path(a.data).parent_path().parent_path().string();
  EXPECT_TRUE(fs::path(base).filename().string().starts_with("loram-agent-" + std::to_string(::getpid()) + "-"));
  EXPECT_EQ((fs::status(base).permissions() & fs::perms::all), fs::perms::owner_all);
  std::string json = agent_roots_json("other");
  EXPECT_EQ(json, R"({"roots":{"data":")" + other.data + R"(","cache":")" + other.cache + R"(","tmp":")" + other.temporary + R"("}})");
}

TEST(ShareCopy, CopiesOnceAndNeverOverwrites) {
  testing::TempDir root;
  for (auto d : {"data", "cache", "tmp"}) fs::create_directory(root / d);
  std::ofstream(root / "data/a.txt") << "shared";
  auto dirs = *open_app_root(root / "data", root / "cache", root / "tmp");
  const std::string grants = "fs.read app:/data";
  std::string to = root / "out.txt";
  EXPECT_EQ(share_copy(R"({"path":"app:/data/a.txt","to":")" + to + R"("})", grants, dirs.get()),
            R"({"file":")" + to + R"("})");
  std::ifstream in(to);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "shared");
  std::string again = share_copy(R"({"path":"app:/data/a.txt","to":")" + to + R"("})", grants, dirs.get());
  EXPECT_EQ(again, R"j({"error":"app:/data/a.txt: File exists (os error 17)"})j");
  EXPECT_EQ(share_copy(R"({"path":"app:/data/a.txt","to":"x"})", grants, nullptr),
            R"({"error":"app:/data/a.txt: this host has no app files"})");
  EXPECT_EQ(share_copy(R"({"path":"app:/cache/x","to":"x"})", grants, dirs.get()), R"({"error":"app:/cache/x: denied: fs.read"})");
  std::string opened = share_copy(R"({"path":"app:/data/a.txt","op":"shareOpen"})", grants, dirs.get());
  ASSERT_TRUE(opened.starts_with(R"({"fd":)")) << opened;
  int fd = std::stoi(opened.substr(6));
  EXPECT_EQ(::close(fd), 0);
}

}  // namespace
}  // namespace vorn
