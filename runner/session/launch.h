#pragma once
// The launch context: settings a boot carries into the session it creates,
// one record per thread, and the agent switches an automation run sets in
// the process environment. The switches are read only when the runtime was
// started for automation (an explicit flag of the entry configuration) or in
// a development build; a normal start ignores them, whatever the environment
// holds.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "runner/driver/fault_rules.h"

namespace plan {
struct Plan;
}

namespace runner {

#ifdef ORV_DEVELOPMENT_BUILD
inline constexpr bool kDevelopmentBuild = true;
#else
inline constexpr bool kDevelopmentBuild = false;
#endif

struct LaunchLocale {
  std::string language_tag;
  std::string time_zone;
  std::string third;
  std::uint64_t number = 0;
  bool operator==(const LaunchLocale&) const = default;
};

enum class AgentColdCall : std::uint8_t { Tool = 0, Action = 1, None = 2 };

// The 16 bytes of a session's automation profile.
using AutomationProfile = std::array<std::uint8_t, 16>;
using ProfileHook = std::function<std::optional<AutomationProfile>(const plan::Plan&)>;

struct LaunchContext {
  std::optional<std::pair<double, double>> clock_pair;
  std::optional<LaunchLocale> locale;
  std::optional<std::string> carried_text;
  std::optional<std::string> name;
  std::shared_ptr<const std::string> shared_text;
  std::shared_ptr<const ProfileHook> profile_hook;
  std::uint8_t launch_flag = 0;
  std::uint8_t launch_mode = 2;
  std::uint8_t agent_cold_call_override = 2;
  // Marked by the boot only when the entry configuration asks for an
  // automation run; the agent switches of the environment count only then
  // (or in a development build), as the driver's rules do.
  AutomationStart automation;
};

// Replaces this thread's record (the boot does, before it creates a session).
void install_launch_context(LaunchContext context);
// Puts the defaults back.
void reset_launch_context();

std::pair<double, double> launch_clock_pair();
std::optional<LaunchLocale> launch_locale();
std::optional<std::string> launch_carried_text();
std::shared_ptr<const std::string> launch_shared_text();
std::string launch_name();
std::uint8_t launch_flag();
std::uint8_t launch_mode();

// Whether the environment's agent switches may be read on this thread.
bool automation_switches_allowed();
AgentColdCall agent_cold_call_mode();
bool is_agent_live();
AutomationProfile session_automation_profile(const plan::Plan& plan);

// The three settings session creation derives from the cold-call mode.
std::array<std::uint8_t, 3> cold_call_settings(AgentColdCall mode);

}  // namespace runner
