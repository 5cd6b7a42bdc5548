#include "orvanel/data/remote/http_request.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/utf.h"
#include "orvanel/data/remote/tokens_codes.h"

namespace orvanel::remote {
namespace {

constexpr std::size_t kChunkLineLimit = 4096;
constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";
constexpr const char* kEarlyEof = "failed to fill whole buffer";
constexpr const char* kHeadTooSlow = "request head not received in time";
constexpr const char* kBareCr = "Invalid header line: a CR not followed by LF";

std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);
  return line;
}

// A CR anywhere but just before the line's final LF.
bool has_bare_cr(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line.find('\r') != std::string_view::npos;
}

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string system_error_text(int err) {
  char buf[256];
  const char* text = ::strerror_r(err, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(err) + ")";
}

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  auto it = headers.find(ascii_lower(name));
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

std::optional<unsigned long long> parse_unsigned_decimal(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned d = static_cast<unsigned>(c - '0');
    if (v > (~0ULL - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<unsigned long long> parse_unsigned_hex(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned long long v = 0;
  for (char c : text) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    if (v >> 60) return std::nullopt;
    v = v << 4 | d;
  }
  return v;
}

std::string_view nth_token(std::string_view line, std::size_t index) {
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && is_ascii_space(line[i]))
      ++i;
    if (i == line.size()) return {};
    std::size_t start = i;
    while (i < line.size() && !is_ascii_space(line[i]))
      ++i;
    if (index-- == 0) return line.substr(start, i - start);
  }
}

std::optional<std::uint16_t> status_of_line(std::string_view first_line) {
  auto status = parse_unsigned_decimal(nth_token(first_line, 1));
  if (!status || *status > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*status);
}

void split_target(std::string_view target, std::string& path, std::string& query) {
  auto q = target.find('?');
  if (q == std::string_view::npos) {
    path = std::string(target);
    query.clear();
  } else {
    path = std::string(target.substr(0, q));
    query = std::string(target.substr(q + 1));
  }
}

bool BufferedReader::fill(std::string& error) {
  pos_ = 0;
  len_ = 0;
  if (fixed_mode_) {
    if (fixed_.empty()) return false;
    len_ = std::min(fixed_.size(), sizeof buffer_);
    std::memcpy(buffer_, fixed_.data(), len_);
    fixed_.erase(0, len_);
    return true;
  }
  if (deadline_) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          *deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        error = kHeadTooSlow;
        return false;
      }
      pollfd p{fd_, POLLIN, 0};
      int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
      if (ready > 0) break;
      if (ready < 0 && errno != EINTR) {
        error = system_error_text(errno);
        return false;
      }
    }
  }
  for (;;) {
    ssize_t r = ::recv(fd_, buffer_, sizeof buffer_, 0);
    if (r > 0) {
      len_ = static_cast<std::size_t>(r);
      return true;
    }
    if (r == 0) return false;
    if (errno == EINTR) continue;
    error = system_error_text(errno);
    return false;
  }
}

BufferedReader::LineResult BufferedReader::read_line(std::size_t limit, std::string& line,
                                                     std::string& error) {
  line.clear();
  error.clear();
  for (;;) {
    if (pos_ == len_) {
      if (!fill(error)) {
        if (!error.empty()) return LineResult::Error;
        return line.empty() ? LineResult::Eof : LineResult::Ok;
      }
    }
    const char* start = buffer_ + pos_;
    std::size_t avail = len_ - pos_;
    const void* nl = std::memchr(start, '\n', avail);
    std::size_t take =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1 : avail;
    if (line.size() + take > limit) return LineResult::TooLong;
    line.append(start, take);
    pos_ += take;
    if (nl) return LineResult::Ok;
  }
}

bool BufferedReader::read_exact(std::size_t n, std::string& out, std::string& error) {
  out.clear();
  error.clear();
  out.reserve(n);
  while (out.size() < n) {
    if (pos_ == len_ && !fill(error)) {
      if (error.empty()) error = kEarlyEof;
      return false;
    }
    std::size_t take = std::min(n - out.size(), len_ - pos_);
    out.append(buffer_ + pos_, take);
    pos_ += take;
  }
  return true;
}

std::size_t body_limit_for(std::string_view path) {
  return path.starts_with("/oauth/") ? kOAuthBodyLimit : kHttpBodyLimit;
}

HttpReadResult read_http_request(BufferedReader& reader) {
  std::string line;
  std::string error;
  switch (reader.read_line(kHttpHeaderBudget, line, error)) {
    case BufferedReader::LineResult::Eof:
      return NothingToAnswer{};
    case BufferedReader::LineResult::Error:
      return "read error: " + error;
    case BufferedReader::LineResult::TooLong:
      return std::string("Headers too large");
    case BufferedReader::LineResult::Ok:
      break;
  }
  if (!base::is_valid_utf8(line)) return std::string("read error: ") + kNotUtf8;
  std::size_t total = line.size();

  HttpRequest request;
  {
    if (has_bare_cr(line)) return std::string(kBareCr);
    std::string_view rest = strip_line_end(line);
    std::string_view method = nth_token(rest, 0);
    if (method.empty()) return NothingToAnswer{};
    request.method = method;
    for (char& c : request.method)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::string_view target = nth_token(rest, 1);
    split_target(target.empty() ? std::string_view("/") : target, request.path, request.query);
  }

  for (;;) {
    auto result = reader.read_line(kHttpHeaderBudget - total, line, error);
    if (result == BufferedReader::LineResult::Error) return "header read error: " + error;
    if (result == BufferedReader::LineResult::TooLong) return std::string("Headers too large");
    if (result == BufferedReader::LineResult::Eof) break;
    if (!base::is_valid_utf8(line)) return std::string("header read error: ") + kNotUtf8;
    total += line.size();
    // A CR not ending the line would end it for another reader of the
    // same bytes (a proxy, or this server echoing a value).
    if (has_bare_cr(line)) return std::string(kBareCr);
    std::string_view text = strip_line_end(line);
    if (text.empty()) break;
    auto colon = text.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = ascii_lower(records::trim_unicode_space(text.substr(0, colon)));
    request.headers[name] = std::string(records::trim_unicode_space(text.substr(colon + 1)));
  }

  reader.end_head();
  const std::size_t body_limit = body_limit_for(request.path);
  auto te = request.header("transfer-encoding");
  if (te && ascii_lower(*te).find("chunked") != std::string::npos) {
    std::string chunk;
    for (;;) {
      auto result = reader.read_line(kChunkLineLimit, line, error);
      if (result == BufferedReader::LineResult::Error) return error;
      if (result == BufferedReader::LineResult::Eof) break;
      if (result == BufferedReader::LineResult::TooLong) return std::string("Invalid chunk size");
      std::string_view size_text = records::trim_unicode_space(line);
      size_text = size_text.substr(0, size_text.find(';'));
      size_text = records::trim_unicode_space(size_text);
      auto size = parse_unsigned_hex(size_text);
      if (!size) return std::string("Invalid chunk size");
      if (*size == 0) {
        reader.read_line(kChunkLineLimit, line, error);
        break;
      }
      // Compared without adding: a size near 2^64 must not wrap around.
      if (*size > body_limit - request.body.size()) return std::string("Body too large");
      if (!reader.read_exact(static_cast<std::size_t>(*size), chunk, error))
        return "chunk body read: " + error;
      request.body += chunk;
      reader.read_exact(2, chunk, error);
    }
  } else if (auto cl = request.header("content-length")) {
    auto length = parse_unsigned_decimal(*cl);
    if (length && *length > body_limit) return std::string("Body too large");
    if (length && *length > 0) {
      if (!reader.read_exact(static_cast<std::size_t>(*length), request.body, error))
        return "body read error: " + error;
    }
  }
  return request;
}

}  // namespace orvanel::remote
