#pragma once
// Which stores a host uses. A normal start always gets the durable stores:
// the development switches (LORAM_STORE, LORAM_AGENT and the rest) are read
// only in a development or automation start, never from the environment of
// a normal one, so that nothing in a user's environment can swap the app's
// secrets or state for test stores.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vorn/kv.h"
#include "vorn/secrets.h"

namespace vorn {

enum class StartKind : std::uint8_t { Normal, Development, Automation };

using EnvReader = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
std::optional<std::string> process_env(std::string_view name);

// A development switch's value: nothing in a normal start.
std::optional<std::string> development_switch(StartKind start, std::string_view name, const EnvReader& env);

struct HostStores {
  SharedKvStore kv;
  SharedSecretStore secrets;
  bool test_stores = false;  // the lease table lives in memory as well
};

// `run_directory`: the automation run's folder, when it has one;
// `storage_directory`: the app's storage folder on this host, when it has one.
HostStores choose_host_stores(StartKind start, const EnvReader& env, std::string_view app_identity,
                              const std::optional<std::string>& run_directory,
                              const std::optional<std::string>& storage_directory);

}  // namespace vorn
