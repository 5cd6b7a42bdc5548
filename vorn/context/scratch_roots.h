#pragma once
// Scratch roots and share copies. Each app identity gets three scratch
// directories below one owner-only folder of this process in the temporary
// directory (its name unpredictable, created afresh), removed when the
// process exits. A share copy copies one of the app's files to a new file,
// or hands an open descriptor over, for the front end to share.
#include <string>
#include <string_view>

#include "vorn/app_dirs.h"

namespace vorn {

struct AgentScratchRoots {
  std::string data, cache, temporary;
};

AgentScratchRoots agent_scratch_roots(std::string_view app_identity);
// {"roots":{"data":...,"cache":...,"tmp":...}}
std::string agent_roots_json(std::string_view app_identity);
// The app's real storage directories replace its scratch roots.
void record_app_storage_roots(std::string_view app_identity, AgentScratchRoots roots);

// The reply: {"file":to}, {"fd":n} or {"error":text}.
std::string share_copy(std::string_view request_json, std::string_view grant_text, const AppDirectories* dirs);

inline constexpr std::uint64_t kShareCopyLimit = 67108864;

}  // namespace vorn
