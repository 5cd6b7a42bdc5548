#include "vorn/context/store_seed.h"

#include <fcntl.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <set>

#include "base/debug_text.h"
#include "base/utf.h"
#include "grants/checks.h"
#include "grants/words.h"
#include "vorn/kv.h"

namespace vorn {
namespace {

std::mutex g_seed_lock;
std::map<std::string, SeedPairs>& window_table() {
  static std::map<std::string, SeedPairs> table;
  return table;
}
std::map<std::string, SeedPairs>& secret_table() {
  static std::map<std::string, SeedPairs> table;
  return table;
}

std::string stored(std::string_view message) { return "stored: " + std::string(message); }

bool is_state_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Reads the seed file without following a link; it is removed once read.
std::expected<std::string, std::string> read_seed_file(std::string path, const EnvReader& env) {
  if (!base::is_valid_utf8(path)) return std::unexpected(stored("seed file path must be UTF-8"));
  if (path.starts_with("~/")) {
    auto home = env("HOME");
    if (!home) return std::unexpected(stored("seed file path needs HOME"));
    std::string rest = path.substr(2);
    path = home->ends_with('/') ? *home + rest : *home + "/" + rest;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(stored("seed file could not be inspected"));
  if (!S_ISREG(st.st_mode)) {
    ::unlink(path.c_str());  // a folder stays
    return std::unexpected(stored("seed file must be a regular file"));
  }
  std::string text;
  bool ok = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat opened {};
    ok = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    char buffer[65536];
    while (ok) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
  }
  ::unlink(path.c_str());
  if (!ok || !base::is_valid_utf8(text)) return std::unexpected(stored("seed file could not be read"));
  return text;
}

std::expected<SeedPairs, std::string> parse_payload(std::string_view payload) {
  rapidjson::Document doc;
  doc.Parse(payload.data(), payload.size());
  auto invalid = std::unexpected(stored("invalid stored seed payload"));
  if (doc.HasParseError() || !doc.IsArray()) return invalid;
  SeedPairs pairs;
  for (const auto& element : doc.GetArray()) {
    if (!element.IsArray() || element.Size() != 2 || !element[0].IsString() || !element[1].IsString()) return invalid;
    pairs.emplace_back(std::string(element[0].GetString(), element[0].GetStringLength()),
                       std::string(element[1].GetString(), element[1].GetStringLength()));
  }
  return pairs;
}

struct SecretSets {
  std::set<std::string> presence_locked;
  std::set<std::string> kept;
};

SecretSets secret_sets(std::string_view grant_text) {
  SecretSets sets;
  for (auto raw : grants::grant_text_lines(grant_text)) {
    auto line = grants::trim_unicode_space(raw);
    if (line.empty()) continue;
    auto words = grants::grant_line_words(line);
    if (words.size() < 2 || words[0] != "secret.keep") continue;
    sets.kept.emplace(words[1]);
    if (grants::secret_keep_policy(line)) sets.presence_locked.emplace(words[1]);
  }
  return sets;
}

bool plain_keep_line(std::string_view name) {
  std::string text = "secret.keep " + std::string(name);
  for (auto raw : grants::grant_text_lines(text)) {
    auto words = grants::grant_line_words(grants::trim_unicode_space(raw));
    if (words.size() >= 2 && words[0] == "secret.keep" && words[1] == name) return true;
  }
  return false;
}

}  // namespace

std::string quoted_text(std::string_view text) {
  std::string out;
  base::append_debug_quoted(out, text);
  return out;
}

std::optional<std::string> seed_agent_store(StartKind start, const EnvReader& env, const std::string& scratch_root,
                                            std::string_view grant_text, const std::string& kv_directory) {
  {
    // The store was just emptied: so are the secrets seeded for it before.
    std::lock_guard<std::mutex> guard(g_seed_lock);
    secret_table().erase(scratch_root);
  }
  std::string payload;
  auto file = development_switch(start, "LORAM_AGENT_STORED_FILE", env);
  if (file && !file->empty()) {
    auto text = read_seed_file(*file, env);
    if (!text) return text.error();
    payload = std::move(*text);
  } else if (auto inline_payload = development_switch(start, "LORAM_AGENT_STORED", env)) {
    if (!base::is_valid_utf8(*inline_payload)) return stored("expected UTF-8");
    payload = std::move(*inline_payload);
  } else {
    return std::nullopt;
  }
  auto pairs = parse_payload(payload);
  if (!pairs) return pairs.error();

  SecretSets sets = secret_sets(grant_text);
  bool memory_store = development_switch(start, "LORAM_STORE", env) == std::optional<std::string>("memory");
  FileStore kv(kv_directory);
  SeedPairs windows;
  SeedPairs secrets;
  auto flush_secrets = [&] {
    if (secrets.empty()) return;
    std::lock_guard<std::mutex> guard(g_seed_lock);
    auto& list = secret_table()[scratch_root];
    for (auto& pair : secrets) list.push_back(std::move(pair));
    secrets.clear();
  };
  for (auto& [name, value] : *pairs) {
    std::string_view secret_name;
    std::string_view word;
    if (name.starts_with("#oauth.")) {
      secret_name = std::string_view(name).substr(7);
      word = "signed-in";
    } else if (name.starts_with("#secret.")) {
      secret_name = std::string_view(name).substr(8);
      word = "secret";
    }
    if (!word.empty()) {
      if (!plain_keep_line(secret_name) || !memory_store) {
        flush_secrets();
        return stored(std::string(word) + "' needs a plain secret in the test store");
      }
      std::string n(secret_name);
      if (sets.presence_locked.contains(n)) {
        flush_secrets();
        return stored("secret " + quoted_text(n) + " is presence-locked and cannot be seeded");
      }
      if (!sets.kept.contains(n)) {
        flush_secrets();
        return stored("secret " + quoted_text(n) + " requires a plain secret.keep grant");
      }
      secrets.emplace_back(std::move(n), value);
      continue;
    }
    if (name.starts_with("#window.")) {
      std::string_view n = std::string_view(name).substr(8);
      if (!is_state_name(n)) {
        flush_secrets();
        return stored("invalid state name " + quoted_text(n));
      }
      windows.emplace_back("loram.state.#window." + std::string(n), value);
      continue;
    }
    if (!is_state_name(name)) {
      flush_secrets();
      return stored("invalid state name " + quoted_text(name));
    }
    if (auto written = kv.write("loram.state", name, value); !written) {
      flush_secrets();
      return stored(name + ": " + written.error().text());
    }
  }
  flush_secrets();
  if (!windows.empty()) {
    std::lock_guard<std::mutex> guard(g_seed_lock);
    window_table()[scratch_root] = std::move(windows);
  }
  return std::nullopt;
}

std::function<std::optional<std::string>(const std::string& root)> agent_store_seeder(StartKind start, EnvReader env,
                                                                                     std::string grant_text) {
  return [start, env = std::move(env), grant_text = std::move(grant_text)](const std::string& root) {
    return seed_agent_store(start, env, root, grant_text, root + "/kv");
  };
}

SeedPairs take_window_seeds(const std::string& scratch_root) {
  std::lock_guard<std::mutex> guard(g_seed_lock);
  auto node = window_table().extract(scratch_root);
  return node ? std::move(node.mapped()) : SeedPairs{};
}

SeedPairs take_secret_seeds(const std::string& scratch_root) {
  std::lock_guard<std::mutex> guard(g_seed_lock);
  auto node = secret_table().extract(scratch_root);
  return node ? std::move(node.mapped()) : SeedPairs{};
}

}  // namespace vorn
