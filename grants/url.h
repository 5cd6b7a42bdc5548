#pragma once
// A URL reader after the WHATWG URL rules, as far as grants, origins and
// fetches need it: the scheme, whether user information is present, the host
// as the standard serialises it (domains lowered and in their ASCII form,
// IPv4 addresses in dotted decimal, IPv6 addresses compressed in brackets),
// the port, and the path, query and fragment as written.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace grants {

struct Url {
  std::string scheme;  // lower case, without the colon
  bool special = false;
  bool has_authority = false;
  std::string username;
  std::string password;
  std::string host;  // serialised; empty when there is none
  bool has_host = false;
  bool host_is_ipv4 = false;
  bool host_is_ipv6 = false;
  std::optional<std::uint16_t> port;  // explicit and not the scheme's default
  std::string path;
  std::optional<std::string> query;     // without the "?"
  std::optional<std::string> fragment;  // without the "#"
};

// The scheme's default port: 80 for http and ws, 443 for https and wss, 21 for
// ftp; nothing for any other scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// The port a connection uses: explicit, or the scheme's default.
std::optional<std::uint16_t> effective_port(const Url& url);

// Reads `text` as an absolute URL; the failure is a short English message.
std::expected<Url, std::string> read_url(std::string_view text);

// The URL written back in its serialised form.
std::string write_url(const Url& url);

}  // namespace grants
