#include "orvanel/data/remote/relay_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "base/utf.h"
#include "orvanel/data/remote/http_request.h"
#include "orvanel/data/remote/relay_transport_testing.h"

namespace orvanel::remote {
namespace {

std::mutex g_anchor_mutex;
std::string g_extra_anchor;

std::string openssl_error_text() {
  unsigned long code = ERR_get_error();
  if (code == 0) return "unknown TLS error";
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

bool is_ip_literal(const std::string& host) {
  unsigned char buf[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, host.c_str(), buf) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

bool is_dns_name(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string unbracket(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return std::string(host.substr(1, host.size() - 2));
  return std::string(host);
}

void set_timeout(int fd, int option, int millis) {
  timeval tv{};
  tv.tv_sec = millis / 1000;
  tv.tv_usec = (millis % 1000) * 1000;
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// Connects with a time-out; the socket is blocking again afterwards.
bool connect_with_timeout(int fd, const sockaddr* addr, socklen_t len, int millis,
                          std::string& error) {
  int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = ::connect(fd, addr, len);
  if (rc != 0 && errno != EINPROGRESS) {
    error = system_error_text(errno);
    return false;
  }
  if (rc != 0) {
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, millis);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
      error = system_error_text(ETIMEDOUT);
      return false;
    }
    int so_error = 0;
    socklen_t so_len = sizeof so_error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &so_len);
    if (so_error != 0) {
      error = system_error_text(so_error);
      return false;
    }
  }
  ::fcntl(fd, F_SETFL, flags);
  return true;
}

}  // namespace

namespace testing_hooks {
void set_extra_relay_trust_anchor(std::string pem) {
  std::lock_guard lock(g_anchor_mutex);
  g_extra_anchor = std::move(pem);
}
}  // namespace testing_hooks

bool is_loopback_host(std::string_view host_text) {
  std::string host = unbracket(host_text);
  if (ascii_lower(host) == "localhost") return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

std::expected<ParsedUrl, std::string> parse_url(std::string_view url) {
  ParsedUrl out;
  std::string_view rest;
  if (url.starts_with("https://")) {
    out.tls = true;
    rest = url.substr(8);
  } else if (url.starts_with("wss://")) {
    out.tls = true;
    rest = url.substr(6);
  } else if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else if (url.starts_with("ws://")) {
    rest = url.substr(5);
  } else {
    return std::unexpected("Unsupported URL scheme: " + std::string(url));
  }
  auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  out.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  auto colon = authority.rfind(':');
  std::string_view host = authority;
  out.port = out.tls ? 443 : 80;
  if (colon != std::string_view::npos) {
    std::string_view port_text = authority.substr(colon + 1);
    bool digits = port_text.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits) {
      auto port = parse_unsigned_decimal(port_text);
      if (port_text.empty() || !port || *port > 65535)
        return std::unexpected("Invalid port in URL: " + std::string(url));
      out.port = static_cast<std::uint16_t>(*port);
      host = authority.substr(0, colon);
    }
  }
  if (host.empty()) return std::unexpected("Missing host in URL: " + std::string(url));
  out.host = std::string(host);
  return out;
}

struct TransportStream::Impl {
  int fd = -1;
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;

  ~Impl() {
    if (ssl) SSL_free(ssl);
    if (ctx) SSL_CTX_free(ctx);
    if (fd >= 0) ::close(fd);
  }
};

TransportStream::TransportStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TransportStream::TransportStream(TransportStream&&) noexcept = default;
TransportStream& TransportStream::operator=(TransportStream&&) noexcept = default;
TransportStream::~TransportStream() = default;

bool TransportStream::tls() const {
  return impl_ && impl_->ssl;
}

void TransportStream::close() {
  impl_.reset();
}

void TransportStream::set_read_timeout_ms(int millis) {
  if (impl_) set_timeout(impl_->fd, SO_RCVTIMEO, millis);
}

std::expected<TransportStream, std::string> TransportStream::connect(std::string_view host_text,
                                                                     std::uint16_t port, bool tls) {
  std::string host(host_text);
  if (!tls && !is_loopback_host(host))
    return std::unexpected("Plain http/ws relay addresses are allowed only for loopback hosts: " +
                           host);
  std::string lookup = unbracket(host);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string port_text = std::to_string(port);
  int rc = ::getaddrinfo(lookup.c_str(), port_text.c_str(), &hints, &found);
  if (rc != 0) return std::unexpected("DNS lookup failed for " + host + ": " + ::gai_strerror(rc));
  if (!found) return std::unexpected("No addresses resolved for " + host);
  auto impl = std::make_unique<Impl>();
  std::string last_error = "no address";
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      last_error = system_error_text(errno);
      continue;
    }
    if (connect_with_timeout(fd, ai->ai_addr, ai->ai_addrlen, kRelayIoTimeoutMs, last_error)) {
      impl->fd = fd;
      break;
    }
    ::close(fd);
  }
  ::freeaddrinfo(found);
  if (impl->fd < 0)
    return std::unexpected("Connection to " + host + ":" + port_text + " failed: " + last_error);
  int one = 1;
  ::setsockopt(impl->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  set_timeout(impl->fd, SO_RCVTIMEO, kRelayIoTimeoutMs);
  set_timeout(impl->fd, SO_SNDTIMEO, kRelayIoTimeoutMs);
  if (!tls) return TransportStream(std::move(impl));

  impl->ctx = SSL_CTX_new(TLS_client_method());
  if (!impl->ctx) return std::unexpected("TLS protocol config error: " + openssl_error_text());
  if (SSL_CTX_set_min_proto_version(impl->ctx, TLS1_2_VERSION) != 1)
    return std::unexpected("TLS protocol config error: " + openssl_error_text());
  SSL_CTX_set_verify(impl->ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_default_verify_paths(impl->ctx);
  {
    std::lock_guard lock(g_anchor_mutex);
    if (!g_extra_anchor.empty()) {
      BIO* bio = BIO_new_mem_buf(g_extra_anchor.data(), static_cast<int>(g_extra_anchor.size()));
      X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
      BIO_free(bio);
      if (cert) {
        X509_STORE_add_cert(SSL_CTX_get_cert_store(impl->ctx), cert);
        X509_free(cert);
      }
    }
  }
  bool ip = is_ip_literal(lookup);
  if (!ip && !is_dns_name(lookup)) return std::unexpected("Invalid TLS hostname: " + host);
  impl->ssl = SSL_new(impl->ctx);
  if (!impl->ssl || SSL_set_fd(impl->ssl, impl->fd) != 1)
    return std::unexpected("TLS setup failed: " + openssl_error_text());
  if (ip) {
    X509_VERIFY_PARAM* param = SSL_get0_param(impl->ssl);
    if (X509_VERIFY_PARAM_set1_ip_asc(param, lookup.c_str()) != 1)
      return std::unexpected("Invalid TLS hostname: " + host);
  } else {
    if (SSL_set_tlsext_host_name(impl->ssl, lookup.c_str()) != 1 ||
        SSL_set1_host(impl->ssl, lookup.c_str()) != 1)
      return std::unexpected("Invalid TLS hostname: " + host);
  }
  SSL_set_connect_state(impl->ssl);
  return TransportStream(std::move(impl));
}

namespace {

// TLS writes go through write(2), which raises SIGPIPE when the peer has
// gone; an embedding program may not ignore it. The signal is held back for
// the call and a pending one is consumed, so a closed relay is an error.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~SigpipeGuard() {
    if (!was_pending_) {
      timespec zero{0, 0};
      while (sigtimedwait(&set_, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t set_;
  sigset_t old_;
  bool was_pending_ = false;
};

StreamError tls_error(SSL* ssl, int ret) {
  int code = SSL_get_error(ssl, ret);
  int saved = errno;
  switch (code) {
    case SSL_ERROR_ZERO_RETURN:
      return {StreamError::Kind::Eof, "unexpected end of file"};
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
      ERR_clear_error();
      return {StreamError::Kind::TimedOut, system_error_text(EAGAIN)};
    case SSL_ERROR_SYSCALL:
      if (ERR_peek_error() == 0) {
        if (saved == EAGAIN || saved == EWOULDBLOCK)
          return {StreamError::Kind::TimedOut, system_error_text(saved)};
        if (saved == 0) return {StreamError::Kind::Eof, "unexpected end of file"};
        return {StreamError::Kind::Other, system_error_text(saved)};
      }
      break;
    default:
      break;
  }
  unsigned long err = ERR_peek_error();
  if (ERR_GET_REASON(err) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
    ERR_clear_error();
    return {StreamError::Kind::Eof, "unexpected end of file"};
  }
  std::string text = openssl_error_text();
  long verify = SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) text += std::string(" (") + X509_verify_cert_error_string(verify) + ")";
  return {StreamError::Kind::Other, text};
}

}  // namespace

std::expected<std::size_t, StreamError> TransportStream::read(char* buffer, std::size_t size) {
  if (!impl_) return std::unexpected(StreamError{StreamError::Kind::Other, "connection closed"});
  if (impl_->ssl) {
    SigpipeGuard guard;
    ERR_clear_error();
    int r = SSL_read(impl_->ssl, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
    if (r > 0) return static_cast<std::size_t>(r);
    StreamError e = tls_error(impl_->ssl, r);
    if (e.kind == StreamError::Kind::Eof) return 0;
    return std::unexpected(e);
  }
  for (;;) {
    ssize_t r = ::recv(impl_->fd, buffer, size, 0);
    if (r >= 0) return static_cast<std::size_t>(r);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      return std::unexpected(StreamError{StreamError::Kind::TimedOut, system_error_text(errno)});
    return std::unexpected(StreamError{StreamError::Kind::Other, system_error_text(errno)});
  }
}

std::expected<void, StreamError> TransportStream::write_all(std::string_view bytes) {
  if (!impl_) return std::unexpected(StreamError{StreamError::Kind::Other, "connection closed"});
  while (!bytes.empty()) {
    if (impl_->ssl) {
      SigpipeGuard guard;
      ERR_clear_error();
      int r = SSL_write(impl_->ssl, bytes.data(),
                        static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30)));
      if (r > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(r));
        continue;
      }
      return std::unexpected(tls_error(impl_->ssl, r));
    }
    ssize_t r = ::send(impl_->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0)
      return std::unexpected(StreamError{StreamError::Kind::Other, "failed to write whole buffer"});
    if (r < 0) {
      auto kind = (errno == EAGAIN || errno == EWOULDBLOCK) ? StreamError::Kind::TimedOut
                                                            : StreamError::Kind::Other;
      return std::unexpected(StreamError{kind, system_error_text(errno)});
    }
    bytes.remove_prefix(static_cast<std::size_t>(r));
  }
  return {};
}

std::expected<void, StreamError> TransportStream::flush() {
  // Records go straight to the socket; nothing is held back.
  return {};
}

std::expected<bool, StreamError> read_fully_or_timeout(PrefixedStream& stream, char* buffer,
                                                       std::size_t n, bool allow_timeout,
                                                       int stall_limit_ms) {
  using Clock = std::chrono::steady_clock;
  std::size_t filled = 0;
  auto last_progress = Clock::now();
  while (filled < n) {
    if (stream.position < stream.prefix.size()) {
      std::size_t take = std::min(n - filled, stream.prefix.size() - stream.position);
      std::copy_n(stream.prefix.data() + stream.position, take, buffer + filled);
      stream.position += take;
      filled += take;
      last_progress = Clock::now();
      continue;
    }
    auto got = stream.inner.read(buffer + filled, n - filled);
    if (!got) {
      if (got.error().kind != StreamError::Kind::TimedOut) return std::unexpected(got.error());
      if (allow_timeout && filled == 0) return false;
      if (stall_limit_ms > 0 &&
          Clock::now() - last_progress >= std::chrono::milliseconds(stall_limit_ms))
        return std::unexpected(got.error());
      continue;
    }
    if (*got == 0) return std::unexpected(StreamError{StreamError::Kind::Eof, "WebSocket EOF"});
    filled += *got;
    last_progress = Clock::now();
  }
  return true;
}

std::string decode_chunked(std::string_view bytes) {
  std::string out;
  std::size_t pos = 0;
  while (bytes.size() - pos >= 2) {
    auto crlf = bytes.find("\r\n", pos);
    if (crlf == std::string_view::npos) break;
    std::string line = base::sanitize_utf8(bytes.substr(pos, crlf - pos));
    std::string_view size_text = line;
    size_text = size_text.substr(0, size_text.find(';'));
    while (!size_text.empty() && (size_text.front() == ' ' || size_text.front() == '\t'))
      size_text.remove_prefix(1);
    while (!size_text.empty() && (size_text.back() == ' ' || size_text.back() == '\t'))
      size_text.remove_suffix(1);
    auto size = parse_unsigned_hex(size_text);
    if (!size || *size == 0) break;
    std::size_t data = crlf + 2;
    if (*size > bytes.size() - data) break;
    out.append(bytes.substr(data, static_cast<std::size_t>(*size)));
    pos = data + static_cast<std::size_t>(*size);
    if (bytes.substr(pos, 2) == "\r\n") pos += 2;
  }
  return out;
}

std::expected<RawHttpResponse, std::string> http_raw_request(std::string_view method,
                                                             std::string_view url,
                                                             const std::string* body,
                                                             std::string_view bearer) {
  for (char c : bearer)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::unexpected(std::string("Invalid token."));
  auto parsed = parse_url(url);
  if (!parsed) return std::unexpected(parsed.error());
  auto stream = TransportStream::connect(parsed->host, parsed->port, parsed->tls);
  if (!stream) return std::unexpected(stream.error());
  std::string head =
      std::string(method) + " " + parsed->path + " HTTP/1.1\r\nHost: " + parsed->host;
  if (parsed->port != (parsed->tls ? 443 : 80)) {
    head += ':';
    head += std::to_string(parsed->port);
  }
  head += "\r\nUser-Agent: TM-Orvanel/1.0\r\nAccept: application/json\r\nConnection: close\r\n";
  if (!bearer.empty()) {
    head += "Authorization: Bearer ";
    head += bearer;
    head += "\r\n";
  }
  if (body) {
    head += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body->size()) +
            "\r\n";
  }
  head += "\r\n";
  if (auto w = stream->write_all(head); !w)
    return std::unexpected("Failed sending relay request: " + w.error().text);
  if (body && !body->empty()) {
    if (auto w = stream->write_all(*body); !w)
      return std::unexpected("Failed sending relay body: " + w.error().text);
  }
  if (stream->tls()) {
    if (auto f = stream->flush(); !f) return std::unexpected("Flush failed: " + f.error().text);
  }
  std::string response;
  char buf[4096];
  while (response.size() <= kRelayResponseLimit) {
    auto got = stream->read(buf, sizeof buf);
    if (!got) {
      if (got.error().kind == StreamError::Kind::Eof) break;
      return std::unexpected("Failed reading relay response: " + got.error().text);
    }
    if (*got == 0) break;
    response.append(buf, *got);
  }
  stream->close();
  auto end = response.size() < 4 ? std::string::npos : response.find("\r\n\r\n");
  if (end == std::string::npos)
    return std::unexpected("Malformed HTTP response from Orvanel relay");
  std::string head_text = base::sanitize_utf8(std::string_view(response).substr(0, end));
  RawHttpResponse out;
  out.status =
      status_of_line(std::string_view(head_text).substr(0, head_text.find("\r\n"))).value_or(0);
  bool chunked = false;
  std::size_t line_start = 0;
  while (line_start <= head_text.size()) {
    auto line_end = head_text.find("\r\n", line_start);
    if (line_end == std::string::npos) line_end = head_text.size();
    std::string line =
        ascii_lower(std::string_view(head_text).substr(line_start, line_end - line_start));
    if (line.size() >= 18 && line.starts_with("transfer-encoding:") &&
        line.find("chunked") != std::string::npos)
      chunked = true;
    line_start = line_end + 2;
  }
  std::string_view rest = std::string_view(response).substr(end + 4);
  out.body = chunked ? decode_chunked(rest) : std::string(rest);
  return out;
}

}  // namespace orvanel::remote

namespace orvanel::remote {

std::expected<JsonHttpResponse, std::string> http_json_request(std::string_view method,
                                                               std::string_view url,
                                                               const json::Value* body,
                                                               std::string_view bearer) {
  std::string text;
  if (body) text = json::to_string(*body);
  auto raw = http_raw_request(method, url, body ? &text : nullptr, bearer);
  if (!raw) return std::unexpected(raw.error());
  JsonHttpResponse out;
  out.status = raw->status;
  if (auto v = json::parse(raw->body)) {
    out.value = std::move(*v);
  } else {
    json::Object o;
    o["raw"] = json::Value(base::sanitize_utf8(raw->body));
    out.value = std::move(o);
  }
  return out;
}

}  // namespace orvanel::remote
