#include "orvanel/data/oauth_state.h"

namespace orvanel::data {

// The file format needs the data component's JSON module; until it is linked
// here the file is neither read nor written (an unreadable file and a failed
// write are both handled by the callers).
std::optional<std::string> serialize_grants(const OAuthDiskState&) {
  return std::nullopt;
}
std::optional<OAuthDiskState> parse_grants(std::string_view) {
  return std::nullopt;
}

}  // namespace orvanel::data
