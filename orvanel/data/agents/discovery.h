#pragma once
// Where the agent command-line tools are found, the environment they run
// with, and running one agent command for its output.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvanel/data/agents/subprocess.h"

namespace orvanel::agents {

// The directories searched for agent tools: the absolute PATH entries, then
// tool folders under an absolute home, then /opt/homebrew/bin and
// /usr/local/bin. Duplicates stay (the first match wins).
std::vector<std::string> agent_search_dirs(std::string_view home);

// A regular file (symbolic links followed) with an execute bit set.
bool is_runnable_file(const std::string& path);

// The Claude Code executable, looked up at most every 30 seconds. Under
// LORAM_AGENT only when ORVANEL_INTEGRATION is exactly "1".
std::optional<std::string> find_claude_cli();
// A bare name on the search directories; a name with "/" must be absolute
// (or start with "~/", taken under the home) and runnable.
std::optional<std::string> find_agent_executable(std::string_view name, std::string_view home);

// The process environment with PATH set to the search directories plus the
// executable's folder (unless a folder holds ':'), and TMPDIR set to the home
// when the system's temporary folder is unusable.
std::vector<std::pair<std::string, std::string>> agent_command_env(const std::string& executable,
                                                                   const std::string& home);

// Standard error (else standard output), trimmed, or "exit N".
std::string command_failure_text(const SubprocessOutput& output);

// Standard output on exit status 0, else a failure text (at most 400
// characters). Runs in the home directory with a 20-second limit.
std::expected<std::string, std::string> run_agent_command(const std::string& executable,
                                                          const std::string& home,
                                                          const std::vector<std::string>& arguments);

}  // namespace orvanel::agents
