#pragma once
// The main program's remote MCP endpoint: one loopback server and one relay
// tunnel for the whole process, started, reconfigured and stopped from the
// seven remote-access settings; the last start error and, after a failed
// start, a standby authorization state that the tunnel and the settings
// window use in the server's place. Also releasing a relay subdomain and
// stopping one client's access.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "orvanel/data/remote/http_server.h"
#include "orvanel/data/remote/oauth_state.h"
#include "orvanel/data/remote/tunnel_client.h"

namespace orvanel::remote {

inline constexpr std::uint16_t kDefaultRemotePort = 8787;

struct RemoteMcpSettings {
  bool enabled = false;
  std::uint16_t port = 0;  // 0: 8787
  std::string public_url;
  std::string access_code;
  std::string tunnel_slug;
  std::string tunnel_secret;
  bool use_custom_url = false;
};

// The public custom address (normalized) when chosen or no slug is set,
// else "https://<slug>.<relay domain>" ("" for a slug that normalizes away).
std::string remote_public_origin(const RemoteMcpSettings& settings);

// What the settings window reads.
struct RemoteMcpView {
  bool server_running = false;
  std::string address;  // the bound address of the running server
  std::uint16_t port = 0;
  std::string last_error;
  TunnelRuntimeStatus tunnel{"stopped", "", "", ""};
  bool has_state = false;  // a server's or the standby state
  OAuthDiskState grants;
  std::string public_origin;
};

class RemoteMcpController {
 public:
  RemoteMcpController() = default;
  RemoteMcpController(const RemoteMcpController&) = delete;
  RemoteMcpController& operator=(const RemoteMcpController&) = delete;
  ~RemoteMcpController();

  // Makes the running server and tunnel match the settings. Never waits
  // for a thread. `data_dir` absent: the default data directory.
  void apply(const std::optional<std::filesystem::path>& data_dir, const RemoteMcpSettings& settings);
  RemoteMcpView view();
  // The running server's state, else the standby one (may be null).
  SharedState active_state();
  // Drops pending authorization codes and every issued token of the state
  // in use, and saves the grants.
  void revoke_grants();

  // Tests: the tunnel's timings.
  void set_tunnel_timings(TunnelTimings timings) { timings_ = timings; }

 private:
  void stop_tunnel();
  std::mutex lock_;
  std::optional<RemoteMcpServerHandle> server_;
  std::optional<TunnelHandle> tunnel_;
  std::string tunnel_relay_, tunnel_slug_, tunnel_secret_;
  SharedState standby_;
  std::uint16_t port_ = 0;
  std::string last_error_;
  TunnelTimings timings_;
};

// The process's controller.
RemoteMcpController& remote_mcp_controller();

// Applies the settings to the process's controller and announces the
// change; nothing at all when LORAM_AGENT is set.
void apply_remote_mcp_settings(const std::optional<std::filesystem::path>& data_dir,
                               const RemoteMcpSettings& settings);

// Gives a subdomain back to the relay: DELETE /api/tunnels/<slug> with the
// secret as bearer token. An empty slug or secret sends nothing; 2xx and 404
// count as done.
std::expected<void, std::string> release_subdomain(std::string_view relay_base, std::string_view slug,
                                                   std::string_view secret);

// Stops one client's access: its registrations and every token issued to
// it, in the running server's state, else the standby one, else the state
// on disk in `data_dir`; saved and announced.
std::expected<void, std::string> revoke_remote_client(RemoteMcpController& controller, std::string_view client_id,
                                                      const std::optional<std::filesystem::path>& data_dir);

}  // namespace orvanel::remote
