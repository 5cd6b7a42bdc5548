#include "runner/text_checks/url_parts.h"

#include <fmt/format.h>

#include "base/utf.h"
#include "base/white_space.h"

namespace runner {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<UrlParts> split_url(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view scheme = text.substr(0, colon);
  if (!is_alpha(scheme[0])) return std::nullopt;
  for (char c : scheme)
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp = base::decode_utf8(text, pos);
    if (base::is_white_space(cp) || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return std::nullopt;
  }
  UrlParts parts;
  parts.scheme = lower(scheme);
  std::string_view rest = text.substr(colon + 1);
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    parts.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    parts.query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (rest.starts_with("//")) {
    std::string_view after = rest.substr(2);
    auto slash = after.find('/');
    std::string_view authority = after.substr(0, slash);
    if (authority.empty()) return std::nullopt;
    parts.authority = authority;
    parts.path = slash == std::string_view::npos ? std::string_view() : after.substr(slash);
    return parts;
  }
  if (rest.starts_with("/")) {
    parts.path = rest;
    return parts;
  }
  return std::nullopt;
}

std::optional<std::string> url_origin(const UrlParts& parts) {
  if (!parts.authority) return std::nullopt;
  std::string_view authority = *parts.authority;
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string host_port = lower(authority);
  std::string host = host_port;
  std::optional<std::string> port_text;
  auto last = host_port.rfind(':');
  if (last != std::string::npos && host_port.find(']', last) == std::string::npos) {
    host = host_port.substr(0, last);
    port_text = host_port.substr(last + 1);
    if (port_text->empty()) port_text.reset();
  }
  std::optional<unsigned> default_port;
  if (parts.scheme == "http" || parts.scheme == "ws") default_port = 80;
  if (parts.scheme == "https" || parts.scheme == "wss") default_port = 443;
  std::string head = parts.scheme + "://";
  if (!port_text) return head + host;
  std::string_view digits = *port_text;
  if (digits.size() > 1 && digits.front() == '+') digits.remove_prefix(1);
  bool valid = !digits.empty();
  unsigned long port = 0;
  for (char c : digits) {
    if (!is_digit(c)) {
      valid = false;
      break;
    }
    port = port * 10 + static_cast<unsigned long>(c - '0');
    if (port > 65535) {
      valid = false;
      break;
    }
  }
  if (!valid) return head + host_port;
  if (default_port && port == *default_port) return head + host;
  return fmt::format("{}{}:{}", head, host, port);
}

std::string form_decode(std::string_view bytes) {
  std::string raw;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '+') {
      raw += ' ';
    } else if (c == '%' && i + 2 < bytes.size() && hex(bytes[i + 1]) >= 0 && hex(bytes[i + 2]) >= 0) {
      raw += static_cast<char>(hex(bytes[i + 1]) * 16 + hex(bytes[i + 2]));
      i += 2;
    } else {
      raw += c;
    }
  }
  return base::sanitize_utf8(raw);
}

bool has_loose_http_chars(std::string_view text) {
  std::string_view rest = base::trim_start_white_space(text);
  std::string head = lower(rest.substr(0, 6));
  if (!head.starts_with("http:") && !head.starts_with("https:")) return false;
  return text.find_first_of("\t\n\r\\") != std::string_view::npos;
}

}  // namespace runner
