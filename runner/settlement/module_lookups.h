#pragma once
// Two lookups over JSON state that the runner holds, used when answering
// module calls: the "network" seam's browse and resolve queries over the
// service records its state keeps per owner, and named feeds resolved
// through a feeds table to the value held for them.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "js/value/json.h"

namespace runner {

// The state the linked "network" seam keeps: per owner, a list of service
// records (objects with at least "type" and "name") or an error object.
struct NetworkSeamState {
  std::map<std::string, js_value::JsonValue, std::less<>> by_owner;
};

// Where a query comes from: the seam owner of the calling module, and the
// owner of one of the module's registered handlers by name (nothing when
// the module registered no such handler).
struct NetworkQueryCaller {
  std::string owner;
  std::function<std::optional<std::string>(std::string_view handler)> handler_owner;
};

// An object whose members are only "error", "message", "android" and
// "apple", with "error" a text.
bool is_error_object(const js_value::JsonValue& value);

// Answers a "browse" or "resolve" query of the network seam; nothing when
// the arguments are no such query.
std::optional<js_value::JsonValue> answer_network_query(const NetworkSeamState& state,
                                                        const NetworkQueryCaller& caller,
                                                        const js_value::JsonValue& arguments,
                                                        const js_value::JsonValue& query);

// The value the values object holds for a feed (null when it holds none), or
// nothing when the feeds object does not name the feed with a text id.
std::optional<js_value::JsonValue> lookup_feed(const js_value::JsonValue& feeds, const js_value::JsonValue& values,
                                               std::string_view feed_name);

}  // namespace runner
