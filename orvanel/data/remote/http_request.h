#pragma once
// One HTTP/1.1 request read from a connection: the request line, headers and
// a body given by length or in chunked coding, within fixed limits. The
// header budget is enforced while a line is being read, so a peer cannot make
// the server buffer more than the budget allows.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/ascii.h"

namespace orvanel::remote {

inline constexpr std::size_t kHttpHeaderBudget = 32768;
inline constexpr std::size_t kHttpBodyLimit = 2097152;
// The OAuth endpoints take small documents (registration metadata is kept to
// 8 KiB); their bodies are read before any credential is checked, so they get
// a small cap of their own.
inline constexpr std::size_t kOAuthBodyLimit = 16384;
inline constexpr std::size_t kHttpReadBuffer = 8192;

struct HttpRequest {
  std::string method;
  std::string path;
  std::string query;
  std::map<std::string, std::string> headers;  // lower-cased names
  std::string body;
  // Set only for requests that came through the relay tunnel: forwarding
  // headers are believed only then.
  bool tunnelled = false;

  std::optional<std::string> header(std::string_view name) const;
};

// A buffered reader over a connected socket (blocking, with the socket's own
// time-outs) or over fixed bytes (tests).
class BufferedReader {
 public:
  explicit BufferedReader(int fd) : fd_(fd) {}
  explicit BufferedReader(std::string bytes) : fixed_(std::move(bytes)), fixed_mode_(true) {}

  enum class LineResult { Ok, Eof, TooLong, Error };
  // Reads up to and including a line feed, at most `limit` bytes. Eof only
  // when no byte was read; a last line without a line feed is Ok. On Error,
  // `error` holds the system's text.
  LineResult read_line(std::size_t limit, std::string& line, std::string& error);
  // Reads exactly n bytes; false with `error` set on failure or early end.
  bool read_exact(std::size_t n, std::string& out, std::string& error);
  // A time by which the request head must have arrived, whatever the pace
  // of the reads; read_http_request lifts it once the head is in.
  void set_head_deadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }
  void end_head() { deadline_.reset(); }

 private:
  bool fill(std::string& error);  // false at end of input or on error (error set)

  int fd_ = -1;
  std::string fixed_;
  bool fixed_mode_ = false;
  char buffer_[kHttpReadBuffer];
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};

struct NothingToAnswer {};
using HttpReadResult = std::variant<NothingToAnswer, HttpRequest, std::string>;

HttpReadResult read_http_request(BufferedReader& reader);

// The largest body a request to `path` may carry, direct or tunnelled.
std::size_t body_limit_for(std::string_view path);

// Splits a target at its first "?".
void split_target(std::string_view target, std::string& path, std::string& query);

// The token at `index` (from 0) of a line split at runs of ASCII white
// space; empty when the line has fewer tokens.
std::string_view nth_token(std::string_view line, std::size_t index);
// The status of a response's first line: its second token as an unsigned
// 16-bit decimal number (one leading "+" allowed); nothing when it is
// missing or not such a number.
std::optional<std::uint16_t> status_of_line(std::string_view first_line);

// The system's text for an error number, as "<text> (os error <n>)".
std::string system_error_text(int err);

// Lower-cases ASCII letters only.
using base::ascii_lower;

// Unsigned decimal with one optional leading "+", within 64 bits.
std::optional<unsigned long long> parse_unsigned_decimal(std::string_view text);
// Hexadecimal with one optional leading "+", within 64 bits.
std::optional<unsigned long long> parse_unsigned_hex(std::string_view text);

}  // namespace orvanel::remote
