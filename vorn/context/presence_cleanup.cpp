#include "vorn/context/presence_cleanup.h"

#include <set>

#include "platform/secrets/secret_service.h"

namespace vorn {
namespace {

constexpr std::string_view kItems = "loram.presence.items";
constexpr std::string_view kValues = "loram.presence";
constexpr std::string_view kAgent = "loram.presence.agent";

std::optional<std::vector<std::string>> list_keys(const grants::GrantTable& grants, const KvStore& kv,
                                                  std::string_view scope) {
  if (!check_kv_access(grants, scope, std::nullopt)) return std::nullopt;
  auto keys = kv.list(scope);
  if (!keys) return std::nullopt;
  return *keys;
}

bool remove_key(const grants::GrantTable& grants, const KvStore& kv, std::string_view scope, std::string_view key) {
  if (!check_kv_access(grants, scope, key)) return false;
  return kv.remove(scope, key).has_value();
}

}  // namespace

PresenceItemRemover platform_presence_remover(std::string identifier) {
  auto service = std::make_shared<platform::secrets::SecretService>(identifier + ".presence");
  return [service](std::string_view key) { return service->clear(key).has_value(); };
}

void clean_presence(StartKind start, const EnvReader& env, const grants::GrantTable& grants, const KvStore* kv,
                    const PresenceItemRemover& remove_item) {
  bool agent = development_switch(start, "LORAM_AGENT", env).has_value();
  bool real = !agent || development_switch(start, "LORAM_STORE", env) == std::optional<std::string>("real");
  if (kv == nullptr) return;
  if (!real) {
    for (auto scope : {kAgent, kItems, kValues})
      if (auto keys = list_keys(grants, *kv, scope))
        for (const auto& key : *keys) (void)remove_key(grants, *kv, scope, key);
    return;
  }
  std::set<std::string> kept_values;
  if (auto items = list_keys(grants, *kv, kItems)) {
    for (const auto& key : *items) {
      bool gone = remove_item && remove_item(key) && remove_key(grants, *kv, kItems, key);
      if (gone) continue;
      if (auto hash = key.find('#'); hash != std::string::npos) kept_values.insert(key.substr(0, hash));
    }
  }
  if (auto values = list_keys(grants, *kv, kValues))
    for (const auto& key : *values)
      if (!kept_values.contains(key)) (void)remove_key(grants, *kv, kValues, key);
}

}  // namespace vorn
