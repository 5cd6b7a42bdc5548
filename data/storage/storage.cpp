#include "data/storage/storage.h"

#include <openssl/evp.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>

#include "data/documents/document_service.h"
#include "data/storage/documents_ops.h"
#include "data/storage/image_ops.h"
#include "data/storage/sqlite_commands.h"
#include "grants/checks.h"
#include "vorn/durable.h"
#include "vorn/folders.h"

namespace data::storage {
namespace {

constexpr std::uint64_t kSafe = 9007199254740991ull;
const rapidjson::Value kNull;

const rapidjson::Value* member(const rapidjson::Value& args, const char* key) {
  if (!args.IsObject()) return nullptr;
  auto it = args.FindMember(key);
  return it == args.MemberEnd() ? nullptr : &it->value;
}

std::string must_be_string(const char* key) { return "storage: " + std::string(key) + " must be a string"; }

std::string error_reply(std::string_view message) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("error");
  w.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// The over-limit failure is no reply: the request fails.
StorageAnswer answer_error(const vorn::SysError& e) {
  std::string text = e.text();
  if (text == vorn::kByteLimitMessage || text == "filesystem: storage result exceeds its byte limit")
    return StorageAnswer{std::nullopt, std::string(vorn::kByteLimitMessage)};
  return StorageAnswer{error_reply(text), std::nullopt};
}

std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

bool is_well_known(std::string_view path) { return vorn::parse_well_known(path).has_value(); }

std::expected<std::uint64_t, std::string> whole_in_range(const rapidjson::Value* v, const char* key) {
  std::string message =
      "storage: " + std::string(key) + " must be a whole number from 0 to " + std::to_string(kSafe);
  if (v == nullptr || !v->IsNumber()) return std::unexpected(message);
  if (v->IsUint64()) {
    if (v->GetUint64() > kSafe) return std::unexpected(message);
    return v->GetUint64();
  }
  if (v->IsInt64()) return std::unexpected(message);
  double d = v->GetDouble();
  if (!(d >= 0 || d == 0) || d > static_cast<double>(kSafe) || std::floor(d) != d) return std::unexpected(message);
  return static_cast<std::uint64_t>(d);
}

}  // namespace

std::expected<std::string_view, std::string> string_arg(const rapidjson::Value& args, const char* key) {
  const auto* v = member(args, key);
  if (v == nullptr || !v->IsString()) return std::unexpected(must_be_string(key));
  return std::string_view(v->GetString(), v->GetStringLength());
}

std::expected<std::uint64_t, std::string> nonnegative_integer_arg(const rapidjson::Value& args, const char* key) {
  return whole_in_range(member(args, key), key);
}

std::expected<std::int64_t, std::string> safe_whole_arg(const rapidjson::Value& args, const char* key) {
  const auto* v = member(args, key);
  std::string message = "storage: " + std::string(key) + " must be a safe whole number";
  if (v == nullptr || !v->IsNumber()) return std::unexpected(message);
  if (v->IsInt64()) {
    std::int64_t i = v->GetInt64();
    if (i > static_cast<std::int64_t>(kSafe) || i < -static_cast<std::int64_t>(kSafe)) return std::unexpected(message);
    return i;
  }
  if (v->IsUint64()) return std::unexpected(message);
  double d = v->GetDouble();
  if (std::fabs(d) > static_cast<double>(kSafe) || std::floor(d) != d) return std::unexpected(message);
  return static_cast<std::int64_t>(d);
}

std::expected<std::uint64_t, std::string> plain_whole_arg(const rapidjson::Value& args, const char* key) {
  const auto* v = member(args, key);
  if (v == nullptr || !v->IsUint64() || v->IsDouble())
    return std::unexpected("storage: " + std::string(key) + " must be a whole number");
  return v->GetUint64();
}

bool is_app_or_doc_path(std::string_view path) {
  return path.size() >= 5 && (path.starts_with("app:/") || path.starts_with("doc:/"));
}

bool uses_host_files(std::string_view request) {
  rapidjson::Document doc;
  doc.Parse(request.data(), request.size());
  if (doc.HasParseError()) return false;
  const auto* op = member(doc, "op");
  std::string_view name = op && op->IsString() ? std::string_view(op->GetString(), op->GetStringLength()) : "";
  if (name == "fs.forgetDocument" || name == "fs.recentDocuments") return true;
  const auto* args = member(doc, "args");
  const auto* path = args ? member(*args, "path") : nullptr;
  if (args && args->IsObject() && path && path->IsString() && std::string_view(path->GetString()).starts_with("doc:/") &&
      path->GetStringLength() >= 5) {
    if (!op || !op->IsString()) return true;
    const auto* dest = member(*args, "destination");
    bool copies = name == "fs.copyFile" && dest && dest->IsString() && dest->GetStringLength() >= 5 &&
                  std::string_view(dest->GetString()).starts_with("app:/");
    if (!copies) return true;
  }
  return name.size() >= 3 && name.starts_with("fs.") && args && args->IsObject() && path && path->IsString() &&
         is_well_known(std::string_view(path->GetString(), path->GetStringLength()));
}

std::expected<std::string, std::string> parse_range_argument(const rapidjson::Value& args) {
  auto position = nonnegative_integer_arg(args, "position");
  if (!position) return std::unexpected(position.error());
  auto length = nonnegative_integer_arg(args, "length");
  if (!length) return std::unexpected(length.error());
  std::string text = std::to_string(*position) + " " + std::to_string(*length);
  const auto* expect = member(args, "expect");
  if (expect == nullptr || expect->IsNull()) return text;
  if (!expect->IsObject()) return std::unexpected("storage: expect must be a stat (modifiedMs and size)");
  auto modified = safe_whole_arg(*expect, "modifiedMs");
  if (!modified) return std::unexpected(modified.error());
  auto size = nonnegative_integer_arg(*expect, "size");
  if (!size) return std::unexpected(size.error());
  return text + " " + std::to_string(*modified) + " " + std::to_string(*size);
}

std::expected<std::string, std::string> data_arg(const rapidjson::Value& args) {
  const auto* text = member(args, "text");
  if (text && text->IsString()) return std::string(text->GetString(), text->GetStringLength());
  const auto* bytes = member(args, "bytes");
  if (!bytes || !bytes->IsArray()) return std::unexpected("storage: bytes must be an array");
  std::string out;
  for (const auto& b : bytes->GetArray()) {
    if (!b.IsUint64() || b.IsDouble() || b.GetUint64() > 255) return std::unexpected("storage: invalid byte");
    out.push_back(static_cast<char>(b.GetUint64()));
  }
  return out;
}

std::expected<FileOp, std::string> parse_file_op(std::string_view op, const rapidjson::Value& args) {
  if (op == "fs.flock" || op == "fs.unlock")
    return std::unexpected(std::string(op) + ": a TypeScript source's storage only, for now");
  std::optional<vorn::FsOp> kind;
  if (op.starts_with("fs.")) kind = vorn::fs_op_named(op.substr(3));
  if (!kind) return std::unexpected("unsupported storage operation " + std::string(op));
  FileOp out{*kind, std::nullopt, std::nullopt};
  switch (*kind) {
    case vorn::FsOp::ReadRange: {
      auto r = parse_range_argument(args);
      if (!r) return std::unexpected(r.error());
      out.bytes = *r;
      break;
    }
    case vorn::FsOp::WriteFile:
    case vorn::FsOp::AppendFile:
    case vorn::FsOp::AtomicWriteFile: {
      auto d = data_arg(args);
      if (!d) return std::unexpected(d.error());
      out.bytes = std::move(*d);
      break;
    }
    case vorn::FsOp::Rename:
    case vorn::FsOp::CopyFile: {
      auto d = string_arg(args, "destination");
      if (!d) return std::unexpected(d.error());
      out.second = std::string(*d);
      break;
    }
    case vorn::FsOp::Access:
    case vorn::FsOp::Chmod: {
      auto m = plain_whole_arg(args, "mode");
      if (!m) return std::unexpected(m.error());
      out.bytes = std::to_string(*m);
      break;
    }
    case vorn::FsOp::Symlink: {
      auto t = string_arg(args, "target");
      if (!t) return std::unexpected(t.error());
      out.bytes = std::string(*t);
      break;
    }
    case vorn::FsOp::Digest: {
      auto a = string_arg(args, "algorithm");
      if (!a) return std::unexpected(a.error());
      out.bytes = std::string(*a);
      break;
    }
    default:
      break;
  }
  return out;
}

std::string file_result_value(const vorn::FsResult& result) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          w.Null();
        } else if constexpr (std::is_same_v<T, vorn::FsBytes>) {
          std::string b64 = base64(r.bytes);
          w.StartObject();
          w.Key("base64");
          w.String(b64.data(), static_cast<rapidjson::SizeType>(b64.size()));
          w.EndObject();
        } else if constexpr (std::is_same_v<T, vorn::FsText>) {
          w.String(r.text.data(), static_cast<rapidjson::SizeType>(r.text.size()));
        } else if constexpr (std::is_same_v<T, vorn::FsNames>) {
          w.StartArray();
          for (const auto& n : r) w.String(n.data(), static_cast<rapidjson::SizeType>(n.size()));
          w.EndArray();
        } else {
          w.StartObject();
          w.Key("isDirectory");
          w.Bool(r.is_directory);
          w.Key("isFile");
          w.Bool(r.is_file);
          w.Key("isSymbolicLink");
          w.Bool(r.is_symbolic_link);
          w.Key("mode");
          w.Uint(r.mode);
          w.Key("modifiedMs");
          w.Int64(r.modified_ms);
          w.Key("size");
          w.Uint64(r.size);
          w.EndObject();
        }
      },
      result);
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::expected<vorn::SharedAppDirectories, std::string> open_app_storage_root(const std::optional<StorageConfig>& config) {
  if (!config) return std::unexpected("storage is unavailable in an unconfigured host");
  // The app's own store: owner-only folders.
  for (const auto* dir : {&config->data, &config->cache, &config->tmp}) {
    auto made = vorn::durable::make_dirs(*dir, 0700);
    if (!made) return std::unexpected(made.error().text());
  }
  auto root = vorn::open_app_root(config->data, config->cache, config->tmp);
  if (!root) return std::unexpected(root.error().text());
  return *root;
}

bool write_touches_read_grant(const grants::GrantTable& table, std::string_view op, const rapidjson::Value& args,
                              const rapidjson::Value* result) {
  std::vector<const rapidjson::Value*> paths;
  if (op == "fs.rm" || op == "fs.mkdir" || op == "fs.writeFile" || op == "fs.appendFile" || op == "fs.atomicWriteFile") {
    paths.push_back(member(args, "path"));
  } else if (op == "fs.rename") {
    paths.push_back(member(args, "path"));
    paths.push_back(member(args, "destination"));
  } else if (op == "fs.copyFile" || op == "fs.compressImage") {
    paths.push_back(member(args, "destination"));
  } else if (op == "fs.transformImage" && result != nullptr) {
    paths.push_back(member(*result, "path"));
  } else {
    return false;
  }
  for (const auto* p : paths) {
    if (p == nullptr || !p->IsString()) continue;
    std::string_view path(p->GetString(), p->GetStringLength());
    if (!path.starts_with("app:/")) continue;
    auto parsed = vorn::AppPath::parse(path);
    if (!parsed) continue;
    std::vector<std::string> segments{std::string(vorn::kAppDirNames[static_cast<std::size_t>(parsed->dir)])};
    segments.insert(segments.end(), parsed->segments.begin(), parsed->segments.end());
    for (const auto& g : table) {
      if (g.kind != grants::GrantKind::FsRead || g.target.empty() || g.target[0] != "app:") continue;
      std::vector<std::string> grant(g.target.begin() + 1, g.target.end());
      std::size_t n = std::min(grant.size(), segments.size());
      if (std::equal(grant.begin(), grant.begin() + static_cast<std::ptrdiff_t>(n), segments.begin())) return true;
    }
  }
  return false;
}

std::optional<std::string> precheck_read_range(std::string_view grant_text, std::string_view request) {
  if (request.size() > kStorageLimit) return error_reply("storage request exceeds its byte limit");
  rapidjson::Document doc;
  doc.Parse(request.data(), request.size());
  if (doc.HasParseError() || !doc.IsObject()) return std::nullopt;
  const auto* version = member(doc, "version");
  const auto* op = member(doc, "op");
  if (!version || !version->IsInt() || version->GetInt() != 1 || !op || !op->IsString() ||
      std::string_view(op->GetString(), op->GetStringLength()) != "fs.readRange")
    return std::nullopt;
  auto table = grants::parse_grants(grants::grant_lines_for_parse(grant_text));
  if (!table) return error_reply(table.error());
  const rapidjson::Value& args = member(doc, "args") ? *member(doc, "args") : kNull;
  auto path = string_arg(args, "path");
  if (!path) return error_reply(path.error());
  if (!path->starts_with("app:/")) return error_reply("portable storage needs an app:/ path");
  auto range = parse_range_argument(args);
  if (!range) return error_reply(range.error());
  auto parsed = vorn::AppPath::parse(*path);
  if (!parsed) return error_reply(parsed.error().text());
  if (!grants::grants_allow(*table, grants::GrantRequest::named(grants::RequestKind::FsRead, *path)))
    return error_reply("denied: fs.read");
  return std::nullopt;
}

StorageAnswer run_storage_request(std::string_view grant_text, const std::optional<StorageConfig>& config,
                                  const vorn::DocumentService* documents, std::string_view request,
                                  std::atomic<std::uint8_t>* changed) {
  if (request.size() > kStorageLimit) return {error_reply("storage request exceeds its byte limit"), std::nullopt};
  rapidjson::Document doc;
  doc.Parse(request.data(), request.size());
  const rapidjson::Value* version = doc.HasParseError() ? nullptr : member(doc, "version");
  if (!version || !version->IsInt() || version->GetInt() != 1 || version->IsDouble())
    return {error_reply("unsupported storage protocol"), std::nullopt};
  auto op_arg = string_arg(doc, "op");
  if (!op_arg) return {error_reply(op_arg.error()), std::nullopt};
  std::string op(*op_arg);
  const rapidjson::Value& args = member(doc, "args") ? *member(doc, "args") : kNull;
  auto table = grants::parse_grants(grants::grant_lines_for_parse(grant_text));
  if (!table) return {error_reply("the app's grants did not parse: " + table.error()), std::nullopt};

  if (op == "sqlite" || op == "sqlite.transaction") {
    auto path = string_arg(args, "path");
    vorn::SharedAppDirectories root;
    if (path && path->starts_with("app:/")) {
      auto opened = open_app_storage_root(config);
      if (!opened) return {error_reply(opened.error()), std::nullopt};
      root = *opened;
    }
    return {error_reply(sqlite_request_error(op, args, *table, root.get())), std::nullopt};
  }
  if (op == "fs.compressImage" || op == "fs.transformImage") {
    auto source = string_arg(args, "path");
    auto destination = string_arg(args, "destination");
    vorn::SharedAppDirectories root;
    if (source && destination && destination->starts_with("app:/")) {
      auto opened = open_app_storage_root(config);
      if (!opened) return {error_reply(opened.error()), std::nullopt};
      root = *opened;
    }
    auto window_of = dynamic_cast<const documents::RegistryDocumentService*>(documents);
    auto reply = image_storage_op(*table, root.get(), window_of ? window_of->window() : 0, op == "fs.transformImage", args);
    if (!reply) return {error_reply(reply.error()), std::nullopt};
    if (changed != nullptr && write_touches_read_grant(*table, op, args, nullptr)) changed->store(1, std::memory_order_release);
    return {*reply, std::nullopt};
  }
  auto path = string_arg(args, "path");
  if (!path) return {error_reply(path.error()), std::nullopt};
  bool app = path->starts_with("app:/");
  bool doc_path = path->starts_with("doc:/");
  bool well_known = op.starts_with("fs.") && is_well_known(*path);
  if (!app && !doc_path && !well_known) return {error_reply("portable storage needs an app:/ path"), std::nullopt};
  auto file_op = parse_file_op(op, args);
  if (!file_op) return {error_reply(file_op.error()), std::nullopt};
  if (app && file_op->second && !file_op->second->starts_with("app:/") && !is_well_known(*file_op->second))
    return {error_reply("portable storage needs an app:/ destination"), std::nullopt};

  vorn::SharedAppDirectories root;
  bool needs_root = app || (file_op->second && file_op->second->starts_with("app:/"));
  if (needs_root) {
    auto opened = open_app_storage_root(config);
    if (!opened) return {error_reply(opened.error()), std::nullopt};
    root = *opened;
  }
  std::optional<std::string_view> second;
  if (file_op->second) second = *file_op->second;
  std::optional<std::string_view> bytes;
  if (file_op->bytes) bytes = *file_op->bytes;
  auto result = vorn::run_storage_fs_op_with_documents(*table, root.get(), documents, file_op->kind, *path, second,
                                                       bytes);
  if (!result) return answer_error(result.error());
  std::string reply = file_result_value(*result);
  if (reply.size() > kStorageLimit) return {std::nullopt, std::string(vorn::kByteLimitMessage)};
  if (changed != nullptr && write_touches_read_grant(*table, op, args, nullptr))
    changed->store(1, std::memory_order_release);
  return {std::move(reply), std::nullopt};
}

StorageAnswer run_window_storage_request(std::string_view grant_text, const std::optional<StorageConfig>& config,
                                         std::uint64_t window, std::string_view request,
                                         std::atomic<std::uint8_t>* changed) {
  if (request.size() > kStorageLimit) return {error_reply("storage request exceeds its byte limit"), std::nullopt};
  rapidjson::Document doc;
  doc.Parse(request.data(), request.size());
  const rapidjson::Value* version = doc.HasParseError() ? nullptr : member(doc, "version");
  if (version && version->IsInt() && version->GetInt() == 1) {
    const auto* op = member(doc, "op");
    const rapidjson::Value& args = member(doc, "args") ? *member(doc, "args") : kNull;
    if (op && op->IsString()) {
      std::string_view name(op->GetString(), op->GetStringLength());
      if (auto kept = kept_document_op(grant_text, name, args, window)) return {*kept, std::nullopt};
      const auto* path = member(args, "path");
      if (path && path->IsString() && is_app_or_doc_path(std::string_view(path->GetString(), path->GetStringLength())) &&
          std::string_view(path->GetString()).starts_with("doc:/")) {
        auto table = grants::parse_grants(grants::grant_lines_for_parse(grant_text));
        if (!table) return {error_reply("the app's grants did not parse: " + table.error()), std::nullopt};
        vorn::SharedAppDirectories root;
        const auto* dest = member(args, "destination");
        if (name == "fs.copyFile" && dest && dest->IsString() && std::string_view(dest->GetString()).starts_with("app:/")) {
          auto opened = open_app_storage_root(config);
          if (!opened) return {error_reply(opened.error()), std::nullopt};
          root = *opened;
        }
        std::optional<std::string> failure;
        std::string reply = document_file_op(*table, root.get(), name, args, window, failure);
        if (failure) return {std::nullopt, failure};
        return {reply, std::nullopt};
      }
    }
  }
  documents::RegistryDocumentService service(window);
  return run_storage_request(grant_text, config, &service, request, changed);
}

}  // namespace data::storage
