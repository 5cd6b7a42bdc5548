#pragma once
// The reply to the front end's question whether the app has storage of its
// own and where its storage roots lie, before it offers file pickers or app
// files.
#include <optional>
#include <string>
#include <string_view>

#include "vorn/context/host_stores.h"

namespace vorn {

// {"storage":{...},"roots":{...}}; never fails. LORAM_AGENT and
// LORAM_AGENT_STORAGE count only in a development or automation start.
std::string build_picker_state(StartKind start, const EnvReader& env, std::string_view app_identity,
                               const std::optional<std::string>& home);

}  // namespace vorn
