#include "data/kept/store_preload.h"

#include <algorithm>
#include <set>

#include "data/kept/host_store_ops.h"
#include "data/kept/kept_writer.h"

namespace data::kept {

void load_namespace(const vorn::KvStore& kv, const grants::GrantTable& grants, std::string_view scope,
                    std::string_view prefix, StorePreload& preload) {
  if (!vorn::check_kv_access(grants, scope, std::nullopt)) {
    preload.complete = false;
    return;
  }
  auto listed = kv.list(scope);
  if (!listed) {
    preload.complete = false;
    return;
  }
  std::set<std::string_view> names(listed->begin(), listed->end());
  for (auto it = preload.entries.begin(); it != preload.entries.end();) {
    bool gone = it->first.starts_with(prefix) && !names.contains(std::string_view(it->first).substr(prefix.size()));
    it = gone ? preload.entries.erase(it) : std::next(it);
  }
  std::size_t total = 0;
  for (const auto& [key, value] : preload.entries)
    if (key.starts_with(prefix)) total += value.size();
  bool budgeted = scope == "loram.kept";
  for (const auto& name : *listed) {
    std::string key = std::string(prefix) + name;
    if (!vorn::check_kv_access(grants, scope, name)) {
      preload.complete = false;
      continue;
    }
    auto value = kv.read(scope, name);
    if (!value) {
      preload.complete = false;
      continue;
    }
    auto it = preload.entries.find(key);
    std::size_t old = it == preload.entries.end() ? 0 : it->second.size();
    if (!*value) {
      if (it != preload.entries.end()) {
        total -= old;
        preload.entries.erase(it);
      }
      continue;
    }
    std::size_t next = total - old + (*value)->size();
    if (budgeted && next >= kKeptAnswerBudget) {
      preload.skipped.push_back(key);
      continue;
    }
    preload.entries[key] = std::move(**value);
    total = next;
  }
}

StorePreload store_preload(const PreloadSources& sources,
                           const std::vector<std::pair<std::string, std::string>>& initial) {
  wait_for_kept_writer();
  StorePreload preload;
  for (const auto& [key, value] : initial) preload.entries[key] = value;
  std::vector<std::string> names = sources.kept_secret_names;
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const auto& name : names) {
    std::string marker = "loram.unavailable." + name;
    auto read = sources.secrets && sources.secret_grants
                    ? vorn::read_secret(*sources.secret_grants, *sources.secrets, name)
                    : vorn::SysResult<std::optional<std::string>>(std::unexpected(vorn::SysError::unavailable("secrets")));
    if (!read) {
      if (!preload.entries.contains(name)) preload.entries[marker] = "1";
      preload.complete = false;
    } else if (!*read) {
      preload.entries.erase(marker);
      preload.entries.erase(name);
    } else {
      preload.entries.erase(marker);
      preload.entries[name] = std::move(**read);
    }
  }
  if (sources.kv && sources.kv_grants) {
    load_namespace(*sources.kv, *sources.kv_grants, "loram.kept", "loram.kept.", preload);
  } else {
    preload.complete = false;
  }
  if (!sources.preferences_domain) {
    if (sources.kv && sources.kv_grants)
      load_namespace(*sources.kv, *sources.kv_grants, "loram.state", "loram.state.", preload);
  } else {
    std::erase_if(preload.entries, [](const auto& e) { return e.first.starts_with("loram.state."); });
    if (sources.preference_state)
      for (auto& [key, value] : sources.preference_state(*sources.preferences_domain))
        if (key.size() > 11 && key.starts_with("loram.state.")) preload.entries[key] = value;
  }
  return preload;
}

}  // namespace data::kept
