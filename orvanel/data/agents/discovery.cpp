#include "orvanel/data/agents/discovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "base/utf.h"
#include "base/white_space.h"

extern char** environ;

namespace orvanel::agents {

namespace {

std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v && base::is_valid_utf8(v) ? std::string(v) : std::string();
}

std::string cut_chars(std::string_view text, std::size_t max_chars) {
  std::size_t pos = 0, count = 0;
  while (pos < text.size() && count < max_chars) {
    base::decode_utf8(text, pos);
    ++count;
  }
  return std::string(text.substr(0, pos));
}

}  // namespace

std::vector<std::string> agent_search_dirs(std::string_view home) {
  std::vector<std::string> dirs;
  const char* path = std::getenv("PATH");
  std::string_view p = path && base::is_valid_utf8(path) ? std::string_view(path)
                                                          : std::string_view("/usr/bin:/bin:/usr/sbin:/sbin");
  std::size_t at = 0;
  while (at <= p.size()) {
    std::size_t colon = p.find(':', at);
    if (colon == std::string_view::npos) colon = p.size();
    std::string_view entry = p.substr(at, colon - at);
    if (!entry.empty() && entry.front() == '/') dirs.emplace_back(entry);
    at = colon + 1;
  }
  if (!home.empty() && home.front() == '/') {
    for (const char* sub : {".local/bin", ".local/share/mise/shims", ".claude/local", ".bun/bin", ".cargo/bin",
                            ".npm-global/bin"})
      dirs.push_back((std::filesystem::path(home) / sub).string());
  }
  dirs.emplace_back("/opt/homebrew/bin");
  dirs.emplace_back("/usr/local/bin");
  return dirs;
}

bool is_runnable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

std::optional<std::string> find_claude_cli() {
  if (std::getenv("LORAM_AGENT")) {
    const char* gate = std::getenv("ORVANEL_INTEGRATION");
    if (!gate || std::string_view(gate) != "1") return std::nullopt;
  }
  using Clock = std::chrono::steady_clock;
  static std::mutex lock;
  static Clock::time_point computed_at = Clock::now() - std::chrono::seconds(60);
  static std::optional<std::string> cached;
  std::lock_guard guard(lock);
  auto elapsed = Clock::now() - computed_at;
  if (elapsed < std::chrono::seconds(30)) return cached;
  const std::string home = env_text("HOME");
  std::optional<std::string> found;
  for (const std::string& candidate : {home + "/.local/bin/claude", home + "/.claude/local/claude",
                                       std::string("/opt/homebrew/bin/claude"), std::string("/usr/local/bin/claude")})
    if (is_runnable_file(candidate)) {
      found = candidate;
      break;
    }
  computed_at = Clock::now();
  cached = found;
  return found;
}

std::optional<std::string> find_agent_executable(std::string_view name, std::string_view home) {
  if (name.find('/') != std::string_view::npos) {
    std::string candidate = name.starts_with("~/") ? (std::filesystem::path(home) / name.substr(2)).string()
                                                   : std::string(name);
    if (!candidate.empty() && candidate.front() == '/' && is_runnable_file(candidate)) return candidate;
    return std::nullopt;
  }
  if (name.empty()) return std::nullopt;
  for (const std::string& dir : agent_search_dirs(home)) {
    std::string candidate = (std::filesystem::path(dir) / std::string(name)).string();
    if (is_runnable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> agent_command_env(const std::string& executable,
                                                                   const std::string& home) {
  std::vector<std::string> dirs = agent_search_dirs(env_text("HOME"));
  std::filesystem::path parent = std::filesystem::path(executable).parent_path();
  if (!parent.empty()) dirs.push_back(parent.string());
  std::vector<std::pair<std::string, std::string>> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry = *e;
    std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    env.emplace_back(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  bool colon = false;
  std::string joined;
  for (const std::string& d : dirs) {
    colon = colon || d.find(':') != std::string::npos;
    if (!joined.empty()) joined += ':';
    joined += d;
  }
  if (!colon) env.emplace_back("PATH", joined);
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpdir = tmp ? tmp : "/tmp";
  struct stat st {};
  if (::stat(tmpdir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) env.emplace_back("TMPDIR", home);
  return env;
}

std::string command_failure_text(const SubprocessOutput& output) {
  const std::string& bytes = output.stderr_bytes.empty() ? output.stdout_bytes : output.stderr_bytes;
  std::string text(base::trim_white_space(base::sanitize_utf8(bytes)));
  if (text.empty()) return "exit " + std::to_string(output.status);
  return text;
}

std::expected<std::string, std::string> run_agent_command(const std::string& executable, const std::string& home,
                                                          const std::vector<std::string>& arguments) {
  SubprocessRequest req;
  req.program = executable;
  req.arguments = arguments;
  req.environment = agent_command_env(executable, home);
  if (!home.empty()) req.working_directory = home;
  req.time_limit = std::chrono::seconds(20);
  auto out = run_subprocess(req);
  if (!out) return std::unexpected(out.error());
  if (out->status == 0) return base::sanitize_utf8(out->stdout_bytes);
  return std::unexpected(cut_chars(command_failure_text(*out), 400));
}

}  // namespace orvanel::agents
