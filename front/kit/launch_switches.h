#pragma once
// The launch environment and the switches read from it, once per process.
// A production build does not honour the framework's development and
// automation switches: `filtered_environment` removes them (from the
// process environment too) and says once on standard error which it ignored,
// so every reader of the launch environment finds them absent.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace front::kit {

using Environment = std::map<std::string, std::string>;

// The refused switch names: six names and every name beginning "LORAM_AGENT_".
bool is_refused_switch(std::string_view name);
// Removes the refused switches in a production build (writing the one line
// to `err` and unsetting each in the process environment); a development
// build passes everything through.
Environment filtered_environment(Environment env, bool production,
                                 const std::function<void(std::string_view)>& err = nullptr);

// Whether a build manifest (JSON text) names a production build:
// "embedded" → "trust" == "production".
bool manifest_is_production(std::string_view manifest);

// The switches, computed from one launch environment.
struct LaunchSwitches {
  Environment environment;
  bool production = false;
  bool agentMode = false;
  bool agentPresent = false;
  std::string agentTiming = "agent";
  bool agentOwnsClock = false;
  bool postsTimerAdvances = true;
  std::set<std::string> agentBinds;
  bool smoke = false;

  static LaunchSwitches from(Environment filtered, bool production);
  bool flag(std::string_view name) const;  // present and exactly "1"
};

// The process-wide values, computed once on first use. The manifest source
// gives the build manifest text (installed at start-up by the runtime's
// library; none means not production).
void set_build_manifest_source(std::function<std::string()> source);
const LaunchSwitches& launch_switches();
double launch_millis();
void record_smoke_mark(const std::function<std::string()>& label);
std::vector<std::pair<std::string, double>> smoke_marks();

}  // namespace front::kit
