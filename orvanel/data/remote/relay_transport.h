#pragma once
// The client stack under the relay claim and the tunnel: relay URLs, a TCP or
// TLS byte stream with fixed time-outs, a one-request HTTP/1.1 client, a
// lenient chunked-body decoder and a stream that hands back bytes read ahead.
// TLS always verifies the relay's certificate chain (system CA bundle) and
// its host name; plain http/ws is accepted for loopback hosts only.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "orvanel/data/json/json.h"

namespace orvanel::remote {

struct ParsedUrl {
  std::string host;
  std::uint16_t port = 0;
  std::string path;
  bool tls = false;

  bool operator==(const ParsedUrl&) const = default;
};

std::expected<ParsedUrl, std::string> parse_url(std::string_view url);

// "localhost", 127.0.0.0/8 and ::1 (bracketed or not).
bool is_loopback_host(std::string_view host);

struct StreamError {
  enum class Kind { TimedOut, Eof, Other };
  Kind kind = Kind::Other;
  std::string text;
};

inline constexpr int kRelayIoTimeoutMs = 12000;

class TransportStream {
 public:
  static std::expected<TransportStream, std::string> connect(std::string_view host,
                                                             std::uint16_t port, bool tls);
  TransportStream(TransportStream&&) noexcept;
  TransportStream& operator=(TransportStream&&) noexcept;
  ~TransportStream();

  // Bytes read (0 at end of stream), at most `size`.
  std::expected<std::size_t, StreamError> read(char* buffer, std::size_t size);
  std::expected<void, StreamError> write_all(std::string_view bytes);
  std::expected<void, StreamError> flush();
  void set_read_timeout_ms(int millis);
  bool tls() const;
  void close();

 private:
  struct Impl;
  explicit TransportStream(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

struct PrefixedStream {
  std::string prefix;
  std::size_t position = 0;
  TransportStream inner;

  std::expected<void, StreamError> write_all(std::string_view bytes) {
    return inner.write_all(bytes);
  }
};

// Fills `buffer` (n > 0 bytes) from the prefix, then the stream. Returns
// false when the read timed out before any byte and `allow_timeout` is set.
// Once a byte has arrived the rest is awaited, but never longer than
// `stall_limit_ms` without progress (0: no limit): a peer that stalls in the
// middle of a frame cannot hold the reader forever.
std::expected<bool, StreamError> read_fully_or_timeout(PrefixedStream& stream, char* buffer,
                                                       std::size_t n, bool allow_timeout,
                                                       int stall_limit_ms = 0);

struct RawHttpResponse {
  std::uint16_t status = 0;
  std::string body;  // decoded when chunked
};

inline constexpr std::size_t kRelayResponseLimit = 2097152;

// One request on its own connection; `body` is sent as application/json
// when present, `bearer` (when not empty) as the Authorization header; a
// bearer holding a control character is refused.
std::expected<RawHttpResponse, std::string> http_raw_request(std::string_view method,
                                                             std::string_view url,
                                                             const std::string* body,
                                                             std::string_view bearer = {});

std::string decode_chunked(std::string_view bytes);

struct JsonHttpResponse {
  std::uint16_t status = 0;
  json::Value value;  // {"raw": text} when the body is not JSON
};

std::expected<JsonHttpResponse, std::string> http_json_request(std::string_view method,
                                                               std::string_view url,
                                                               const json::Value* body,
                                                               std::string_view bearer = {});

}  // namespace orvanel::remote
