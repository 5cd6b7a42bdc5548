#pragma once
// Remote access from the settings: claiming the relay subdomain the tunnel
// uses, revoking every issued token or one client's access, and the status
// of the remote endpoint as the settings window shows it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvanel/data/remote/remote_control.h"
#include "orvanel/data/remote/tunnel_claim.h"
#include "orvanel/data/store/store.h"

namespace orvanel::store {

inline constexpr std::string_view kDemoTunnelSlug = "demo-orvanel";
inline constexpr std::string_view kDemoTunnelSecret = "demo_pepper";

// The remote-access settings of the store.
remote::RemoteMcpSettings remote_settings(const records::AppSettingsState& settings);

// The action "claim_remote_mcp_subdomain": outside automation the claim is
// queued for the claim thread (or an existing connected claim reused);
// in automation runs the demonstration claim is stored at once.
ActionReply claim_remote_subdomain(OrvanelStore& s, std::string_view requested);
// The claim itself without the relay (automation runs, and a claim the
// relay would only confirm): keeps or stores the subdomain, switches the
// server on and the custom URL off.
ActionReply op_claim_remote_mcp_subdomain(OrvanelStore& s, std::string_view requested);

// Queues a claim of `slug` for the claim thread.
void queue_claim(OrvanelStore& s, std::string slug);

// What the claim thread asks of the relay, and what it does with the answer.
using TunnelClaimer =
    std::function<std::expected<remote::ClaimedTunnel, std::string>(std::string_view slug, std::string_view secret)>;
using SubdomainReleaser = std::function<void(std::string_view slug, std::string_view secret)>;
struct ClaimInput {
  std::string requested;  // normalized
  std::string old_slug;
  std::string old_secret;
};
ClaimInput claim_input(const OrvanelStore& s, std::string_view requested);
// Runs on the claim thread without the store lock.
std::expected<remote::ClaimedTunnel, std::string> run_claim(const ClaimInput& in, const TunnelClaimer& claimer,
                                                           const SubdomainReleaser& releaser);
// Under the store lock: stores the outcome.
void apply_claim(OrvanelStore& s, const std::expected<remote::ClaimedTunnel, std::string>& outcome);

// The action "revoke_remote_mcp_tokens": the running server's grants, then
// the token file of the data directory.
ActionReply revoke_remote_mcp_tokens(OrvanelStore& s);

// The remote endpoint's status for the snapshot (tokens counted at `now`,
// Unix seconds).
RemoteStatus remote_status_of(const remote::RemoteMcpView& view, const std::optional<std::filesystem::path>& data_dir,
                              std::int64_t now);

}  // namespace orvanel::store
