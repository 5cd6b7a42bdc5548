#pragma once
// Parts of the launch store preparation: which secret store the launch uses
// and where its secret leases live, and the restored state of an automation
// agent's test window.
#include <optional>
#include <string>
#include <string_view>

#include "vorn/context/app_identity.h"
#include "vorn/context/store_seed.h"

namespace vorn {

struct LaunchSecrets {
  bool memory = false;
  std::optional<std::string> lease_folder;
  // The identity the platform secret store is opened under; none for an app
  // in a group (its group's store is used).
  std::optional<std::string> keychain_identity;
};

// `agent_root`: the agent's scratch store, when it has one. `fallback_name`:
// the bundle identifier, else the executable's file name.
LaunchSecrets choose_launch_secrets(StartKind start, const EnvReader& env, const AppIdentity& identity,
                                    std::string_view name, const std::optional<std::string>& agent_root,
                                    const std::string& fallback_name, const std::optional<std::string>& home);

// 1 to 64 ASCII letters, digits, '-' or '_'.
bool is_test_window_id(std::string_view id);

// The state entries of the test window to restore: those seeded for the
// scratch root earlier in this process, else the agent's window file
// "window-{id}.json" in the scratch root, claimed by renaming it, read and
// removed. A claimed file that cannot be read, or is not one JSON object of
// strings, is reported on `report` and seeds nothing.
SeedPairs restore_test_window(StartKind start, const EnvReader& env, const std::optional<std::string>& agent_root,
                              const std::function<void(const std::string&)>& report);

}  // namespace vorn
