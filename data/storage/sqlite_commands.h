#pragma once
// The SQLite commands of the storage service: their request model and the
// order of their checks. No SQLite engine is linked: a request that passes
// every check on a database file that resolves is answered that the engine
// is unlinked.
#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include <rapidjson/document.h>

#include "grants/grant_table.h"
#include "vorn/app_dirs.h"

namespace data::storage {

struct SqliteBlob {
  std::string bytes;
  bool operator==(const SqliteBlob&) const = default;
};
using SqliteParam = std::variant<std::monostate, std::int64_t, double, std::string, SqliteBlob>;

struct SqliteCommand {
  std::string kind;  // "query" or "execute"
  std::vector<SqliteParam> params;
  std::string sql;
};

inline constexpr std::size_t kMaxSqliteCommands = 10000;

std::expected<SqliteParam, std::string> parse_sqlite_param(const rapidjson::Value& value);
std::expected<SqliteCommand, std::string> parse_sqlite_command(const rapidjson::Value& value);
bool has_non_execute_command(const std::vector<SqliteCommand>& commands);

// The reply's error of a "sqlite" or "sqlite.transaction" request.
std::string sqlite_request_error(std::string_view op, const rapidjson::Value& args, const grants::GrantTable& grants,
                                 const vorn::AppDirectories* dirs);

}  // namespace data::storage
