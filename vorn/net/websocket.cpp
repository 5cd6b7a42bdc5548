#include "vorn/net/websocket.h"

#include "base/ascii.h"
#include "base/utf.h"
#include "grants/checks.h"
#include "grants/url.h"

namespace vorn::net {
namespace {

bool is_token(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

SysError abort_error() { return SysError::failed(std::string(kAbortMessage)); }

SysResult<std::unique_ptr<Socket>> connect_native_socket(const SocketRequest& request) {
  if (request.url.find('\0') != std::string::npos) return std::unexpected(SysError::failed("SyntaxError: invalid socket URL"));
  std::string joined;
  for (const auto& p : request.protocols) joined += (joined.empty() ? "" : ",") + p;
  if (joined.find('\0') != std::string::npos) return std::unexpected(SysError::invalid("invalid WebSocket protocol"));
  std::shared_ptr<NativeSocket> native = NativeSocket::open(request.url, joined, request.limit);
  if (!native) return std::unexpected(SysError::failed("the socket did not open: an invalid URL"));
  AbortRegistration registration =
      request.signal.on_abort([weak = std::weak_ptr<NativeSocket>(native)] {
        if (auto strong = weak.lock()) strong->abort();
      });
  std::string protocol, failure;
  bool opened = native->wait_open(protocol, failure);
  if (request.signal.aborted()) return std::unexpected(abort_error());
  if (!opened) return std::unexpected(SysError::failed("the socket did not open: " + failure));
  return std::make_unique<Socket>(std::move(native), std::move(protocol), request.signal, std::move(registration));
}

}  // namespace

SocketSender::SocketSender(std::shared_ptr<NativeSocket> native)
    : native_(std::move(native)), drain_(std::make_shared<DrainSlot>()) {
  native_->set_drain([slot = drain_](std::uint64_t bytes, std::uint64_t messages) {
    std::shared_ptr<const DrainListener> listener;
    {
      std::lock_guard lock(slot->mutex);
      listener = slot->listener;
    }
    if (listener) (*listener)(bytes, messages);
  });
}

SysResult<void> SocketSender::send_text(std::string_view bytes) const {
  if (!native_->send_text(bytes)) return std::unexpected(SysError::failed("the socket could not queue a text message"));
  return {};
}

SysResult<void> SocketSender::send_binary(std::string_view bytes) const {
  native_->send_binary(bytes);
  return {};
}

void SocketSender::close_raw(std::optional<std::uint16_t> code, std::string_view reason) const {
  native_->close(code ? *code : 0, reason);
}

bool SocketSender::wait_closed(double seconds) const { return native_->wait_closed(seconds); }
std::uint64_t SocketSender::pending_bytes() const { return native_->pending_bytes(); }
std::uint64_t SocketSender::pending_messages() const { return native_->pending_messages(); }

void SocketSender::set_drain_listener(DrainListener listener) const {
  auto shared = std::make_shared<const DrainListener>(std::move(listener));
  std::shared_ptr<const DrainListener> old;
  {
    std::lock_guard lock(drain_->mutex);
    old = std::move(drain_->listener);
    drain_->listener = std::move(shared);
  }
}

Socket::Socket(std::shared_ptr<NativeSocket> native, std::string protocol, AbortSignal signal,
               AbortRegistration registration)
    : native_(std::move(native)),
      protocol_(std::move(protocol)),
      signal_(std::move(signal)),
      registration_(std::move(registration)),
      sender_(std::make_shared<SocketSender>(native_)) {}

SysResult<SocketEvent> Socket::receive() {
  if (closed_) return SocketClose{1006, "", false};
  NativeEvent event;
  if (!native_->receive(event)) {
    if (signal_.aborted()) return std::unexpected(abort_error());
    return std::unexpected(SysError::failed("the socket was closed"));
  }
  switch (event.kind) {
    case 0: return SocketText{base::sanitize_utf8(event.data)};
    case 1: return SocketBinary{std::move(event.data)};
    case 3: return std::unexpected(SysError::failed("the socket message exceeded its configured limit"));
    default: {
      closed_ = true;
      auto code = static_cast<std::uint16_t>(event.close_code);
      return SocketClose{code, event.reason ? base::sanitize_utf8(*event.reason) : "", code != 1006};
    }
  }
}

SysResult<void> Socket::close(std::uint16_t code, std::string_view reason) const {
  if (code != 1000 && (code < 3000 || code > 4999))
    return std::unexpected(SysError::invalid("a WebSocket close code is 1000 or in 3000..=4999"));
  if (reason.size() > 123) return std::unexpected(SysError::invalid("a WebSocket close reason is at most 123 UTF-8 bytes"));
  native_->close(code, reason);
  return {};
}

SysResult<std::unique_ptr<Socket>> open_websocket(const WebSocketConnector& connector, const SocketRequest& request) {
  if (request.signal.aborted()) return std::unexpected(abort_error());
  for (std::size_t i = 0; i < request.protocols.size(); ++i) {
    if (!is_token(request.protocols[i]))
      return std::unexpected(SysError::invalid("a WebSocket protocol must be a non-empty HTTP token"));
    for (std::size_t j = 0; j < i; ++j)
      if (request.protocols[j] == request.protocols[i])
        return std::unexpected(SysError::invalid("WebSocket protocols must not contain duplicates"));
  }
  auto url = grants::read_url(request.url);
  if (!url) return std::unexpected(SysError::failed("SyntaxError: invalid socket URL: " + url.error()));
  if ((url->scheme != "ws" && url->scheme != "wss") || url->fragment)
    return std::unexpected(SysError::failed("SyntaxError: a socket URL is ws: or wss: with no fragment"));
  if (!url->has_host) return std::unexpected(SysError::failed("SyntaxError: socket URL has no host"));
  grants::GrantOrigin origin{url->scheme, base::ascii_lower(url->host), *grants::effective_port(*url)};
  if (!connector.grants || !grants::grants_allow(*connector.grants, grants::GrantRequest::websocket(origin)))
    return std::unexpected(SysError::denied("net.websocket"));
  if (connector.fixture) {
    if (auto answer = connector.fixture->open(request)) return std::move(*answer);
  }
  auto socket = connect_native_socket(request);
  if (!socket) return socket;
  const std::string& chosen = (*socket)->protocol();
  bool agreed = request.protocols.empty() ? chosen.empty()
                                          : std::find(request.protocols.begin(), request.protocols.end(), chosen) !=
                                                request.protocols.end();
  if (!agreed) return std::unexpected(SysError::failed("the server did not select an offered WebSocket protocol"));
  return socket;
}

}  // namespace vorn::net
