#pragma once
// The three directories each hosted app gets (data that must survive,
// caches, temporary files), under the user's XDG data and cache folders,
// and the automation agent's scratch stores below the caches, emptied once
// per process when the agent asks. The agent's switches count only in an
// automation start.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vorn/context/host_stores.h"

namespace vorn {

struct StorageDirs {
  std::string data;
  std::string cache;
  std::string temporary;
  std::optional<std::string> fresh;  // the scratch root to empty and seed
};

// Nothing (no directories), the directories, or the refusal.
std::expected<std::optional<StorageDirs>, std::string> app_storage_dirs(StartKind start, const EnvReader& env,
                                                                        std::string_view app_identity,
                                                                        const std::optional<std::string>& home);

// Empties and seeds the agent's scratch store once per process when asked.
using StoreSeeder = std::function<std::optional<std::string>(const std::string& root)>;
std::optional<std::string> prepare_agent_store(StartKind start, const EnvReader& env, std::string_view app_identity,
                                               const std::optional<std::string>& home, const StoreSeeder& seed);

// The first symbolic link on the path below its ancestor `depth` levels up
// (links at or above that ancestor are allowed), or the inspection failure.
std::expected<std::optional<std::string>, std::string> first_symlink(const std::string& path, int depth);

}  // namespace vorn
