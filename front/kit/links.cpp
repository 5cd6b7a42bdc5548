#include "front/kit/links.h"

namespace front::kit {

std::string_view route_hatch_event_name(RouteHatchEvent e) {
  switch (e) {
    case RouteHatchEvent::built: return "built";
    case RouteHatchEvent::changed: return "changed";
    case RouteHatchEvent::ended: return "ended";
    case RouteHatchEvent::configuring: return "configuring";
  }
  return "";
}

std::optional<RouteHatchEvent> route_hatch_event(std::uint32_t raw) {
  if (raw > 3) return std::nullopt;
  return static_cast<RouteHatchEvent>(raw);
}

std::string_view image_source_key(std::string_view source) {
  auto cut = source.find_first_of("#?");
  return cut == std::string_view::npos ? source : source.substr(0, cut);
}

bool names_module_image(std::string_view source) {
  auto colon = source.find(':');
  if (colon == std::string_view::npos) return false;
  auto scheme = source.substr(0, colon);
  if (scheme.empty() || scheme[0] < 'a' || scheme[0] > 'z') return false;
  for (char c : scheme)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  static constexpr std::string_view known[] = {"app", "doc", "symbol", "data", "http",
                                               "https", "blob", "file", "asset"};
  for (auto k : known)
    if (scheme == k) return false;
  return true;
}

}  // namespace front::kit
