#include "vorn/context/launch_store.h"

#include <fcntl.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/utf.h"
#include "vorn/error.h"

namespace vorn {
namespace {

std::optional<std::string> utf8_switch(StartKind start, const EnvReader& env, std::string_view name) {
  auto value = development_switch(start, name, env);
  if (value && !base::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

std::expected<std::string, std::string> read_claimed(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(path + ": " + os_error_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(path + ": not a regular file");
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      return std::unexpected(path + ": " + os_error_text(e));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace

LaunchSecrets choose_launch_secrets(StartKind start, const EnvReader& env, const AppIdentity& identity,
                                    std::string_view name, const std::optional<std::string>& agent_root,
                                    const std::string& fallback_name, const std::optional<std::string>& home) {
  LaunchSecrets out;
  bool agent = development_switch(start, "LORAM_AGENT", env).has_value();
  auto store = utf8_switch(start, env, "LORAM_STORE");
  out.memory = agent ? store != std::optional<std::string>("real") : store == std::optional<std::string>("memory");
  if (out.memory) {
    if (agent_root) out.lease_folder = *agent_root + "/secret-leases";
    return out;
  }
  if (auto group = identity.app_group_root(name)) {
    out.lease_folder = group->root + "/secret-leases";
    return out;
  }
  if (auto group = identity.app_group_root(fallback_name)) {
    out.lease_folder = group->root + "/secret-leases";
    out.keychain_identity = identity.identity_or_name(name);
    return out;
  }
  if (home && !home->empty() && (*home)[0] == '/')
    out.lease_folder = *home + "/.local/share/loram/secret-leases";
  else
    out.lease_folder = "/dev/null/loram-secret-leases";  // nothing can be written there
  out.keychain_identity = fallback_name;
  return out;
}

bool is_test_window_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

SeedPairs restore_test_window(StartKind start, const EnvReader& env, const std::optional<std::string>& agent_root,
                              const std::function<void(const std::string&)>& report) {
  if (!agent_root || !development_switch(start, "LORAM_AGENT", env)) return {};
  SeedPairs seeded = take_window_seeds(*agent_root);
  if (!seeded.empty()) return seeded;
  auto id = utf8_switch(start, env, "LORAM_AGENT_RESTORE_WINDOW");
  if (!id || !development_switch(start, "LORAM_AGENT_STORAGE", env)) return {};
  auto fail = [&report](const std::string& error) {
    if (report) report("loram: could not restore the test window: " + error + "\n");
    return SeedPairs{};
  };
  if (!is_test_window_id(*id)) return fail("invalid test window identifier");
  std::string file = *agent_root + "/window-" + *id + ".json";
  std::string claimed = *agent_root + "/window-" + *id + ".claimed";
  if (::rename(file.c_str(), claimed.c_str()) != 0) return {};  // nothing to restore
  auto text = read_claimed(claimed);
  if (::unlink(claimed.c_str()) != 0 && text) return fail(claimed + ": " + os_error_text(errno));
  if (!text) return fail(text.error());
  rapidjson::Document doc;
  doc.Parse(text->data(), text->size());
  if (doc.HasParseError() || !doc.IsObject()) return fail("the window file is not one JSON object");
  SeedPairs out;
  for (const auto& member : doc.GetObject()) {
    if (!member.value.IsString()) return fail("the window file holds a value that is not a string");
    out.emplace_back("loram.state.#window." + std::string(member.name.GetString(), member.name.GetStringLength()),
                     std::string(member.value.GetString(), member.value.GetStringLength()));
  }
  return out;
}

}  // namespace vorn
