#pragma once
// Seeds an automation agent's freshly emptied scratch store: persisted state
// values into its key-value folder, kept secrets and restored window state
// into process-wide tables that the host takes when it creates the stores
// and the runtime for that scratch root. Secrets are never written to plain
// files: the host puts them into the run's in-memory secret store.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/context/host_stores.h"

namespace vorn {

using SeedPairs = std::vector<std::pair<std::string, std::string>>;

// Nothing, or "stored: " and the reason. The switches (LORAM_AGENT_STORED_FILE,
// LORAM_AGENT_STORED, LORAM_STORE) count only in a development or automation
// start; HOME is read through `env` as it is.
std::optional<std::string> seed_agent_store(StartKind start, const EnvReader& env, const std::string& scratch_root,
                                            std::string_view grant_text, const std::string& kv_directory);

// The seeder that prepare_agent_store runs on an emptied scratch root: its
// key-value folder is the root's "kv".
std::function<std::optional<std::string>(const std::string& root)> agent_store_seeder(StartKind start, EnvReader env,
                                                                                     std::string grant_text);

// The seeds of a scratch root, removed from the table as they are taken.
SeedPairs take_window_seeds(const std::string& scratch_root);
SeedPairs take_secret_seeds(const std::string& scratch_root);

// A text between double quotes with quotes, backslashes and control
// characters escaped, as in the seeding messages.
std::string quoted_text(std::string_view text);

}  // namespace vorn
