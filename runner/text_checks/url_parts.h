#pragma once
// Strict URL texts: split an absolute URL into its parts, write a URL's
// origin, decode one form-encoded piece, and tell an http(s) text that a
// lenient parser would silently rewrite.

#include <optional>
#include <string>
#include <string_view>

namespace runner {

struct UrlParts {
  std::string scheme;  // lowered
  std::string_view path;
  std::optional<std::string_view> authority;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

std::optional<UrlParts> split_url(std::string_view text);
std::optional<std::string> url_origin(const UrlParts& parts);
std::string form_decode(std::string_view bytes);
bool has_loose_http_chars(std::string_view text);

}  // namespace runner
