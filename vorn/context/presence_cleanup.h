#pragma once
// Removes an app's presence items that the key-value store lists, with their
// items in the platform secret store, and prunes the presence values no
// remaining item refers to. An agent run with an in-memory store empties the
// presence stores instead and leaves the secret store alone.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "grants/grant_table.h"
#include "vorn/context/host_stores.h"
#include "vorn/kv.h"

namespace vorn {

// Removes the secret item of one presence key: true when it is gone (removed
// now, or there was none).
using PresenceItemRemover = std::function<bool(std::string_view key)>;

// The platform secret store's items under "{identifier}.presence".
PresenceItemRemover platform_presence_remover(std::string identifier);

void clean_presence(StartKind start, const EnvReader& env, const grants::GrantTable& grants, const KvStore* kv,
                    const PresenceItemRemover& remove_item);

}  // namespace vorn
