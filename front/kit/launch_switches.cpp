#include "front/kit/launch_switches.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "front/core/batch_reader.h"

extern char** environ;

namespace front::kit {

bool is_refused_switch(std::string_view name) {
  static constexpr std::string_view names[] = {"LORAM_AGENT", "LORAM_HATCHES", "LORAM_MODULES",
                                               "LORAM_PLAN",  "LORAM_DEV_PLAN", "LORAM_STORE"};
  for (auto n : names)
    if (name == n) return true;
  return name.starts_with("LORAM_AGENT_");
}

Environment filtered_environment(Environment env, bool production, const std::function<void(std::string_view)>& err) {
  std::vector<std::string> refused;
  for (const auto& [name, value] : env)
    if (is_refused_switch(name)) refused.push_back(name);
  std::sort(refused.begin(), refused.end());
  if (refused.empty() || !production) return env;
  std::string line = "loram: a production build ignores ";
  for (std::size_t i = 0; i < refused.size(); ++i) line += (i ? ", " : "") + refused[i];
  line += " (KDR 1069.007 D2, KDR 1024 D5)\n";
  if (err) {
    err(line);
  } else {
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  for (const auto& name : refused) {
    env.erase(name);
    ::unsetenv(name.c_str());
  }
  return env;
}

bool manifest_is_production(std::string_view manifest) {
  try {
    core::BatchReader r({reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size()});
    core::BatchValue v = r.read_value();
    r.expect_end();
    auto top = v.object();
    if (!top) return false;
    auto embedded = top->find("embedded");
    if (!embedded || !embedded->object()) return false;
    auto trust = embedded->object()->find("trust");
    return trust && trust->string() && *trust->string() == "production";
  } catch (const core::BatchReader::Invalid&) {
    return false;
  }
}

bool LaunchSwitches::flag(std::string_view name) const {
  auto it = environment.find(std::string(name));
  return it != environment.end() && it->second == "1";
}

LaunchSwitches LaunchSwitches::from(Environment filtered, bool production) {
  LaunchSwitches s;
  s.environment = std::move(filtered);
  s.production = production;
  auto value = [&](const char* name) -> const std::string* {
    auto it = s.environment.find(name);
    return it == s.environment.end() ? nullptr : &it->second;
  };
  s.agentMode = s.flag("LORAM_AGENT");
  auto agent = value("LORAM_AGENT");
  s.agentPresent = s.agentMode || (agent && *agent == "live");
  if (auto t = value("LORAM_AGENT_TIMING")) s.agentTiming = *t;
  s.agentOwnsClock = s.agentMode && s.agentTiming != "platform";
  auto fill = value("LORAM_FILL_SYNC");
  s.postsTimerAdvances = !s.agentOwnsClock && !(fill && *fill == "1");
  if (auto binds = value("LORAM_AGENT_BIND")) {
    std::size_t start = 0;
    for (;;) {
      auto comma = binds->find(',', start);
      std::string piece = binds->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!piece.empty()) s.agentBinds.insert(piece);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  s.smoke = s.flag("LORAM_SMOKE");
  return s;
}

namespace {
std::function<std::string()>& manifest_source() {
  static std::function<std::string()> source;
  return source;
}
std::chrono::steady_clock::time_point epoch() {
  static const auto e = std::chrono::steady_clock::now();
  return e;
}
std::mutex& marks_lock() {
  static std::mutex m;
  return m;
}
std::vector<std::pair<std::string, double>>& marks() {
  static std::vector<std::pair<std::string, double>> m;
  return m;
}
}  // namespace

void set_build_manifest_source(std::function<std::string()> source) { manifest_source() = std::move(source); }

const LaunchSwitches& launch_switches() {
  static const LaunchSwitches switches = [] {
    bool production = manifest_source() && manifest_is_production(manifest_source()());
    Environment env;
    for (char** e = environ; e && *e; ++e) {
      std::string_view entry(*e);
      auto eq = entry.find('=');
      if (eq == std::string_view::npos) continue;
      env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return LaunchSwitches::from(filtered_environment(std::move(env), production), production);
  }();
  return switches;
}

double launch_millis() {
  auto now = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(now - epoch()).count();
}

void record_smoke_mark(const std::function<std::string()>& label) {
  if (!launch_switches().smoke) return;
  std::string text = label();
  double ms = launch_millis();
  std::lock_guard lock(marks_lock());
  marks().emplace_back(std::move(text), ms);
}

std::vector<std::pair<std::string, double>> smoke_marks() {
  std::lock_guard lock(marks_lock());
  return marks();
}

}  // namespace front::kit
