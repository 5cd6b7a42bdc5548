#include "vorn/context/host_stores.h"

#include <cstdlib>

#include "vorn/context/platform_secret_store.h"

namespace vorn {

std::optional<std::string> process_env(std::string_view name) {
  std::string key(name);
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> development_switch(StartKind start, std::string_view name, const EnvReader& env) {
  if (start == StartKind::Normal) return std::nullopt;
  return env(name);
}

HostStores choose_host_stores(StartKind start, const EnvReader& env, std::string_view app_identity,
                              const std::optional<std::string>& run_directory,
                              const std::optional<std::string>& storage_directory) {
  auto store = development_switch(start, "LORAM_STORE", env);
  bool agent = development_switch(start, "LORAM_AGENT", env).has_value();
  bool test_stores = (store && *store == "memory") || (agent && !(store && *store == "real"));
  HostStores out;
  out.test_stores = test_stores;
  if (test_stores) {
    if (run_directory)
      out.kv = std::make_shared<FileStore>(*run_directory + "/kv");
    else
      out.kv = std::make_shared<MemoryKvStore>();
    // Secrets of a test run stay in memory: plain files of secrets are for
    // the tests of the stores themselves only.
    out.secrets = std::make_shared<MemorySecretStore>();
    return out;
  }
  out.kv = storage_directory ? SharedKvStore(std::make_shared<FileStore>(*storage_directory + "/kv"))
                             : default_kv_store(app_identity);
  out.secrets = std::make_shared<PlatformSecretStore>(std::string(app_identity));
  return out;
}

}  // namespace vorn
