#pragma once
// The launch preload of an app's stores: kept answers, persisted state and
// kept secrets gathered into one map before the first turn, with the kept
// answers that did not fit the budget and whether every read succeeded.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grants/grant_table.h"
#include "vorn/kv.h"
#include "vorn/secrets.h"

namespace data::kept {

struct StorePreload {
  std::map<std::string, std::string> entries;
  std::vector<std::string> skipped;
  bool complete = true;
};

struct PreloadSources {
  const vorn::SecretStore* secrets = nullptr;
  const grants::GrantTable* secret_grants = nullptr;
  // The names the app's "secret.keep" grants keep.
  std::vector<std::string> kept_secret_names;
  const vorn::KvStore* kv = nullptr;
  const grants::GrantTable* kv_grants = nullptr;
  std::optional<std::string> preferences_domain;
  // The persisted state in the user's preferences: keys beginning
  // "loram.state." with their text values, in the preferences' order.
  std::function<std::vector<std::pair<std::string, std::string>>(const std::string& domain)> preference_state;
};

// Waits for the kept answers submitted so far to be written first.
StorePreload store_preload(const PreloadSources& sources,
                           const std::vector<std::pair<std::string, std::string>>& initial);

// One namespace of the key-value store into `preload`.
void load_namespace(const vorn::KvStore& kv, const grants::GrantTable& grants, std::string_view scope,
                    std::string_view prefix, StorePreload& preload);

}  // namespace data::kept
