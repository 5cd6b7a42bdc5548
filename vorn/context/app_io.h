#pragma once
// An app's I/O context: which stores it gets (its app group's container, the
// platform secret store, an agent's scratch store, or memory) and its grants
// with the host's own key-value scopes added; and the app's kept-secret
// grants with their presence policies.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grants/grant_table.h"
#include "vorn/context/app_identity.h"
#include "vorn/context/io_context.h"

namespace vorn {

inline constexpr std::string_view kHostKvScopes[] = {"loram.kept",     "loram.state",          "loram.watch",
                                                     "loram.presence", "loram.presence.agent", "loram.presence.items"};

// The app's grant lines (trimmed, empty lines dropped) followed by one
// "storage.kv" line per host scope, joined by line feeds.
std::string effective_grant_text(std::string_view grant_text);

// Where an agent's scratch store lives: in the app group's container when
// the app has one, else beside the app's storage directories. Nothing
// outside an automation or development start with LORAM_AGENT and
// LORAM_AGENT_STORAGE.
std::optional<std::string> agent_group_store_root(StartKind start, const EnvReader& env, const AppIdentity& identity,
                                                  std::string_view name, const std::optional<std::string>& home);

struct AppIoOptions {
  StartKind start = StartKind::Normal;
  EnvReader env = process_env;
  std::optional<std::string> home;  // else HOME from `env`
  // The services of a persistent store outside an app group; the platform
  // defaults when absent.
  std::optional<IoServices> defaults;
};

std::expected<IoContext, std::string> app_io_context(const AppIdentity& identity, std::string_view name,
                                                     std::string_view grant_text, const AppIoOptions& options);

struct KeptSecretGrant {
  std::string name;
  std::optional<grants::PresencePolicy> policy;
  bool operator==(const KeptSecretGrant&) const = default;
};

// One per "secret.keep" line, in line order; each carries the policy of the
// first line for its name that has one.
std::vector<KeptSecretGrant> kept_secret_grants(std::string_view grant_text);

}  // namespace vorn
