#include "data/storage/storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "vorn/tests/temp_dir.h"

namespace data::storage {
namespace {

namespace fs = std::filesystem;

struct StorageFixture : ::testing::Test {
  vorn::testing::TempDir root;
  std::optional<StorageConfig> config;
  std::string grants = "fs.read app:/\nfs.write app:/data";
  std::atomic<std::uint8_t> changed{0};
  void SetUp() override { config = StorageConfig{root / "app/data", root / "app/cache", root / "app/tmp"}; }
  std::string run(const std::string& request) {
    auto a = run_storage_request(grants, config, nullptr, request, &changed);
    return a.reply ? *a.reply : "(failed: " + *a.request_failure + ")";
  }
};

TEST_F(StorageFixture, Envelope) {
  EXPECT_EQ(run(R"({"version":1.0,"op":"fs.stat","args":{"path":"app:/data"}})"),
            R"({"error":"unsupported storage protocol"})");
  EXPECT_EQ(run(R"({"op":"fs.stat"})"), R"({"error":"unsupported storage protocol"})");
  EXPECT_EQ(run(R"([1])"), R"({"error":"unsupported storage protocol"})");
  EXPECT_EQ(run(R"({"version":1})"), R"({"error":"storage: op must be a string"})");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.stat"})"), R"({"error":"storage: path must be a string"})");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.open","args":{"path":"app:/data/x"}})"),
            R"({"error":"unsupported storage operation fs.open"})");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.flock","args":{"path":"app:/data/x"}})"),
            R"({"error":"fs.flock: a TypeScript source's storage only, for now"})");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.stat","args":{"path":"/etc/passwd"}})"),
            R"({"error":"portable storage needs an app:/ path"})");
  std::string big(kStorageLimit + 1, ' ');
  EXPECT_EQ(run(big), R"({"error":"storage request exceeds its byte limit"})");
  config.reset();
  EXPECT_EQ(run(R"({"version":1,"op":"fs.stat","args":{"path":"app:/data"}})"),
            R"({"error":"storage is unavailable in an unconfigured host"})");
}

TEST_F(StorageFixture, WritesReadsAndReplies) {
  EXPECT_EQ(run(R"({"version":1,"op":"fs.writeFile","args":{"path":"app:/data/a.txt","text":"hello world!","bytes":[1]}})"),
            "null");
  EXPECT_EQ((fs::status(root / "app/data").permissions() & fs::perms::all), fs::perms::owner_all);
  EXPECT_EQ(run(R"({"version":1,"op":"fs.readFile","args":{"path":"app:/data/a.txt"}})"),
            R"({"base64":"aGVsbG8gd29ybGQh"})");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.writeFile","args":{"path":"app:/data/b","text":5,"bytes":[0,255]}})"), "null");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.readFile","args":{"path":"app:/data/b"}})"), R"({"base64":"AP8="})");
  for (auto bad : {"[1.0]", "[-1]", "[256]", "[\"a\"]"})
    EXPECT_EQ(run(std::string(R"({"version":1,"op":"fs.writeFile","args":{"path":"app:/data/c","bytes":)") + bad + "}}"),
              R"({"error":"storage: invalid byte"})")
        << bad;
  EXPECT_EQ(run(R"({"version":1,"op":"fs.writeFile","args":{"path":"app:/data/c","bytes":{}}})"),
            R"({"error":"storage: bytes must be an array"})");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.readRange","args":{"path":"app:/data/a.txt","position":3.0,"length":2}})"),
            R"({"base64":"bG8="})");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.readRange","args":{"path":"app:/data/a.txt","position":-1,"length":2}})"),
            R"({"error":"storage: position must be a whole number from 0 to 9007199254740991"})");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.readRange","args":{"path":"app:/data/a.txt","position":9007199254740992,"length":2}})"),
            R"({"error":"storage: position must be a whole number from 0 to 9007199254740991"})");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.readRange","args":{"path":"app:/data/a.txt","position":0,"length":2,"expect":5}})"),
            R"x({"error":"storage: expect must be a stat (modifiedMs and size)"})x");
  std::string stat = run(R"({"version":1,"op":"fs.stat","args":{"path":"app:/data/a.txt"}})");
  EXPECT_TRUE(stat.starts_with(R"({"isDirectory":false,"isFile":true,"isSymbolicLink":false,"mode":384,"modifiedMs":)"))
      << stat;
  EXPECT_TRUE(stat.ends_with(R"(,"size":12})")) << stat;
  EXPECT_EQ(run(R"({"version":1,"op":"fs.chmod","args":{"path":"app:/data/a.txt","mode":420.0}})"),
            R"({"error":"storage: mode must be a whole number"})");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.chmod","args":{"path":"app:/data/a.txt","mode":420}})"), "null");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.rename","args":{"path":"app:/data/a.txt","destination":"doc:/1/b"}})"),
            R"({"error":"portable storage needs an app:/ destination"})");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.writeFile","args":{"path":"app:/cache/x","text":"x"}})"),
            R"({"error":"denied: fs.write"})");
  EXPECT_EQ(run(R"({"version":1,"op":"fs.readdir","args":{"path":"app:/data"}})"), R"(["a.txt","b"])");
}

TEST_F(StorageFixture, ChangedFlagAndReadGrants) {
  grants = "fs.read app:/data/notes\nfs.write app:/data";
  changed = 0;
  run(R"({"version":1,"op":"fs.mkdir","args":{"path":"app:/data/other"}})");
  EXPECT_EQ(changed.load(), 0);
  run(R"({"version":1,"op":"fs.mkdir","args":{"path":"app:/data/notes/today"}})");
  EXPECT_EQ(changed.load(), 1);
  rapidjson::Document args;
  args.Parse(R"({"path":"app:/data/notes/today"})");
  auto deeper = grants::parse_grants("fs.read app:/data/notes/today/june");
  EXPECT_TRUE(write_touches_read_grant(*deeper, "fs.mkdir", args, nullptr));
  auto sibling = grants::parse_grants("fs.read app:/data/note");
  EXPECT_FALSE(write_touches_read_grant(*sibling, "fs.mkdir", args, nullptr));
  EXPECT_FALSE(write_touches_read_grant(*deeper, "fs.stat", args, nullptr));
}

TEST(StorageChecks, HostFilesAndPrecheck) {
  EXPECT_TRUE(uses_host_files(R"({"op":"fs.stat","args":{"path":"desktop:/a.txt"}})"));
  EXPECT_FALSE(uses_host_files(R"({"op":"fs.stat","args":{"path":"app:/a.txt"}})"));
  EXPECT_FALSE(uses_host_files(R"({"op":"fs.copyFile","args":{"path":"doc:/1/a","destination":"app:/data/a"}})"));
  EXPECT_TRUE(uses_host_files(R"({"op":"fs.recentDocuments"})"));
  EXPECT_TRUE(is_app_or_doc_path("app:/"));
  EXPECT_FALSE(is_app_or_doc_path("app:"));
  EXPECT_FALSE(is_app_or_doc_path("App:/x"));
  EXPECT_EQ(precheck_read_range("fs.read app:/", R"({"version":1,"op":"fs.readRange","args":{"path":"doc:/1/a","position":0,"length":1}})"),
            R"({"error":"portable storage needs an app:/ path"})");
  EXPECT_EQ(precheck_read_range("fs.read app:/", R"({"version":1,"op":"fs.readRange","args":{"path":"app:/data/a","position":0,"length":1}})"),
            std::nullopt);
  EXPECT_EQ(precheck_read_range("", R"({"version":1,"op":"fs.readRange","args":{"path":"app:/data/a","position":0,"length":1}})"),
            R"({"error":"denied: fs.read"})");
  EXPECT_EQ(precheck_read_range("", R"({"version":1,"op":"fs.stat","args":{}})"), std::nullopt);
}

}  // namespace
}  // namespace data::storage
