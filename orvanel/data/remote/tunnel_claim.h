#pragma once
// The public subdomain on the relay: where the relay is, the rules for
// subdomain names and the claim that reserves one and returns the secret
// that later opens the tunnel.

#include <expected>
#include <string>
#include <string_view>

namespace orvanel::remote {

// The built-in relay lives under the reserved ".invalid" domain: there is no
// public relay service for this build, so a real one must be named through
// ORVANEL_RELAY_URL.
inline constexpr std::string_view kDefaultRelayBaseUrl = "https://relay.orvanel.invalid";
inline constexpr std::string_view kRelayPublicDomain = "relay.orvanel.invalid";

struct ClaimedTunnel {
  std::string slug;
  std::string url;
  std::string mcp_url;
  std::string tunnel_secret;  // a credential: never shown or logged
};

std::string relay_base_url();
std::string normalize_slug(std::string_view requested);
std::expected<std::string, std::string> validate_slug(std::string_view requested);
std::expected<ClaimedTunnel, std::string> claim_tunnel(std::string_view relay_base,
                                                       std::string_view requested_slug,
                                                       std::string_view tunnel_secret);

}  // namespace orvanel::remote
