#include "vorn/context/scratch_roots.h"

#include <fcntl.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "grants/checks.h"
#include "vorn/durable.h"
#include "vorn/process.h"
#include "vorn/staging.h"

namespace vorn {
namespace {

std::mutex g_mutex;
std::map<std::string, AgentScratchRoots> g_roots;
std::string g_base;

std::string hex_of(std::string_view bytes) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

void remove_base() {
  if (g_base.empty()) return;
  std::size_t slash = g_base.find_last_of('/');
  std::string parent = slash == 0 ? "/" : g_base.substr(0, slash);
  int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)remove_tree_at(fd, g_base.substr(slash + 1));  // a link there is unlinked, not followed
  ::close(fd);
}

// The process's scratch base: created owner-only under a name no one can
// guess beforehand, so nothing planted in the shared temporary folder is used.
const std::string& scratch_base() {
  if (!g_base.empty()) return g_base;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && tmp[0] == '/' ? tmp : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  for (int attempt = 0; attempt < 16; ++attempt) {
    unsigned char raw[8];
    if (::getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) continue;
    std::string candidate = dir + "/loram-agent-" + std::to_string(::getpid()) + "-" +
                            hex_of(std::string_view(reinterpret_cast<char*>(raw), sizeof raw));
    if (::mkdir(candidate.c_str(), 0700) == 0) {
      g_base = candidate;
      register_exit_hook(remove_base);
      break;
    }
  }
  return g_base;
}

std::string json_object(std::string_view key, std::string_view text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
  w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

AgentScratchRoots agent_scratch_roots(std::string_view identity) {
  std::lock_guard guard(g_mutex);
  std::string key(identity);
  auto it = g_roots.find(key);
  if (it != g_roots.end()) return it->second;
  std::string base = scratch_base() + "/" + hex_of(identity);
  AgentScratchRoots roots{base + "/data", base + "/cache", base + "/temporary"};
  g_roots.emplace(key, roots);
  return roots;
}

void record_app_storage_roots(std::string_view identity, AgentScratchRoots roots) {
  std::lock_guard guard(g_mutex);
  g_roots[std::string(identity)] = std::move(roots);
}

std::string agent_roots_json(std::string_view identity) {
  AgentScratchRoots roots = agent_scratch_roots(identity);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("roots");
  w.StartObject();
  w.Key("data");
  w.String(roots.data.c_str());
  w.Key("cache");
  w.String(roots.cache.c_str());
  w.Key("tmp");
  w.String(roots.temporary.c_str());
  w.EndObject();
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string share_copy(std::string_view request_json, std::string_view grant_text, const AppDirectories* dirs) {
  rapidjson::Document request;
  request.Parse(request_json.data(), request_json.size());
  auto text = [&](const char* key) -> std::string {
    if (request.HasParseError() || !request.IsObject()) return {};
    auto it = request.FindMember(key);
    return it != request.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength())
                                                             : std::string();
  };
  std::string path = text("path"), to = text("to"), op = text("op");
  if (dirs == nullptr) return json_object("error", path + ": this host has no app files");
  auto table = grants::parse_grants(grants::grant_lines_for_parse(grant_text));
  if (!table) return json_object("error", path + ": the app's grants did not parse: " + table.error());
  auto source = open_app_file_for_read(*dirs, *table, path);
  if (!source) return json_object("error", path + ": " + source.error().text());
  if (op == "shareOpen") {
    int fd = source->release();
    return "{\"fd\":" + std::to_string(fd) + "}";
  }
  struct stat st;
  if (::fstat(source->get(), &st) != 0) return json_object("error", path + ": " + os_error_text(errno));
  std::string too_large = path + ": larger than the 64 MB a share copies";
  if (static_cast<std::uint64_t>(st.st_size) > kShareCopyLimit) return json_object("error", too_large);
  // A new file: never one that exists, never through a link.
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (out < 0) return json_object("error", path + ": " + os_error_text(errno));
  UniqueFd dest(out);
  std::uint64_t copied = 0;
  char buffer[8192];
  std::string failure;
  for (;;) {
    ssize_t n = ::read(source->get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = path + ": " + os_error_text(errno);
      break;
    }
    if (n == 0) break;
    copied += static_cast<std::uint64_t>(n);
    if (copied > kShareCopyLimit) {
      failure = too_large;
      break;
    }
    if (auto w = durable::write_all(dest.get(), std::string_view(buffer, static_cast<std::size_t>(n))); !w) {
      failure = path + ": " + w.error().text();
      break;
    }
  }
  dest.reset();
  if (!failure.empty()) {
    ::unlink(to.c_str());
    return json_object("error", failure);
  }
  return json_object("file", to);
}

}  // namespace vorn
