#include "router_launch.h"

#include <set>

#include "base/fault.h"
#include "plan/locale.h"

namespace runner {
namespace {

// The slots that `slot`'s code reads, and the slots their code reads.
std::set<std::uint32_t> slots_read(const LaunchSlots& slots, std::uint32_t slot) {
  std::set<std::uint32_t> found;
  std::vector<std::uint32_t> todo{slot};
  while (!todo.empty()) {
    std::uint32_t s = todo.back();
    todo.pop_back();
    if (s >= slots.reads.size()) continue;
    for (std::uint32_t r : slots.reads[s])
      if (found.insert(r).second) todo.push_back(r);
  }
  return found;
}

}  // namespace

std::vector<std::uint32_t> boot_slots(const LaunchSlots& slots, std::optional<std::uint32_t> router_slot) {
  std::vector<std::uint32_t> out;
  if (slots.locale_slot) out.push_back(*slots.locale_slot);
  if (slots.second_host_slot) out.push_back(*slots.second_host_slot);
  for (std::uint32_t s : slots.plain_slots)
    if (s != router_slot) out.push_back(s);
  return out;
}

std::expected<void, TurnError> init_boot_slot(const LaunchSlots& slots, LaunchHost& host, std::uint32_t slot) {
  if (auto r = host.first_value(slot); !r) return r;
  if (slot == slots.locale_slot) {
    std::optional<std::string> tag = host.effective_locale();
    if (!tag && host.environment_has_place()) tag = host.own_locale();
    if (tag && slots.plan)
      if (auto matched = plan::best_plan_locale(*slots.plan, *tag)) host.set_slot_text(slot, std::string(*matched));
  } else if (slot == slots.second_host_slot && slots.locale_slot) {
    host.set_slot_text(slot, host.derived_from_locale());
  }
  return {};
}

std::expected<void, TurnError> router_launch(Runner& runner, const LaunchSlots& slots, LaunchHost& host,
                                             const std::optional<LaunchCarry>& carried, std::string_view launch_text) {
  host.reset_slots();
  std::optional<std::uint32_t> router = host.router_slot();
  std::vector<std::uint32_t> order = boot_slots(slots, router);
  std::vector<bool> done(order.size(), false);
  if (router) {
    base::check(*router < slots.names.size(), "the router's slot was read from it");
    const std::string& name = slots.names[*router];
    bool reopen = carried && carried->router_slot_name == name;
    std::optional<std::string> route;
    if (!reopen && host.fresh_launch() && host.scene_name() == "main") {
      std::set<std::uint32_t> reads = slots_read(slots, *router);
      for (std::size_t i = 0; i < order.size(); ++i) {
        if (!reads.contains(order[i])) continue;
        if (auto r = init_boot_slot(slots, host, order[i]); !r) return r;
        done[i] = true;
      }
      auto value = host.evaluate_router_code();
      if (!value) {
        log_owned_line(runner, "router: `launch=` failed, so the app opens at its start: " +
                                   turn_error_text(value.error()));
      } else if (*value && !(*value)->empty()) {
        if (host.route_check(**value))
          route = **value;
        else
          log_owned_line(runner, "router: `launch=` named " + **value +
                                     ", which no route matches, so the app opens at its start");
      }
    }
    if (route) {
      host.reset_router();
      if (auto r = host.open(false, *route); !r) return r;
    } else if (auto r = host.open(reopen, launch_text); !r) {
      return r;
    }
  }
  for (std::size_t i = 0; i < order.size(); ++i)
    if (!done[i])
      if (auto r = init_boot_slot(slots, host, order[i]); !r) return r;
  return {};
}

}  // namespace runner
