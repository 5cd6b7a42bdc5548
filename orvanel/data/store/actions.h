#pragma once
// The interface's named actions on the store: each name maps to one handler
// that checks its arguments, changes the store (saving what changed) and
// answers an `ActionReply`. The caller holds the store lock.

#include <span>
#include <string_view>

#include "orvanel/data/records/dates.h"
#include "orvanel/data/store/store.h"

namespace orvanel::store {

struct ActionArgs {
  std::string_view a, b, c;
  records::CfDate now;
  double time_ms = 0;  // the action's time as given (0: none)
};

using ActionHandler = ActionReply (*)(OrvanelStore&, const ActionArgs&);

struct ActionRoute {
  std::string_view name;
  ActionHandler run;
};

// Every action this store answers, in one table.
std::span<const ActionRoute> action_routes();

// Runs the named action; an unknown name answers "Unknown action '{}'.".
// `time_ms` is milliseconds since 1970; zero or less means now.
ActionReply route_action(OrvanelStore& s, std::string_view name, std::string_view a,
                         std::string_view b, std::string_view c, double time_ms);

}  // namespace orvanel::store
