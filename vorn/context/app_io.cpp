#include "vorn/context/app_io.h"

#include <map>

#include "grants/checks.h"
#include "grants/words.h"
#include "vorn/context/app_storage.h"
#include "vorn/context/platform_secret_store.h"
#include "vorn/context/store_seed.h"
#include "vorn/kv.h"

namespace vorn {

std::string effective_grant_text(std::string_view grant_text) {
  std::string out;
  auto add = [&out](std::string_view line) {
    if (!out.empty()) out += '\n';
    out += line;
  };
  for (auto raw : grants::grant_text_lines(grant_text)) {
    auto line = grants::trim_unicode_space(raw);
    if (!line.empty()) add(line);
  }
  for (auto scope : kHostKvScopes) add("storage.kv " + std::string(scope));
  return out;
}

std::optional<std::string> agent_group_store_root(StartKind start, const EnvReader& env, const AppIdentity& identity,
                                                  std::string_view name, const std::optional<std::string>& home) {
  if (!development_switch(start, "LORAM_AGENT", env)) return std::nullopt;
  auto scratch = development_switch(start, "LORAM_AGENT_STORAGE", env);
  if (!scratch) return std::nullopt;
  std::string id = identity.identity_or_name(name);
  auto dirs = app_storage_dirs(start, env, id, home);
  if (!dirs || !*dirs) return std::nullopt;  // an unsafe name or no home: no scratch store
  if (auto group = identity.app_group_root(name)) return group->root + "/agent/" + *scratch;
  const std::string& data = (*dirs)->data;
  return data.substr(0, data.find_last_of('/'));
}

std::expected<IoContext, std::string> app_io_context(const AppIdentity& identity, std::string_view name,
                                                     std::string_view grant_text, const AppIoOptions& options) {
  bool memory = identity.store_is_memory();
  auto group = identity.app_group_root(name);
  std::optional<IoServices> services;
  if (memory) {
    IoServices base = options.defaults ? *options.defaults : IoServices::defaults(identity.identity_or_name(name));
    if (auto root = agent_group_store_root(options.start, options.env, identity, name, options.home)) {
      // Secrets of a test run stay in memory, holding what was seeded for
      // this scratch root; never plain files.
      auto secrets = std::make_shared<MemorySecretStore>();
      for (auto& [key, value] : take_secret_seeds(*root)) (void)secrets->keep(key, value);
      services = base.with_kv(std::make_shared<FileStore>(*root + "/kv")).with_secrets(std::move(secrets));
    } else {
      services = base.with_kv(std::make_shared<MemoryKvStore>()).with_secrets(std::make_shared<MemorySecretStore>());
    }
  } else if (group) {
    IoServices base = options.defaults ? *options.defaults : IoServices::defaults(identity.identity_or_name(name));
    std::string service = group->app.find('\0') == std::string::npos ? group->app : "vorn2";
    services = base.with_kv(std::make_shared<FileStore>(group->root + "/kv"))
                   .with_secrets(std::make_shared<PlatformSecretStore>(service));
  } else {
    services = options.defaults ? *options.defaults : IoServices::defaults(identity.identity_or_name(name));
  }
  auto table = grants::parse_grant_lines(grants::grant_lines_for_parse(effective_grant_text(grant_text)));
  if (!table) return std::unexpected("the app's grants did not parse: " + table.error());
  return derive_io_context(*services, std::move(*table));
}

std::vector<KeptSecretGrant> kept_secret_grants(std::string_view grant_text) {
  std::vector<std::string_view> lines;
  for (auto raw : grants::grant_text_lines(grant_text)) lines.push_back(grants::trim_unicode_space(raw));
  std::map<std::string, grants::PresencePolicy, std::less<>> policies;
  for (auto line : lines)
    if (auto kept = grants::secret_keep_policy(line)) policies.try_emplace(kept->first, kept->second);
  std::vector<KeptSecretGrant> out;
  for (auto line : lines) {
    auto words = grants::grant_line_words(line);
    if (words.size() < 2 || words[0] != "secret.keep") continue;
    KeptSecretGrant grant{std::string(words[1]), std::nullopt};
    if (auto it = policies.find(words[1]); it != policies.end()) grant.policy = it->second;
    out.push_back(std::move(grant));
  }
  return out;
}

}  // namespace vorn
