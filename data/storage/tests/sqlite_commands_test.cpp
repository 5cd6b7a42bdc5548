#include "data/storage/sqlite_commands.h"

#include <gtest/gtest.h>

#include "data/storage/storage.h"
#include "vorn/tests/temp_dir.h"

namespace data::storage {
namespace {

std::string param_error(const std::string& json) {
  rapidjson::Document d;
  d.Parse(json.c_str());
  auto p = parse_sqlite_param(d);
  return p ? "(ok)" : p.error();
}

SqliteParam param(const std::string& json) {
  rapidjson::Document d;
  d.Parse(json.c_str());
  return *parse_sqlite_param(d);
}

TEST(SqliteParams, NumbersAndTaggedForms) {
  EXPECT_EQ(param("9007199254740991"), SqliteParam{std::int64_t{9007199254740991}});
  EXPECT_EQ(param_error("9007199254740992"), "unsafe SQLite integer; use a tagged integer");
  EXPECT_EQ(param_error("-9007199254740992"), "unsafe SQLite integer; use a tagged integer");
  EXPECT_EQ(param("2.5"), SqliteParam{2.5});
  EXPECT_EQ(param("3.0"), SqliteParam{std::int64_t{3}});
  EXPECT_EQ(param("-0.0"), SqliteParam{std::int64_t{0}});
  EXPECT_EQ(param("null"), SqliteParam{});
  EXPECT_EQ(param(R"j("text")j"), SqliteParam{std::string("text")});
  EXPECT_EQ(param(R"j({"integer":"9223372036854775807"})j"), SqliteParam{std::int64_t{INT64_MAX}});
  EXPECT_EQ(param(R"j({"integer":"-9223372036854775808"})j"), SqliteParam{std::int64_t{INT64_MIN}});
  EXPECT_EQ(param(R"j({"integer":"-0"})j"), SqliteParam{std::int64_t{0}});
  EXPECT_EQ(param_error(R"j({"integer":"9223372036854775808"})j"), "number too large to fit in target type");
  EXPECT_EQ(param_error(R"j({"integer":"-9223372036854775809"})j"), "number too small to fit in target type");
  EXPECT_EQ(param_error(R"j({"integer":"007"})j"), "invalid SQLite integer spelling");
  EXPECT_EQ(param_error(R"j({"integer":"+7"})j"), "invalid SQLite integer spelling");
  EXPECT_EQ(param_error(R"j({"integer":"7 "})j"), "invalid digit found in string");
  EXPECT_EQ(param_error(R"j({"integer":""})j"), "cannot parse integer from empty string");
  EXPECT_EQ(param_error(R"j({"integer":"-"})j"), "invalid digit found in string");
  EXPECT_EQ(param_error(R"j({"integer":7})j"), "storage: integer must be a string");
  EXPECT_EQ(param(R"j({"bytes":[]})j"), SqliteParam{SqliteBlob{}});
  EXPECT_EQ(param_error(R"j({"bytes":[256]})j"), "storage: invalid byte");
  EXPECT_EQ(param_error(R"j({"integer":"1","bytes":[]})j"), "invalid SQLite parameter");
  EXPECT_EQ(param_error("true"), "invalid SQLite parameter");
  EXPECT_EQ(param_error("[1]"), "invalid SQLite parameter");
}

struct SqliteRequests : ::testing::Test {
  vorn::testing::TempDir root;
  std::string run(const std::string& request, std::string grants = "sqlite.open app:/data") {
    std::optional<StorageConfig> config = StorageConfig{root / "data", root / "cache", root / "tmp"};
    return *run_storage_request(grants, config, nullptr, request, nullptr).reply;
  }
};

TEST_F(SqliteRequests, ChecksInOrderThenUnlinked) {
  const std::string ok = R"j({"kind":"execute","params":[1,"a"],"sql":"INSERT INTO t VALUES (?, ?)"})j";
  EXPECT_EQ(run(R"j({"version":1,"op":"sqlite","args":{"path":"app:/data/db","commands":[)j" + ok + "]}}"),
            R"j({"error":"Unlinked(\"sqlite\")"})j");
  EXPECT_EQ(run(R"j({"version":1,"op":"sqlite","args":{"path":"/db","commands":[]}})j"),
            R"j({"error":"portable storage needs an app:/ path"})j");
  std::string fk = run(R"j({"version":1,"op":"sqlite","args":{"path":"app:/data/db","foreignKeys":null,"commands":[]}})j");
  EXPECT_TRUE(fk.starts_with(R"j({"error":"storage: the SQLite request of a natively compiled source has no foreignKeys)j"))
      << fk;
  EXPECT_EQ(run(R"j({"version":1,"op":"sqlite","args":{"path":"app:/data/db"}})j"),
            R"j({"error":"storage: commands must be an array"})j");
  std::string many = R"j({"version":1,"op":"sqlite","args":{"path":"app:/data/db","commands":[)j";
  for (int i = 0; i < 10001; ++i) many += (i ? ",1" : "1");
  EXPECT_EQ(run(many + "]}}"), R"j({"error":"storage: too many SQLite commands"})j");
  EXPECT_EQ(run(R"j({"version":1,"op":"sqlite.transaction","args":{"path":"app:/data/db","commands":[{"kind":"query","params":[],"sql":"SELECT 1"}]}})j"),
            R"j({"error":"SQLite write transaction requires execute commands"})j");
  EXPECT_EQ(run(R"j({"version":1,"op":"sqlite.transaction","args":{"path":"app:/data/db","commands":[]}})j"),
            R"j({"error":"Unlinked(\"sqlite\")"})j");
  EXPECT_EQ(run(R"j({"version":1,"op":"sqlite","args":{"path":"app:/data/db","commands":[{"kind":"drop","params":[],"sql":""}]}})j"),
            R"j({"error":"invalid SQLite command kind"})j");
  EXPECT_EQ(run(R"j({"version":1,"op":"sqlite","args":{"path":"app:/data/db","commands":[{"kind":"query","sql":""}]}})j"),
            R"j({"error":"storage: params must be an array"})j");
  EXPECT_EQ(run(R"j({"version":1,"op":"sqlite","args":{"path":"app:/data/db","commands":[]}})j", ""),
            R"j({"error":"denied: sqlite.open"})j");
}

}  // namespace
}  // namespace data::storage
