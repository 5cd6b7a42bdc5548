#pragma once
// Opening the app at creation: every state slot gets its first value in the
// boot-slot order, and the router opens at the launch route its slot names
// (`launch=`), at the carried route of a replaced session, or at the host's
// launch text. A launch route that fails or names no route is logged and
// the app opens at its start.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plan/plan.h"
#include "runner/turn/runtime.h"

namespace runner {

// The slots of the plan as the launch reads them.
struct LaunchSlots {
  std::optional<std::uint32_t> locale_slot;
  std::optional<std::uint32_t> second_host_slot;
  // Slot rows of the first kind whose flag is clear, in row order.
  std::vector<std::uint32_t> plain_slots;
  std::vector<std::string> names;  // per slot row
  // Per slot row, the slots its first-value code reads.
  std::vector<std::vector<std::uint32_t>> reads;
  // The plan, for its locales table.
  const plan::Plan* plan = nullptr;
};

// The boot slots in order: the locale slot, the second host-filled slot,
// then the plain slots, skipping `router_slot`.
std::vector<std::uint32_t> boot_slots(const LaunchSlots& slots, std::optional<std::uint32_t> router_slot);

// What the launch asks of the router, the slot rules and the environment.
class LaunchHost {
 public:
  virtual ~LaunchHost() = default;
  // The router's slot; none without a router.
  virtual std::optional<std::uint32_t> router_slot() = 0;
  virtual void reset_slots() = 0;
  // Computes and stores slot `slot`'s first value by the slot rules.
  virtual std::expected<void, TurnError> first_value(std::uint32_t slot) = 0;
  virtual void set_slot_text(std::uint32_t slot, std::string text) = 0;
  // The text derived from the locale slot's value and the host's settings.
  virtual std::string derived_from_locale() = 0;
  // The router slot's first-value code: a text, nothing for another value.
  virtual std::expected<std::optional<std::string>, TurnError> evaluate_router_code() = 0;
  virtual bool route_check(std::string_view route) = 0;
  virtual void reset_router() = 0;
  // Opens the router (with the carried route state when asked); its result
  // becomes the router slot's value.
  virtual std::expected<void, TurnError> open(bool carried_state, std::string_view route) = 0;
  // The owner thread's environment.
  virtual bool fresh_launch() = 0;
  virtual std::string scene_name() = 0;  // "main" when none is set
  virtual std::optional<std::string> effective_locale() = 0;
  virtual bool environment_has_place() = 0;
  virtual std::string own_locale() = 0;
};

struct LaunchCarry {
  std::string router_slot_name;
};

std::expected<void, TurnError> router_launch(Runner& runner, const LaunchSlots& slots, LaunchHost& host,
                                             const std::optional<LaunchCarry>& carried, std::string_view launch_text);
std::expected<void, TurnError> init_boot_slot(const LaunchSlots& slots, LaunchHost& host, std::uint32_t slot);

}  // namespace runner
