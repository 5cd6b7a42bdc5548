#include "vorn/net/native_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/ascii.h"
#include "base/utf.h"
#include "net/websocket/frame.h"
#include "vorn/net/headers.h"

namespace vorn::net {
namespace {

std::uint32_t random_mask() {
  std::uint32_t m = 0;
  if (::getrandom(&m, sizeof m, 0) != sizeof m) m = 0x5a5a5a5a;
  return m;
}

std::string random_key() {
  unsigned char raw[16];
  if (::getrandom(raw, sizeof raw, 0) != sizeof raw) std::memset(raw, 0x42, sizeof raw);
  unsigned char encoded[32];
  int n = EVP_EncodeBlock(encoded, raw, sizeof raw);
  return std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(n));
}

std::string close_payload(int code, std::string_view reason) {
  std::string p;
  p.push_back(static_cast<char>((code >> 8) & 0xFF));
  p.push_back(static_cast<char>(code & 0xFF));
  p.append(reason);
  return p;
}

}  // namespace

std::unique_ptr<NativeSocket> NativeSocket::open(std::string_view url, std::string_view protocols,
                                                 std::uint64_t limit) {
  auto parsed = grants::read_url(url);
  if (!parsed || !parsed->has_host || (parsed->scheme != "ws" && parsed->scheme != "wss")) return nullptr;
  std::unique_ptr<NativeSocket> s(new NativeSocket());
  s->url_ = std::move(*parsed);
  s->protocols_ = std::string(protocols);
  s->limit_ = limit;
  s->wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  s->thread_ = std::thread([raw = s.get()] { raw->run(); });
  return s;
}

NativeSocket::~NativeSocket() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
    if (!cancelled_ && opened_ && !ended_ && !closing_) queue_close_locked(1000, "");
    closing_ = true;
    changed_.notify_all();
  }
  wake();
  if (fd_ >= 0 && !opened_) ::shutdown(fd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void NativeSocket::wake() {
  if (wake_fd_ >= 0) {
    std::uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
  }
}

void NativeSocket::fail_before_open(std::string why) {
  std::lock_guard lock(mutex_);
  if (!failure_) failure_ = std::move(why);
  ended_ = true;
  changed_.notify_all();
}

long NativeSocket::io_read(char* buffer, std::size_t n, bool& would_block) {
  would_block = false;
  if (ssl_ != nullptr) {
    int r = SSL_read(static_cast<SSL*>(ssl_), buffer, static_cast<int>(n));
    if (r > 0) return r;
    int e = SSL_get_error(static_cast<SSL*>(ssl_), r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      would_block = true;
      return -1;
    }
    return e == SSL_ERROR_ZERO_RETURN ? 0 : -1;
  }
  ssize_t r = ::recv(fd_, buffer, n, 0);
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) would_block = true;
  return static_cast<long>(r);
}

long NativeSocket::io_write(const char* buffer, std::size_t n, bool& would_block) {
  would_block = false;
  if (ssl_ != nullptr) {
    int r = SSL_write(static_cast<SSL*>(ssl_), buffer, static_cast<int>(n));
    if (r > 0) return r;
    int e = SSL_get_error(static_cast<SSL*>(ssl_), r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      would_block = true;
      return -1;
    }
    return -1;
  }
  ssize_t r = ::send(fd_, buffer, n, MSG_NOSIGNAL);
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) would_block = true;
  return static_cast<long>(r);
}

bool NativeSocket::connect_and_handshake() {
  std::string port = std::to_string(grants::effective_port(url_).value_or(80));
  std::string host = url_.host;
  if (url_.host_is_ipv6) host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_family = AF_UNSPEC;
  addrinfo* found = nullptr;
  if (int e = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); e != 0) {
    fail_before_open(::gai_strerror(e));
    return false;
  }
  int err = ECONNREFUSED;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    timeval tv{15, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    {
      std::lock_guard lock(mutex_);
      if (cancelled_ || released_) {
        ::close(fd);
        break;
      }
      fd_ = fd;
    }
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      err = 0;
      break;
    }
    err = errno;
    std::lock_guard lock(mutex_);
    ::close(fd);
    fd_ = -1;
  }
  ::freeaddrinfo(found);
  if (err != 0 || fd_ < 0) {
    fail_before_open(err != 0 ? std::strerror(err) : "the connection failed");
    return false;
  }
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  if (url_.scheme == "wss") {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    ssl_ctx_ = ctx;
    SSL_CTX_set_default_verify_paths(ctx);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL* ssl = SSL_new(ctx);
    ssl_ = ssl;
    SSL_set_fd(ssl, fd_);
    if (!url_.host_is_ipv4 && !url_.host_is_ipv6) SSL_set_tlsext_host_name(ssl, host.c_str());
    SSL_set1_host(ssl, host.c_str());
    if (SSL_connect(ssl) != 1) {
      char text[256];
      ERR_error_string_n(ERR_get_error(), text, sizeof text);
      fail_before_open(text);
      return false;
    }
  }

  std::string key = random_key();
  std::string target = url_.path.empty() ? "/" : url_.path;
  if (url_.query) target += "?" + *url_.query;
  std::string host_header = url_.host;
  if (url_.port) host_header += ":" + std::to_string(*url_.port);
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + host_header +
                        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                        "\r\nSec-WebSocket-Version: 13\r\n";
  if (!protocols_.empty()) request += "Sec-WebSocket-Protocol: " + protocols_ + "\r\n";
  request += "\r\n";
  std::size_t sent = 0;
  while (sent < request.size()) {
    bool would_block;
    long n = io_write(request.data() + sent, request.size() - sent, would_block);
    if (n <= 0) {
      if (would_block) continue;
      fail_before_open("the connection failed");
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() > 16384) {
      fail_before_open("the handshake answer is too long");
      return false;
    }
    bool would_block;
    long n = io_read(buffer, sizeof buffer, would_block);
    if (n <= 0) {
      if (would_block && errno == EINTR) continue;
      fail_before_open("the connection failed");
      return false;
    }
    head.append(buffer, static_cast<std::size_t>(n));
  }
  std::size_t end = head.find("\r\n\r\n");
  read_buffer_ = head.substr(end + 4);
  head.resize(end);
  std::size_t line_end = head.find("\r\n");
  std::string status_line = head.substr(0, line_end);
  long status = 0;
  if (status_line.size() > 9) status = std::strtol(status_line.c_str() + 9, nullptr, 10);
  if (status != 101) {
    fail_before_open("HTTP " + std::to_string(status));
    return false;
  }
  HeaderList headers = parse_head_text(line_end == std::string::npos ? "" : head.substr(line_end + 2));
  auto upgrade = headers.lookup("upgrade");
  auto accept = headers.lookup("sec-websocket-accept");
  if (!upgrade || !base::ascii_iequals(*upgrade, "websocket") || !accept || *accept != websocket::accept_for(key)) {
    fail_before_open("the server's handshake answer is not a WebSocket upgrade");
    return false;
  }
  std::lock_guard lock(mutex_);
  protocol_ = headers.lookup("sec-websocket-protocol").value_or("");
  opened_ = true;
  changed_.notify_all();
  return true;
}

void NativeSocket::queue_close_locked(int code, std::string_view reason) {
  if (close_sent_) return;
  close_sent_ = true;
  outgoing_.push_back(Outgoing{websocket::encode_frame(websocket::Opcode::Close, close_payload(code, reason), random_mask()), 0, 0, false});
}

void NativeSocket::run() {
  if (connect_and_handshake()) pump();
  std::lock_guard lock(mutex_);
  ended_ = true;
  if (ssl_ != nullptr) SSL_free(static_cast<SSL*>(ssl_));
  if (ssl_ctx_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
  ssl_ = nullptr;
  ssl_ctx_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  changed_.notify_all();
}

void NativeSocket::pump() {
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  decode_available();  // frames that came in with the handshake answer
  char buffer[65536];
  auto close_deadline = std::chrono::steady_clock::time_point::max();
  for (;;) {
    bool want_write;
    {
      std::lock_guard lock(mutex_);
      if (cancelled_) return;
      if (released_ && outgoing_.empty()) return;
      if (close_sent_ && close_received_ && outgoing_.empty()) {
        close_completed_ = true;
        return;
      }
      if (close_sent_ && close_deadline == std::chrono::steady_clock::time_point::max())
        close_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      if (std::chrono::steady_clock::now() >= close_deadline) return;
      want_write = !outgoing_.empty();
    }
    pollfd fds[2] = {{fd_, static_cast<short>(POLLIN | (want_write ? POLLOUT : 0)), 0}, {wake_fd_, POLLIN, 0}};
    bool buffered = ssl_ != nullptr && SSL_pending(static_cast<SSL*>(ssl_)) > 0;
    if (!buffered && ::poll(fds, 2, 200) < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) {
      std::uint64_t v;
      (void)!::read(wake_fd_, &v, sizeof v);
    }
    if (want_write && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      std::unique_lock lock(mutex_);
      // Other threads only append to the queue, which keeps references to
      // its front valid: the frame is written outside the lock.
      const std::string* frame = &outgoing_.front().frame;
      std::size_t at = outgoing_.front().written;
      lock.unlock();
      bool would_block;
      long n = io_write(frame->data() + at, frame->size() - at, would_block);
      lock.lock();
      if (n < 0 && !would_block) {
        ended_ = true;
        changed_.notify_all();
        return;
      }
      if (n > 0) {
        Outgoing& current = outgoing_.front();
        current.written += static_cast<std::size_t>(n);
        if (current.written == current.frame.size()) {
          bool counted = current.counted;
          std::uint64_t length = current.message_length;
          outgoing_.pop_front();
          if (counted) {
            pending_bytes_ = pending_bytes_ >= length ? pending_bytes_ - length : 0;
            pending_messages_ = pending_messages_ > 0 ? pending_messages_ - 1 : 0;
            Drain drain = drain_;
            std::uint64_t b = pending_bytes_, m = pending_messages_;
            changed_.notify_all();
            lock.unlock();
            if (drain) drain(b, m);
          }
        }
      }
    }
    if (buffered || (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      bool would_block;
      long n = io_read(buffer, sizeof buffer, would_block);
      if (n == 0 || (n < 0 && !would_block)) {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
        return;
      }
      if (n > 0) read_buffer_.append(buffer, static_cast<std::size_t>(n));
      decode_available();
    }
  }
}

void NativeSocket::decode_available() {
  for (;;) {
    websocket::Frame frame;
    std::uint64_t room = limit_ - std::min<std::uint64_t>(limit_, message_.size());
    websocket::Decode d = websocket::decode_frame(read_buffer_, std::max<std::uint64_t>(room, 125), frame);
    if (d == websocket::Decode::NeedMore) break;
    std::lock_guard lock(mutex_);
    if (d == websocket::Decode::TooLong || (d == websocket::Decode::Frame && frame.opcode < 8 &&
                                   message_.size() + frame.payload.size() > limit_)) {
      inbound_.push_back(NativeEvent{3, {}, 0, std::nullopt});
      queue_close_locked(1009, "");
      closing_ = true;
      read_buffer_.clear();
      changed_.notify_all();
      break;
    }
    if (d == websocket::Decode::Malformed) {
      queue_close_locked(1002, "");
      closing_ = true;
      read_buffer_.clear();
      changed_.notify_all();
      break;
    }
    switch (frame.opcode) {
      case 9:  // ping: answered ahead of queued messages that have not started
        outgoing_.insert(outgoing_.begin() + (outgoing_.empty() || outgoing_.front().written == 0 ? 0 : 1),
                         Outgoing{websocket::encode_frame(websocket::Opcode::Pong, frame.payload, random_mask()), 0, 0, false});
        break;
      case 10:
        break;
      case 8: {
        close_received_ = true;
        if (frame.payload.size() >= 2) {
          received_code_ = (static_cast<unsigned char>(frame.payload[0]) << 8) |
                           static_cast<unsigned char>(frame.payload[1]);
          if (frame.payload.size() > 2) received_reason_ = frame.payload.substr(2);
        }
        queue_close_locked(received_code_ != 0 ? received_code_ : 1000, "");
        closing_ = true;
        break;
      }
      default: {
        if (frame.opcode != 0) {
          message_opcode_ = frame.opcode;
          message_.clear();
        }
        message_ += frame.payload;
        if (frame.fin && message_opcode_ >= 0) {
          inbound_.push_back(NativeEvent{message_opcode_ == 1 ? 0 : 1, std::move(message_), 0, std::nullopt});
          message_.clear();
          message_opcode_ = -1;
        }
      }
    }
    changed_.notify_all();
  }
}

bool NativeSocket::wait_open(std::string& protocol, std::string& failure) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return opened_ || ended_ || cancelled_; });
  if (opened_ && !cancelled_) {
    protocol = protocol_;
    return true;
  }
  failure = cancelled_ ? "aborted" : failure_ ? *failure_ : "the connection failed";
  return false;
}

bool NativeSocket::receive(NativeEvent& out) {
  std::unique_lock lock(mutex_);
  if (cancelled_) return false;
  changed_.wait(lock, [&] { return !inbound_.empty() || cancelled_ || ended_; });
  if (cancelled_) return false;
  if (!inbound_.empty()) {
    out = std::move(inbound_.front());
    inbound_.pop_front();
    return true;
  }
  out = NativeEvent{};
  out.kind = 2;
  int code = requested_code_ != 0 && received_code_ == 0 ? requested_code_ : received_code_;
  out.close_code = code == 0 ? 1006 : code;
  std::optional<std::string> reason = received_reason_ ? received_reason_ : requested_reason_;
  if (reason && !reason->empty()) out.reason = base::is_valid_utf8(*reason) ? *reason : std::string();
  return true;
}

bool NativeSocket::send_text(std::string_view bytes) {
  if (!base::is_valid_utf8(bytes)) return false;
  std::lock_guard lock(mutex_);
  pending_bytes_ = pending_bytes_ + bytes.size() < pending_bytes_ ? UINT64_MAX : pending_bytes_ + bytes.size();
  if (ended_ || cancelled_ || closing_) return true;
  if (pending_bytes_ > kMaxPendingBytes || pending_messages_ >= kMaxPendingMessages) {
    closing_ = true;
    requested_code_ = 1009;
    queue_close_locked(1009, "");
  } else {
    ++pending_messages_;
    outgoing_.push_back(Outgoing{websocket::encode_frame(websocket::Opcode::Text, bytes, random_mask()), 0, bytes.size(), true});
  }
  wake();
  return true;
}

void NativeSocket::send_binary(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  pending_bytes_ = pending_bytes_ + bytes.size() < pending_bytes_ ? UINT64_MAX : pending_bytes_ + bytes.size();
  if (ended_ || cancelled_ || closing_) return;
  if (pending_bytes_ > kMaxPendingBytes || pending_messages_ >= kMaxPendingMessages) {
    closing_ = true;
    requested_code_ = 1009;
    queue_close_locked(1009, "");
  } else {
    ++pending_messages_;
    outgoing_.push_back(Outgoing{websocket::encode_frame(websocket::Opcode::Binary, bytes, random_mask()), 0, bytes.size(), true});
  }
  wake();
}

void NativeSocket::close(int code, std::string_view reason) {
  std::lock_guard lock(mutex_);
  bool already = closing_ || ended_ || cancelled_;
  closing_ = true;
  requested_code_ = code == 0 ? 1000 : code;
  requested_reason_ = std::string(reason);
  if (!already) queue_close_locked(requested_code_, reason);
  wake();
}

bool NativeSocket::wait_closed(double seconds) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return ended_ || cancelled_; });
  return close_completed_;
}

std::uint64_t NativeSocket::pending_bytes() const {
  std::lock_guard lock(mutex_);
  return pending_bytes_;
}

std::uint64_t NativeSocket::pending_messages() const {
  std::lock_guard lock(mutex_);
  return pending_messages_;
}

void NativeSocket::set_drain(Drain drain) {
  Drain old;
  {
    std::lock_guard lock(mutex_);
    old = std::move(drain_);
    drain_ = std::move(drain);
  }
  // `old` is released here, outside the lock.
}

void NativeSocket::abort() {
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    closing_ = true;
    changed_.notify_all();
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  }
  wake();
}

}  // namespace vorn::net
