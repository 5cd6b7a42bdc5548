#include "data/storage/sqlite_commands.h"

#include <cmath>

#include "data/storage/storage.h"
#include "vorn/database_path.h"

namespace data::storage {
namespace {

// Signed 64-bit decimal with the standard texts of its faults.
std::expected<std::int64_t, std::string> read_i64(std::string_view t) {
  if (t.empty()) return std::unexpected("cannot parse integer from empty string");
  bool negative = false;
  std::string_view digits = t;
  if (digits[0] == '+' || digits[0] == '-') {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::unexpected("invalid digit found in string");
  unsigned __int128 v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::unexpected("invalid digit found in string");
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > (static_cast<unsigned __int128>(1) << 64)) v = static_cast<unsigned __int128>(1) << 64;
  }
  if (!negative && v > static_cast<unsigned __int128>(INT64_MAX)) return std::unexpected("number too large to fit in target type");
  if (negative && v > static_cast<unsigned __int128>(INT64_MAX) + 1) return std::unexpected("number too small to fit in target type");
  if (negative) return v == static_cast<unsigned __int128>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<std::int64_t>(v);
  return static_cast<std::int64_t>(v);
}

}  // namespace

std::expected<SqliteParam, std::string> parse_sqlite_param(const rapidjson::Value& v) {
  if (v.IsNull()) return SqliteParam{};
  if (v.IsString()) return SqliteParam{std::string(v.GetString(), v.GetStringLength())};
  if (v.IsNumber()) {
    double x = v.IsUint64() ? static_cast<double>(v.GetUint64()) : v.IsInt64() ? static_cast<double>(v.GetInt64()) : v.GetDouble();
    if (x - std::trunc(x) == 0) {
      if (std::fabs(x) > 9007199254740991.0) return std::unexpected("unsafe SQLite integer; use a tagged integer");
      return SqliteParam{static_cast<std::int64_t>(x)};
    }
    return SqliteParam{x};
  }
  if (v.IsObject() && v.MemberCount() == 1) {
    if (auto it = v.FindMember("integer"); it != v.MemberEnd()) {
      if (!it->value.IsString()) return std::unexpected("storage: integer must be a string");
      std::string_view text(it->value.GetString(), it->value.GetStringLength());
      auto n = read_i64(text);
      if (!n) return std::unexpected(n.error());
      if (std::to_string(*n) != text && text != "-0") return std::unexpected("invalid SQLite integer spelling");
      return SqliteParam{*n};
    }
    if (v.HasMember("bytes")) {
      auto bytes = data_arg(v);  // "bytes" as an array of 0..255
      if (!bytes) return std::unexpected(bytes.error());
      return SqliteParam{SqliteBlob{std::move(*bytes)}};
    }
  }
  return std::unexpected("invalid SQLite parameter");
}

std::expected<SqliteCommand, std::string> parse_sqlite_command(const rapidjson::Value& v) {
  static const rapidjson::Value kNull;
  const rapidjson::Value& c = v.IsObject() ? v : kNull;
  auto kind = string_arg(c, "kind");
  if (!kind) return std::unexpected(kind.error());
  if (*kind != "query" && *kind != "execute") return std::unexpected("invalid SQLite command kind");
  SqliteCommand out;
  out.kind = std::string(*kind);
  auto params = c.IsObject() ? c.FindMember("params") : c.MemberEnd();
  if (!c.IsObject() || params == c.MemberEnd() || !params->value.IsArray())
    return std::unexpected("storage: params must be an array");
  for (const auto& p : params->value.GetArray()) {
    auto param = parse_sqlite_param(p);
    if (!param) return std::unexpected(param.error());
    out.params.push_back(std::move(*param));
  }
  auto sql = string_arg(c, "sql");
  if (!sql) return std::unexpected(sql.error());
  out.sql = std::string(*sql);
  return out;
}

bool has_non_execute_command(const std::vector<SqliteCommand>& commands) {
  for (const auto& c : commands)
    if (c.kind != "execute") return true;
  return false;
}

std::string sqlite_request_error(std::string_view op, const rapidjson::Value& args, const grants::GrantTable& table,
                                 const vorn::AppDirectories* dirs) {
  auto path = string_arg(args, "path");
  if (!path) return path.error();
  if (!path->starts_with("app:/")) return "portable storage needs an app:/ path";
  if (args.IsObject() && args.HasMember("foreignKeys"))
    return "storage: the SQLite request of a natively compiled source has no foreignKeys mode; run the migration "
           "from the app's script entry file with a transaction whose foreignKeys option is \"check\"";
  auto commands = args.IsObject() ? args.FindMember("commands") : args.MemberEnd();
  if (!args.IsObject() || commands == args.MemberEnd() || !commands->value.IsArray())
    return "storage: commands must be an array";
  if (commands->value.Size() > kMaxSqliteCommands) return "storage: too many SQLite commands";
  std::vector<SqliteCommand> read;
  for (const auto& c : commands->value.GetArray()) {
    auto command = parse_sqlite_command(c);
    if (!command) return command.error();
    read.push_back(std::move(*command));
  }
  if (op == "sqlite.transaction" && has_non_execute_command(read))
    return "SQLite write transaction requires execute commands";
  auto resolved = vorn::database_path(table, dirs, *path);
  if (!resolved) return resolved.error().text();
  return "Unlinked(\"sqlite\")";
}

}  // namespace data::storage
