#pragma once
// The WebSocket client: the socket URL, the offered subprotocols and the
// grants are checked before anything touches the network; the connection is
// held to the caller's abort signal; receive, send and close follow the web
// platform's WebSocket rules.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "grants/grant_table.h"
#include "vorn/abort.h"
#include "vorn/error.h"
#include "vorn/net/native_socket.h"

namespace vorn::net {

struct SocketRequest {
  std::string url;
  std::uint64_t limit = 67108864;
  AbortSignal signal;
  std::vector<std::string> protocols;
};

struct SocketText {
  std::string text;
};
struct SocketBinary {
  std::string bytes;
};
struct SocketClose {
  std::uint16_t code = 1006;
  std::string reason;
  bool clean = false;
};
using SocketEvent = std::variant<SocketText, SocketBinary, SocketClose>;

using DrainListener = std::function<void(std::uint64_t bytes, std::uint64_t messages)>;

// Shared with the socket; usable from another thread while a receive blocks.
class SocketSender {
 public:
  explicit SocketSender(std::shared_ptr<NativeSocket> native);
  SysResult<void> send_text(std::string_view bytes) const;
  SysResult<void> send_binary(std::string_view bytes) const;
  // Unchecked; no code sends 1000.
  void close_raw(std::optional<std::uint16_t> code, std::string_view reason) const;
  bool wait_closed(double seconds) const;
  std::uint64_t pending_bytes() const;
  std::uint64_t pending_messages() const;
  void set_drain_listener(DrainListener listener) const;

 private:
  std::shared_ptr<NativeSocket> native_;
  struct DrainSlot {
    std::mutex mutex;
    std::shared_ptr<const DrainListener> listener;
  };
  std::shared_ptr<DrainSlot> drain_;
};

class Socket {
 public:
  Socket(std::shared_ptr<NativeSocket> native, std::string protocol, AbortSignal signal,
         AbortRegistration registration);
  SysResult<SocketEvent> receive();
  std::shared_ptr<SocketSender> sender() const { return sender_; }
  const std::string& protocol() const { return protocol_; }
  SysResult<void> send_text(std::string_view bytes) const { return sender_->send_text(bytes); }
  SysResult<void> send_binary(std::string_view bytes) const { return sender_->send_binary(bytes); }
  // The checked close: 1000 or 3000..=4999, a reason of at most 123 bytes.
  SysResult<void> close(std::uint16_t code, std::string_view reason) const;
  std::uint64_t buffered_amount() const { return sender_->pending_bytes(); }

 private:
  std::shared_ptr<NativeSocket> native_;
  std::string protocol_;
  AbortSignal signal_;
  AbortRegistration registration_;
  std::shared_ptr<SocketSender> sender_;
  bool closed_ = false;
};

// An automation driver's stand-in for the network, asked before it.
class SocketFixture {
 public:
  virtual ~SocketFixture() = default;
  virtual std::optional<SysResult<std::unique_ptr<Socket>>> open(const SocketRequest& request) const = 0;
};

struct WebSocketConnector {
  std::shared_ptr<const grants::GrantTable> grants;
  std::shared_ptr<const SocketFixture> fixture;
};

SysResult<std::unique_ptr<Socket>> open_websocket(const WebSocketConnector& connector, const SocketRequest& request);

}  // namespace vorn::net
