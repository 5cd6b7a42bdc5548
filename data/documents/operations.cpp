#include "data/documents/operations.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cmath>

#include "base/white_space.h"
#include "data/documents/kept_documents.h"
#include "data/documents/registry.h"

namespace data::documents {
namespace {

enum class Op : std::uint8_t {
  OpenDocument,
  MintDocument,
  KeepDocument,
  KeptDocuments,
  KeptResolved,
  KeptRecents,
  ForgetDocuments,
  DocumentPermission,
  DocumentFolder,
};

struct OpRow {
  std::string_view name;
  Op op;
  bool opens_store;
};

constexpr std::array<OpRow, 9> kOps = {{
    {"openDocument", Op::OpenDocument, true},
    {"mintDocument", Op::MintDocument, true},
    {"keepDocument", Op::KeepDocument, true},
    {"keptDocuments", Op::KeptDocuments, true},
    {"keptResolved", Op::KeptResolved, true},
    {"keptRecents", Op::KeptRecents, true},
    {"forgetDocuments", Op::ForgetDocuments, false},
    {"documentPermission", Op::DocumentPermission, true},
    {"documentFolder", Op::DocumentFolder, true},
}};

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

std::string one_member(std::string_view key, std::string_view value) {
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  w.StartObject();
  w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
  w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string error_reply(std::string_view message) { return one_member("error", message); }

// A JSON number as an owner: negative, NaN or absent give 0, values past
// the unsigned 64-bit range its largest value.
std::uint64_t owner_of(const rapidjson::Value& request) {
  if (!request.IsObject()) return 0;
  auto it = request.FindMember("owner");
  if (it == request.MemberEnd() || !it->value.IsNumber()) return 0;
  if (it->value.IsUint64()) return it->value.GetUint64();
  double v = it->value.GetDouble();
  if (!(v > 0)) return 0;
  if (v >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}

std::string string_member(const rapidjson::Value& request, const char* key) {
  if (!request.IsObject()) return {};
  auto it = request.FindMember(key);
  if (it == request.MemberEnd() || !it->value.IsString()) return {};
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

bool bool_member(const rapidjson::Value& request, const char* key) {
  if (!request.IsObject()) return false;
  auto it = request.FindMember(key);
  return it != request.MemberEnd() && it->value.IsBool() && it->value.GetBool();
}

std::vector<std::string> recent_of(const rapidjson::Value& request) {
  std::vector<std::string> out;
  if (!request.IsObject()) return out;
  auto it = request.FindMember("recent");
  if (it == request.MemberEnd() || !it->value.IsArray()) return out;
  for (const auto& e : it->value.GetArray())
    if (e.IsString()) out.emplace_back(e.GetString(), e.GetStringLength());
  return out;
}

// An absolute path other than the root has a parent.
bool has_parent(const std::string& path) {
  return !path.empty() && path[0] == '/' && path.find_first_not_of('/') != std::string::npos;
}

// Opens (or finds) the app's kept store and links the owner to it.
void open_kept_store(const DocumentsCallContext& context, std::uint64_t owner) {
  if (context.app.empty() || !grants_keep_documents(context.grants_text)) return;
  if (!context.data_directory || !has_parent(*context.data_directory)) return;
  bool present = false;
  std::uint64_t next = 1;
  with_kept_store(context.app, [&](KeptDocumentStore* store) {
    if (store) {
      present = true;
      next = store->next();
    }
  });
  if (!present) {
    auto store = KeptDocumentStore::open(*context.data_directory);
    if (!store) return;
    next = store->next();
    register_kept_store(context.app, std::move(store));
  }
  set_window_app(owner, context.app);
  if (next > 1) raise_last_document_id(next - 1);
}

// Runs `body` on the owner's kept store, or with none.
template <typename F>
void with_owner_store(std::uint64_t owner, F&& body) {
  auto app = app_identity_of(owner);
  if (!app) {
    body(nullptr);
    return;
  }
  with_kept_store(*app, [&](KeptDocumentStore* store) { body(store); });
}

void notify(const std::vector<KeptWatcher>& watchers) {
  for (const auto& w : watchers)
    if (w) w();
}

std::string keep_document(const rapidjson::Value& request, std::uint64_t owner, const std::string& path) {
  if (bool_member(request, "sized")) {
    if (auto probe = probe_chosen_path(path); !probe) return error_reply(probe.error().message);
  }
  auto app = app_identity_of(owner);
  bool has_store = false;
  if (app) with_kept_store(*app, [&](KeptDocumentStore* store) { has_store = store != nullptr; });
  if (!has_store) return "{}";
  auto document_path = hold_document(path, owner, true);
  if (!document_path) return "{}";
  auto id = document_id_of(*document_path);
  auto info = id ? document_info(*id) : std::nullopt;
  struct stat st;
  if (!id || !info || ::stat(info->path.c_str(), &st) != 0) return "{}";
  set_document_owner(*id, *app);
  KeptDocument kept;
  kept.n = *id;
  kept.name = info->display_name;
  kept.directory = S_ISDIR(st.st_mode);
  kept.opened = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  kept.device = static_cast<std::uint64_t>(st.st_dev);
  kept.inode = static_cast<std::uint64_t>(st.st_ino);
  kept.path = info->path;
  kept.bookmark = string_member(request, "bookmark");
  bool kept_ok = false;
  std::vector<KeptWatcher> watchers;
  with_kept_store(*app, [&](KeptDocumentStore* store) {
    if (!store) return;
    kept_ok = !store->keep(std::move(kept));
    store->set_recent(recent_of(request));
    watchers = store->watchers();
  });
  notify(watchers);
  if (!kept_ok) return "{}";
  return one_member("doc", *document_path);
}

std::string kept_documents(std::uint64_t owner, const DocumentsCallContext& context) {
  std::optional<std::string> reply;
  with_owner_store(owner, [&](KeptDocumentStore* store) {
    if (!store) return;
    if (context.wake_document_watch) store->set_watcher(owner, context.wake_document_watch);
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("keep");
    w.Bool(true);
    w.Key("restore");
    w.StartArray();
    for (const auto& d : store->documents()) {
      w.StartObject();
      w.Key("bookmark");
      w.String(d.bookmark.data(), static_cast<rapidjson::SizeType>(d.bookmark.size()));
      w.Key("device");
      w.Uint64(d.device);
      w.Key("inode");
      w.Uint64(d.inode);
      w.Key("n");
      w.Uint64(d.n);
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    reply = std::string(buffer.GetString(), buffer.GetSize());
  });
  return reply ? *reply : std::string(R"({"keep":false})");
}

void kept_resolved(const rapidjson::Value& request, std::uint64_t owner, bool with_found) {
  std::vector<KeptWatcher> watchers;
  with_owner_store(owner, [&](KeptDocumentStore* store) {
    if (!store) return;
    store->set_recent(recent_of(request));
    if (with_found && request.IsObject()) {
      auto found = request.FindMember("found");
      if (found != request.MemberEnd() && found->value.IsArray()) {
        for (const auto& e : found->value.GetArray()) {
          if (!e.IsObject()) continue;
          auto n = e.FindMember("n"), path = e.FindMember("path"), bookmark = e.FindMember("bookmark");
          if (n == e.MemberEnd() || !n->value.IsUint64() || path == e.MemberEnd() || !path->value.IsString())
            continue;
          std::optional<std::string> mark;
          if (bookmark != e.MemberEnd() && bookmark->value.IsString())
            mark = std::string(bookmark->value.GetString(), bookmark->value.GetStringLength());
          (void)store->relocate(n->value.GetUint64(),
                                std::string(path->value.GetString(), path->value.GetStringLength()), mark);
        }
      }
    }
    watchers = store->watchers();
  });
  notify(watchers);
}

}  // namespace

bool grants_keep_documents(std::string_view grants_text) {
  while (!grants_text.empty()) {
    std::size_t end = grants_text.find('\n');
    std::string_view line = grants_text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (base::trim_white_space(line) == "doc.keep") return true;
    if (end == std::string_view::npos) break;
    grants_text.remove_prefix(end + 1);
  }
  return false;
}

std::vector<std::string> read_recent_list(std::string_view request) {
  rapidjson::Document doc;
  doc.Parse(request.data(), request.size());
  if (doc.HasParseError()) return {};
  return recent_of(doc);
}

std::optional<std::string> run_documents_operation(std::optional<std::string_view> op, std::string_view request,
                                                   const DocumentsCallContext& context) {
  if (!op) return std::nullopt;
  const OpRow* row = nullptr;
  for (const auto& r : kOps)
    if (r.name == *op) row = &r;
  if (!row) return std::nullopt;
  bool read_granted = context.granted && context.granted("fs.read", "doc:/");
  rapidjson::Document parsed;
  parsed.Parse(request.data(), request.size());
  if (parsed.HasParseError()) parsed.SetNull();
  std::uint64_t owner = owner_of(parsed);
  std::string path = string_member(parsed, "path");
  if (row->opens_store) open_kept_store(context, owner);

  switch (row->op) {
    case Op::OpenDocument: {
      std::optional<std::string> minted;
      if (read_granted) minted = register_opened_document(path, owner);
      return one_member("path", minted ? *minted : path);
    }
    case Op::MintDocument: {
      if (bool_member(parsed, "sized")) {
        auto registered = register_chosen_path(path, owner);
        if (!registered) return error_reply(registered.error().message);
        return one_member("doc", registered->document_path);
      }
      auto minted = hold_document(path, owner, false);
      if (!minted) return error_reply(path + " is not a file or folder");
      return one_member("doc", *minted);
    }
    case Op::KeepDocument:
      return keep_document(parsed, owner, path);
    case Op::KeptDocuments:
      return kept_documents(owner, context);
    case Op::KeptResolved:
      kept_resolved(parsed, owner, true);
      return "{}";
    case Op::KeptRecents:
      kept_resolved(parsed, owner, false);
      return "{}";
    case Op::ForgetDocuments: {
      with_owner_store(owner, [&](KeptDocumentStore* store) {
        if (store) store->set_watcher(owner, std::nullopt);
      });
      forget_window_documents(owner);
      return "{}";
    }
    case Op::DocumentPermission:
      return resolve_document_path(path, owner, false) ? R"({"granted":true})" : R"({"granted":false})";
    case Op::DocumentFolder: {
      auto folder = document_folder_path(path, owner);
      if (!folder) return "{}";
      return one_member("folder", *folder);
    }
  }
  return std::nullopt;
}

}  // namespace data::documents
