#pragma once
// The URL arguments of a bound module call, checked against the app's grants
// before the call is admitted. A fetch target must be an HTTP or HTTPS URL
// without a user name or password that the network grant covers; a URL for
// any other capability must be a valid app URL the grants admit for it. An
// argument present at a declared URL path in another shape (a number where a
// URL text belongs, an object where a list of elements belongs) is refused,
// since a URL that cannot be checked is never let through.

#include <optional>
#include <string>
#include <string_view>

#include "js/value/json.h"

namespace runner {

// The app's grants as the check reads them (absent when the app declares
// none).
class ArgumentGrants {
 public:
  virtual ~ArgumentGrants() = default;
  // Network fetches by `module`: the URL as given and cleaned of tab and line
  // breaks, query and fragment.
  virtual bool admits_fetch(std::string_view module, std::string_view url, std::string_view cleaned) const = 0;
  virtual bool admits(std::string_view module, std::string_view capability, std::string_view url) const = 0;
};

inline constexpr std::string_view kFetchNeed = "net.fetch";

// Walks one declared argument path ("[", "]" and "." separate its keys) and
// returns the first refusal, or nothing when every URL there is admitted.
std::optional<std::string> check_argument_grants(const js_value::JsonValue& arguments, std::string_view path,
                                                 std::string_view label, std::string_view need,
                                                 std::string_view module, const ArgumentGrants* grants);

}  // namespace runner
