#pragma once
// The small HTTP/1.1 server behind the remote MCP endpoint: one request per
// connection, each served by one of a pool of kept threads (never more than
// the connections open at once), a polled listener that a stop flag ends. Concurrent connections and event streams are capped so that one
// client cannot exhaust threads or descriptors.

#include <atomic>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "orvanel/data/remote/oauth_state.h"

namespace orvanel::remote {

struct ServerLimits {
  int max_connections = 128;
  // Of those, how many one peer address may hold at once, so that one peer
  // trickling bytes cannot keep everyone else at 503.
  int max_connections_per_peer = 32;
  int max_event_streams = 16;
  // Each read waits at most this long...
  int io_timeout_ms = 15000;
  // ...and the whole request head must arrive within this.
  int head_timeout_ms = 10000;
};

// What the accept thread and every connection thread share.
struct ServerRuntime {
  SharedState state;
  ServerLimits limits;
  std::atomic<bool> stop{false};
  std::atomic<int> connections{0};
  // Open connections by peer address.
  std::mutex peers_mutex;
  std::map<std::string, int> peers;
  std::atomic<int> event_streams{0};
  std::atomic<bool> accept_running{false};
};

class RemoteMcpServerHandle {
 public:
  static std::expected<RemoteMcpServerHandle, std::string> start(std::filesystem::path data_dir,
                                                                 std::string_view bind_address,
                                                                 std::string_view public_url,
                                                                 std::string access_code,
                                                                 ServerLimits limits = {});

  RemoteMcpServerHandle(RemoteMcpServerHandle&&) = default;
  RemoteMcpServerHandle& operator=(RemoteMcpServerHandle&&) = default;
  // Sets the stop flag and returns; threads end on their own.
  ~RemoteMcpServerHandle();

  const std::string& bound_address() const { return bound_address_; }
  const SharedState& state() const { return runtime_->state; }
  const std::shared_ptr<ServerRuntime>& runtime() const { return runtime_; }

 private:
  RemoteMcpServerHandle() = default;
  std::string bound_address_;
  std::shared_ptr<ServerRuntime> runtime_;
};

// Binds, writes the three start-up lines to standard error and serves on the
// calling thread. Returns only with an error text.
std::string run_http_server_blocking(const std::filesystem::path& data_dir,
                                     std::string_view bind_address, std::string_view public_url,
                                     std::string access_code, ServerLimits limits = {});

// Linux allows 15 bytes for a thread name; longer names are shortened.
void set_current_thread_name(std::string_view name);

}  // namespace orvanel::remote
