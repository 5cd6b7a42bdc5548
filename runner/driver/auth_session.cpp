#include "runner/driver/auth_session.h"

#include <fmt/format.h>

#include "base/utf.h"
#include "runner/builtins/json_readers.h"
#include "runner/text_checks/strict_json.h"
#include "runner/text_checks/url_parts.h"

namespace runner {

namespace {

std::optional<std::string> non_empty_member(std::string_view args, std::string_view key) {
  auto v = json_string_member(args, key);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

bool is_http(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

bool is_one_line_message(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = base::decode_utf8(text, pos);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    ++count;
  }
  return count >= 1 && count <= 500;
}

bool json_true_member(std::string_view object, std::string_view key) {
  auto raw = json_member_raw(object, key);
  return raw && raw->size() >= 4 && raw->starts_with("true");
}

std::variant<AuthSession, std::string> parse_auth_session(std::string_view args) {
  auto url = non_empty_member(args, "url");
  auto callback = non_empty_member(args, "callback");
  auto state = non_empty_member(args, "state");
  if (!url || !callback || !state)
    return std::string("an auth session needs url, callback and a non-empty state");
  constexpr std::string_view kBadCallback = "the callback is not a scheme:/path or https://host/path";
  if (has_loose_http_chars(*url)) return std::string("the authorization URL is not a plain http: or https: URL");
  if (has_loose_http_chars(*callback)) return std::string(kBadCallback);
  auto u = split_url(*url);
  if (!u) return std::string("the authorization URL is not absolute");
  if (!is_http(u->scheme) || !u->authority) return std::string("the authorization URL is not http: or https:");
  if (u->authority->find('@') != std::string_view::npos)
    return std::string("the authorization URL carries userinfo");
  auto cb = split_url(*callback);
  if (!cb || cb->query || cb->fragment || (is_http(cb->scheme) && !cb->authority))
    return std::string(kBadCallback);
  if (cb->authority && cb->authority->find('@') != std::string_view::npos)
    return std::string("the callback carries userinfo");
  AuthSession s{*url, *callback, *state, std::nullopt, std::nullopt, false, false};
  if (auto message = json_string_member(args, "message")) {
    if (!is_one_line_message(*message))
      return std::string("the callback page's message is one line of plain text, 1 to 500 characters");
    s.message = *message;
  }
  s.logout = json_true_member(args, "logout");
  s.prepared = non_empty_member(args, "prepared");
  s.ephemeral = json_true_member(args, "ephemeral");
  return s;
}

std::optional<std::string> auth_fixture_origin(AutomationStart start, EnvironmentReader environment) {
  if (!start.automation) return std::nullopt;
  if (!environment("LORAM_AGENT")) return std::nullopt;
  auto fixture = environment("LORAM_AUTH_FIXTURE");
  if (!fixture || !base::is_valid_utf8(*fixture)) return std::nullopt;
  auto parts = split_url(*fixture);
  if (!parts || !parts->authority) return std::nullopt;
  std::string_view host = *parts->authority;
  auto colon = host.rfind(':');
  if (colon != std::string_view::npos) {
    std::string_view port = host.substr(colon + 1);
    bool digits = port.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits) host = host.substr(0, colon);
  }
  if (host != "localhost" && host != "127.0.0.1" && host != "[::1]") return std::nullopt;
  return *fixture;
}

std::string describe_auth_session(const AuthSession& s, std::optional<std::string_view> fixture) {
  auto u = split_url(s.url);
  std::string origin;
  if (u)
    if (auto o = url_origin(*u)) origin = *o;
  std::string out = "{\"origin\":";
  append_json_quoted(out, origin);
  out += ",\"path\":";
  append_json_quoted(out, u ? u->path : std::string_view());
  out += ",\"params\":[";
  std::string_view query = u && u->query ? *u->query : std::string_view();
  std::vector<std::pair<std::string, std::string>> pieces;
  for (std::size_t start = 0;;) {
    auto amp = query.find('&', start);
    std::string_view piece = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    auto eq = piece.find('=');
    std::string name = form_decode(piece.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string() : form_decode(piece.substr(eq + 1));
    pieces.emplace_back(std::move(name), std::move(value));
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += ',';
    append_json_quoted(out, pieces[i].first);
  }
  out += ']';
  for (const auto& [name, value] : pieces) {
    if (name != "client_id" && name != "request_uri") continue;
    out += ',';
    append_json_quoted(out, name);
    out += ':';
    append_json_quoted(out, value);
  }
  if (fixture && !origin.empty() && *fixture == origin) {
    out += ",\"url\":";
    append_json_quoted(out, s.url);
  }
  out += ",\"callback\":";
  auto cb = split_url(s.callback);
  bool redacted = cb && ((cb->authority && cb->authority->find('@') != std::string_view::npos) ||
                         (is_http(cb->scheme) && !cb->authority));
  append_json_quoted(out, redacted ? std::string_view("<redacted callback>") : std::string_view(s.callback));
  out += ",\"state\":";
  append_json_quoted(out, s.state);
  out += s.logout ? ",\"logout\":true" : ",\"logout\":false";
  out += s.ephemeral ? ",\"ephemeral\":true}" : ",\"ephemeral\":false}";
  return out;
}

}  // namespace runner
