#include "grants/url.h"

#include <arpa/inet.h>
#include <unicode/uidna.h>

#include <array>
#include <cstring>
#include <vector>

#include "base/ascii.h"

namespace grants {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = base::ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
        hex_value(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool is_forbidden_host_byte(unsigned char c) {
  switch (c) {
    case 0: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_byte(unsigned char c) {
  return is_forbidden_host_byte(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// One IPv4 part: decimal, "0x" hexadecimal or leading-zero octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : part) {
    int d = hex_value(c);
    if (d < 0 || d >= radix) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
    if (value > 0xFFFFFFFFFFull) value = 0xFFFFFFFFFFull;  // saturate; checked below
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool ends_in_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_digit(c);
    if (all_digits) return true;
  }
  return ipv4_number(last).has_value() && last.size() >= 2 && last[0] == '0' &&
         (last[1] == 'x' || last[1] == 'X');
}

std::expected<std::string, std::string> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::unexpected("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return std::unexpected("invalid IPv4 address");
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::unexpected("invalid IPv4 address");
  std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::unexpected("invalid IPv4 address");
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (8 * i)) & 0xFF);
    if (i) out += '.';
  }
  return out;
}

std::expected<std::string, std::string> parse_ipv6(std::string_view inner) {
  std::string text(inner);
  std::array<unsigned char, 16> bytes{};
  if (text.find('%') != std::string::npos || inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1)
    return std::unexpected("invalid IPv6 address");
  std::array<unsigned, 8> pieces{};
  for (int i = 0; i < 8; ++i) pieces[i] = (bytes[2 * i] << 8) | bytes[2 * i + 1];
  // The longest run of two or more zero pieces is compressed (the first one on a tie).
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (pieces[i] != 0) { ++i; continue; }
    int j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_len) { best = i; best_len = j - i; }
    i = j;
  }
  std::string out = "[";
  static const char* hex = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    unsigned v = pieces[i];
    std::string piece;
    do { piece.insert(piece.begin(), hex[v & 0xF]); v >>= 4; } while (v);
    out += piece;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

std::expected<std::string, std::string> domain_to_ascii(const std::string& domain) {
  bool ascii = true;
  for (unsigned char c : domain) ascii = ascii && c < 0x80;
  std::string lowered = base::ascii_lower(domain);
  if (ascii && lowered.find("xn--") == std::string::npos) return lowered;
  UErrorCode status = U_ZERO_ERROR;
  static UIDNA* idna = uidna_openUTS46(
      UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
  if (idna == nullptr) return std::unexpected("international domain names are unavailable");
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  status = U_ZERO_ERROR;
  int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                     static_cast<int32_t>(out.size()), &info, &status);
  if (U_FAILURE(status)) return std::unexpected("invalid international domain name");
  const std::uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if ((info.errors & ~ignored) != 0) return std::unexpected("invalid international domain name");
  out.resize(static_cast<std::size_t>(n));
  if (out.empty()) return std::unexpected("empty host");
  return out;
}

struct HostResult {
  std::string text;
  bool ipv4 = false;
  bool ipv6 = false;
};

std::expected<HostResult, std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return std::unexpected("invalid IPv6 address");
    auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
    if (!v6) return std::unexpected(v6.error());
    return HostResult{*v6, false, true};
  }
  if (!special) {
    for (unsigned char c : input)
      if (is_forbidden_host_byte(c)) return std::unexpected("forbidden character in host");
    return HostResult{std::string(input), false, false};
  }
  std::string domain = percent_decode(input);
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::unexpected(ascii.error());
  for (unsigned char c : *ascii)
    if (is_forbidden_domain_byte(c)) return std::unexpected("forbidden character in host");
  if (ends_in_number(*ascii)) {
    auto v4 = parse_ipv4(*ascii);
    if (!v4) return std::unexpected(v4.error());
    return HostResult{*v4, true, false};
  }
  return HostResult{*ascii, false, false};
}

// Percent-encodes what the URL standard's encode sets name for each part:
// controls, space, non-ASCII bytes and the part's own characters.
std::string percent_encode(std::string_view text, std::string_view extra) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7F || extra.find(static_cast<char>(c)) != std::string_view::npos) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::optional<std::uint16_t> effective_port(const Url& url) {
  if (url.port) return url.port;
  return default_port(url.scheme);
}

std::expected<Url, std::string> read_url(std::string_view raw) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
  std::string text;
  for (char c : raw)
    if (c != '\t' && c != '\n' && c != '\r') text.push_back(c);
  std::string_view rest = text;

  Url url;
  std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(rest[0]))
    return std::unexpected("invalid URL: no scheme");
  for (std::size_t i = 1; i < colon; ++i) {
    char c = rest[i];
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.')
      return std::unexpected("invalid URL: no scheme");
  }
  url.scheme = base::ascii_lower(rest.substr(0, colon));
  url.special = is_special_scheme(url.scheme);
  rest.remove_prefix(colon + 1);

  auto is_slash = [&](char c) { return c == '/' || (url.special && c == '\\'); };
  if (url.special) {
    std::size_t slashes = 0;
    while (slashes < rest.size() && is_slash(rest[slashes])) ++slashes;
    if (url.scheme != "file" || slashes >= 2) {
      rest.remove_prefix(slashes);
      url.has_authority = true;
    }
  } else if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    url.has_authority = true;
  }

  if (url.has_authority) {
    std::size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
    std::string_view authority = rest.substr(0, end);
    rest.remove_prefix(end);
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      std::size_t c = userinfo.find(':');
      url.username = std::string(userinfo.substr(0, c));
      if (c != std::string_view::npos) url.password = std::string(userinfo.substr(c + 1));
      authority.remove_prefix(at + 1);
    }
    std::string_view host_text = authority;
    std::string_view port_text;
    bool has_port = false;
    std::size_t close = authority.rfind(']');
    std::size_t port_colon = authority.rfind(':');
    if (port_colon != std::string_view::npos && (close == std::string_view::npos || port_colon > close)) {
      host_text = authority.substr(0, port_colon);
      port_text = authority.substr(port_colon + 1);
      has_port = true;
    }
    if (host_text.empty()) {
      if (url.special && url.scheme != "file") return std::unexpected("invalid URL: empty host");
      if (has_port || !url.username.empty() || !url.password.empty())
        return std::unexpected("invalid URL: empty host");
    } else {
      auto host = parse_host(host_text, url.special);
      if (!host) return std::unexpected("invalid URL: " + host.error());
      url.host = host->text;
      url.has_host = true;
      url.host_is_ipv4 = host->ipv4;
      url.host_is_ipv6 = host->ipv6;
    }
    if (has_port && !port_text.empty()) {
      std::uint32_t port = 0;
      for (char c : port_text) {
        if (!is_digit(c)) return std::unexpected("invalid URL: invalid port");
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        if (port > 65535) return std::unexpected("invalid URL: port out of range");
      }
      auto def = default_port(url.scheme);
      if (!def || *def != port) url.port = static_cast<std::uint16_t>(port);
    }
  } else if (url.special && url.scheme != "file") {
    return std::unexpected("invalid URL: no host");
  }

  std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    url.fragment = percent_encode(rest.substr(hash + 1), "\"<>`");
    rest = rest.substr(0, hash);
  }
  std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    url.query = percent_encode(rest.substr(question + 1), url.special ? "\"#<>'" : "\"#<>");
    rest = rest.substr(0, question);
  }
  url.path = url.has_authority || url.special ? percent_encode(rest, "\"#<>?`{}") : percent_encode(rest, "");
  if (url.special) {
    for (char& c : url.path)
      if (c == '\\') c = '/';
    if (url.path.empty()) url.path = "/";
  }
  return url;
}

std::string write_url(const Url& url) {
  std::string out = url.scheme + ":";
  if (url.has_authority) {
    out += "//";
    if (!url.username.empty() || !url.password.empty()) {
      out += url.username;
      if (!url.password.empty()) out += ":" + url.password;
      out += "@";
    }
    out += url.host;
    if (url.port) out += ":" + std::to_string(*url.port);
  }
  out += url.path;
  if (url.query) out += "?" + *url.query;
  if (url.fragment) out += "#" + *url.fragment;
  return out;
}

}  // namespace grants
