#pragma once
// Small runtime helpers: the error of a refused slot write, byte dumps for
// the inspection agent (never of secrets), the reuse test of cached
// arguments, and the registration of the application's own log target.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plan/value.h"
#include "runner/errors/runner_error.h"

namespace plan {
struct Plan;
}

namespace runner {

// NonFiniteValue when the value fits the slot's type but for a number that
// is not finite, else SlotType; both name the slot.
RunnerError slot_value_error(const plan::Plan& plan, const plan::Value& value, std::uint32_t type,
                             std::string_view slot);

// "00 0a ff": two lower-case hexadecimal digits a byte, single spaces.
std::string hex_bytes(std::string_view bytes);

// What the inspection agent's state dump shows for stored bytes: their hex
// dump, or the text "secret" for a secret's bytes, which are never shown.
std::string stored_bytes_text(std::string_view bytes, bool secret);

bool same_arguments(const std::optional<std::vector<plan::Value>>& cached, std::span<const plan::Value> values);

// The log sink's list of target entries, shared with the sink and held
// weakly by its users.
struct LogTargetEntry {
  bool target_name = true;  // a target-name entry, else another kind of entry
  std::string name;
};
struct LogTargetRegistry {
  std::mutex mutex;
  std::vector<LogTargetEntry> entries;
  std::function<void()> refresh;
};

inline constexpr std::string_view kAppLogTarget = "orvanel";

// Adds the application's own target once, then calls the refresh callback
// (outside the lock). A registry already gone is left alone.
void enable_app_log_target(const std::weak_ptr<LogTargetRegistry>& registry);

}  // namespace runner
