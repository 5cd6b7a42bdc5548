#pragma once
// The relay tunnel: one outbound WebSocket to the relay on the claimed
// subdomain, kept alive with a heartbeat, reconnected with a growing pause,
// answering each forwarded request through the same handlers as the local
// server. One background thread per tunnel; dropping the handle stops it.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "orvanel/data/remote/oauth_state.h"

namespace orvanel::remote {

struct TunnelRuntimeStatus {
  std::string state;  // connecting, connected, reconnecting, error, stopped
  std::string slug;
  std::string public_url;
  std::string message;
};

// The tunnel's clock, in milliseconds; tests shorten them.
struct TunnelTimings {
  int read_poll_ms = 400;
  int idle_probe_ms = 20000;      // a probe after this long without activity
  int probe_timeout_ms = 8000;    // an unanswered probe ends the connection
  int clock_jump_s = 25;          // the wall clock moved this far: probe at once
  int after_connected_ms = 1000;  // pause before reconnecting after a session
  int refused_pause_ms = 15000;   // pause after a 401 or 404 upgrade answer
  int backoff_start_ms = 1000;
  int backoff_max_ms = 15000;
  int pause_step_ms = 100;
};

struct TunnelShared {
  std::mutex mutex;
  TunnelRuntimeStatus status;
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
};

class TunnelHandle {
 public:
  static TunnelHandle start(std::string relay_url, std::string slug, std::string tunnel_secret,
                            SharedState state, TunnelTimings timings = {});
  TunnelHandle(TunnelHandle&&) = default;
  TunnelHandle& operator=(TunnelHandle&&) = default;
  // Sets the stop flag and returns; the thread ends on its own.
  ~TunnelHandle();

  TunnelRuntimeStatus status() const;
  const std::shared_ptr<TunnelShared>& shared() const { return shared_; }

 private:
  TunnelHandle() = default;
  std::shared_ptr<TunnelShared> shared_;
};

// Changes state and message; tells the status listener when they changed.
void set_status(TunnelShared& shared, std::string_view state, std::string_view message);

}  // namespace orvanel::remote
