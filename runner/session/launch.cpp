#include "runner/session/launch.h"

#include <cstdlib>
#include <string_view>

#include "base/fault.h"
#include "base/utf.h"

namespace runner {
namespace {

LaunchContext& context() {
  thread_local LaunchContext record;
  return record;
}

std::optional<std::string_view> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string_view text(value);
  if (!base::is_valid_utf8(text)) return std::nullopt;
  return text;
}

bool agent_live_in_environment() {
  auto agent = env_text("LORAM_AGENT");
  return agent && (*agent == "live" || *agent == "1");
}

}  // namespace

void install_launch_context(LaunchContext c) { context() = std::move(c); }
void reset_launch_context() { context() = LaunchContext{}; }

std::pair<double, double> launch_clock_pair() { return context().clock_pair.value_or(std::pair{0.0, 0.0}); }
std::optional<LaunchLocale> launch_locale() { return context().locale; }
std::optional<std::string> launch_carried_text() { return context().carried_text; }
std::shared_ptr<const std::string> launch_shared_text() { return context().shared_text; }
std::string launch_name() { return context().name.value_or("main"); }
std::uint8_t launch_flag() { return context().launch_flag; }
std::uint8_t launch_mode() { return context().launch_mode; }

bool automation_switches_allowed() { return context().automation.automation || kDevelopmentBuild; }

AgentColdCall agent_cold_call_mode() {
  std::uint8_t override_mode = context().agent_cold_call_override;
  if (override_mode <= 1) return static_cast<AgentColdCall>(override_mode);
  if (!automation_switches_allowed() || !agent_live_in_environment()) return AgentColdCall::None;
  auto cold = env_text("LORAM_AGENT_COLD_CALL");
  if (!cold) return AgentColdCall::None;
  if (*cold == "action") return AgentColdCall::Action;
  if (*cold == "tool" || *cold == "1") return AgentColdCall::Tool;
  return AgentColdCall::None;
}

bool is_agent_live() { return automation_switches_allowed() && agent_live_in_environment(); }

AutomationProfile session_automation_profile(const plan::Plan& plan) {
  AutomationProfile out{0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0};
  // Layout: number (2 bytes), two bytes, the constant 2, agent present,
  // eight setting bytes, the constant 0, the last byte.
  if (const auto& hook = context().profile_hook; hook && *hook) {
    std::optional<AutomationProfile> given = (*hook)(plan);
    if (given && (*given)[15] != 2) out = *given;
  }
  out[4] = 2;
  out[5] = agent_cold_call_mode() != AgentColdCall::None ? 1 : 0;
  out[14] = 0;
  return out;
}

std::array<std::uint8_t, 3> cold_call_settings(AgentColdCall mode) {
  switch (mode) {
    case AgentColdCall::None: return {16, 0, 4};
    case AgentColdCall::Tool: return {4, 0, 2};
    case AgentColdCall::Action: return {8, 1, 3};
  }
  base::internal_fault("a cold-call mode outside its three values");
}

}  // namespace runner
