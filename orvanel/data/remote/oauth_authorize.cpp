#include "orvanel/data/remote/oauth_authorize.h"

#include <algorithm>

#include "base/utf.h"
#include "orvanel/data/remote/tokens_codes.h"

namespace orvanel::remote {
namespace {

constexpr const char* kWrongCode =
    "Invalid Orvanel Access Code. Check TM Orvanel \u203a Settings \u203a Agents.";
constexpr const char* kLockedOut = "Too many wrong access codes. Wait a moment, then try again.";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += c;
    }
  }
  return base::sanitize_utf8(bytes);
}

std::string param(const FormParams& params, const char* key) {
  auto it = params.find(key);
  return it == params.end() ? std::string() : it->second;
}

// The page's headers: never cached, never framed (a framing page could
// trick a person into approving a client).
HeaderList page_headers() {
  return {{"Cache-Control", "no-store"},
          {"X-Frame-Options", "DENY"},
          {"Content-Security-Policy", "frame-ancestors 'none'"}};
}

void write_page(const OutputSink& sink, std::uint16_t status, std::string_view reason,
                const AuthorizeParams& params, std::optional<std::string_view> error,
                HeaderList extra = {}) {
  HeaderList headers = page_headers();
  headers.insert(headers.end(), extra.begin(), extra.end());
  write_response(sink, status, reason, "text/html; charset=utf-8", headers,
                 render_authorize_html(params, error));
}

void redirect(const OutputSink& sink, const std::string& url) {
  write_response(sink, 302, "Found", "", {{"Location", url}}, "");
}

bool validated(const OutputSink& sink, const FormParams& params, const SharedState& state,
               AuthorizeParams& out) {
  auto v = validate_authorize_params(params, state);
  if (!v) {
    write_json(sink, 400, "Bad Request", {}, error_object("invalid_request", v.error()));
    return false;
  }
  out = std::move(*v);
  return true;
}

constexpr const char* kStyle = R"CSS(
:root{color-scheme:dark}
*{box-sizing:border-box}
body{margin:0;min-height:100vh;display:grid;place-items:center;font-family:-apple-system,BlinkMacSystemFont,"Segoe UI",system-ui,sans-serif;background:radial-gradient(circle at top,#1d2b44,#111318);color:#f5f5f7}
.card{width:min(420px,92vw);padding:28px;border-radius:20px;background:rgba(30,32,38,.9);border:1px solid rgba(255,255,255,.08);box-shadow:0 24px 80px rgba(0,0,0,.45)}
.badge{display:inline-block;padding:4px 10px;border-radius:999px;font-size:11px;font-weight:600;color:#59c7fa;background:rgba(89,199,250,.12)}
h1{font-size:20px;font-weight:650;margin:14px 0 8px}
p{font-size:13.5px;line-height:1.5;color:rgba(255,255,255,.72);margin:0 0 16px}
label{display:block;font-size:12px;font-weight:600;margin-bottom:6px}
input[type=password]{width:100%;padding:11px 12px;font:14px ui-monospace,SFMono-Regular,Menlo,monospace;color:#f5f5f7;border-radius:10px;border:1px solid rgba(255,255,255,.14);background:rgba(255,255,255,.06);outline:none}
input[type=password]:focus{border-color:#59c7fa}
.err{margin:0 0 14px;padding:10px 12px;border-radius:10px;font-size:12.5px;background:rgba(255,69,58,.12);border:1px solid rgba(255,69,58,.35);color:#ff8a80}
.actions{display:flex;gap:10px;margin-top:16px}
.actions button{flex:1;padding:11px;border-radius:10px;border:0;font-size:14px;font-weight:600;cursor:pointer}
.approve{background:#0a84ff;color:#fff}
.deny{background:rgba(255,255,255,.1);color:#f5f5f7}
.hint{margin-top:16px;font-size:11.5px;color:rgba(255,255,255,.5)}
)CSS";

void hidden(std::string& out, const char* name, std::string_view value) {
  out += "<input type=\"hidden\" name=\"";
  out += name;
  out += "\" value=\"";
  out += html_escape(value);
  out += "\">\n";
}

}  // namespace

FormParams parse_form_params(std::string_view text) {
  FormParams out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    auto amp = text.find('&', pos);
    if (amp == std::string_view::npos) amp = text.size();
    std::string_view piece = text.substr(pos, amp - pos);
    if (!piece.empty()) {
      auto eq = piece.find('=');
      std::string key = form_decode(piece.substr(0, eq));
      std::string value = eq == std::string_view::npos ? "" : form_decode(piece.substr(eq + 1));
      out[std::move(key)] = std::move(value);
    }
    pos = amp + 1;
  }
  return out;
}

bool valid_redirect_uri(std::string_view uri) {
  for (char c : uri)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
  if (uri.starts_with("https://")) return true;
  if (uri.starts_with("http://")) {
    std::string_view rest = uri.substr(7);
    for (std::string_view host : {"localhost", "127.0.0.1", "[::1]"}) {
      if (rest.starts_with(host)) {
        std::string_view after = rest.substr(host.size());
        if (after.empty() || after[0] == ':' || after[0] == '/' || after[0] == '?' ||
            after[0] == '#')
          return true;
      }
    }
  }
  auto sep = uri.find("://");
  if (sep == std::string_view::npos || sep == 0 || sep + 3 >= uri.size()) return false;
  std::string_view scheme = uri.substr(0, sep);
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(scheme[0])) return false;
  for (char c : scheme)
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  std::string lower = ascii_lower(scheme);
  for (const char* refused : {"http", "data", "file", "javascript", "vbscript"})
    if (lower == refused) return false;
  return true;
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::expected<AuthorizeParams, std::string> validate_authorize_params(const FormParams& params,
                                                                      const SharedState& state) {
  AuthorizeParams out;
  out.client_id = param(params, "client_id");
  out.redirect_uri = param(params, "redirect_uri");
  std::string response_type = param(params, "response_type");
  out.code_challenge = param(params, "code_challenge");
  out.state = param(params, "state");
  out.resource = param(params, "resource");
  std::string method = params.contains("code_challenge_method") ? params.at("code_challenge_method")
                                                                : std::string("S256");
  out.scope = param(params, "scope");
  if (out.scope.empty()) out.scope = "mcp:read mcp:write";
  if (response_type != "code") return std::unexpected("Unsupported response_type (expected code).");
  if (method != "S256" || out.code_challenge.empty())
    return std::unexpected("PKCE S256 code_challenge is required.");
  std::lock_guard lock(state->mutex);
  auto it = state->state.grants.clients.find(out.client_id);
  if (it == state->state.grants.clients.end())
    return std::unexpected("Unknown client_id. Re-register via /oauth/register.");
  const auto& uris = it->second.redirect_uris;
  if (std::find(uris.begin(), uris.end(), out.redirect_uri) == uris.end())
    return std::unexpected("redirect_uri does not match registered client.");
  out.client_name = it->second.client_name;
  return out;
}

std::string render_authorize_html(const AuthorizeParams& p, std::optional<std::string_view> error) {
  std::string name = html_escape(p.client_name);
  std::string out;
  out.reserve(6000);
  out += "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n";
  out += "<title>Connect to TM Orvanel</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<div class=\"card\">\n";
  out += "<div class=\"badge\">TM Orvanel \u00b7 Remote MCP</div>\n";
  out += "<h1>Authorize " + name + "</h1>\n";
  out += "<p><strong>" + name +
         "</strong> is requesting access to search your Orvanel meeting notes, transcripts, "
         "action items, and dictations, and to propose voice commands for your review.</p>\n";
  if (error) out += "<div class=\"err\">" + html_escape(*error) + "</div>\n";
  out += "<form method=\"POST\" action=\"/oauth/authorize\">\n";
  hidden(out, "client_id", p.client_id);
  hidden(out, "redirect_uri", p.redirect_uri);
  hidden(out, "code_challenge", p.code_challenge);
  hidden(out, "code_challenge_method", "S256");
  hidden(out, "response_type", "code");
  hidden(out, "state", p.state);
  hidden(out, "scope", p.scope);
  hidden(out, "resource", p.resource);
  out += "<label for=\"access_code\">Orvanel Access Code</label>\n";
  out +=
      "<input id=\"access_code\" name=\"access_code\" type=\"password\" autocomplete=\"off\" "
      "autofocus placeholder=\"ORVANEL-XXXX-XXXX-XXXX\" required>\n";
  out += "<div class=\"actions\">\n";
  out +=
      "<button class=\"deny\" type=\"submit\" name=\"decision\" value=\"deny\" "
      "formnovalidate>Deny</button>\n";
  out +=
      "<button class=\"approve\" type=\"submit\" name=\"decision\" "
      "value=\"approve\">Authorize</button>\n";
  out += "</div>\n</form>\n";
  out +=
      "<div class=\"hint\">Find this code in TM Orvanel \u203a Settings \u203a Agents \u203a "
      "Remote MCP.</div>\n";
  out += "</div>\n</body>\n</html>\n";
  return out;
}

std::string append_query_param(std::string url, std::string_view name, std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  url += url.find('?') == std::string::npos ? '?' : '&';
  url += name;
  url += '=';
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain) {
      url += ch;
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

void handle_authorize_get(const OutputSink& sink, std::string_view query,
                          const SharedState& state) {
  AuthorizeParams p;
  if (!validated(sink, parse_form_params(query), state, p)) return;
  write_page(sink, 200, "OK", p, std::nullopt);
}

void handle_authorize_post(const OutputSink& sink, std::string_view body,
                           const SharedState& state) {
  FormParams params = parse_form_params(base::sanitize_utf8(body));
  AuthorizeParams p;
  if (!validated(sink, params, state, p)) return;
  if (param(params, "decision") == "deny") {
    std::string url = append_query_param(p.redirect_uri, "error", "access_denied");
    if (!p.state.empty()) url = append_query_param(url, "state", p.state);
    redirect(sink, url);
    return;
  }
  std::string typed(records::trim_unicode_space(param(params, "access_code")));
  bool match = false;
  std::int64_t wait = 0;
  {
    std::lock_guard lock(state->mutex);
    ServerState& s = state->state;
    std::int64_t now = s.now();
    if (now < s.approvals_locked_until) {
      wait = s.approvals_locked_until - now;
    } else {
      match = !s.access_code.empty() && constant_time_equal(typed, s.access_code);
      if (match) {
        s.failed_approvals = 0;
      } else if (++s.failed_approvals >= kAccessCodeFreeAttempts) {
        int over = s.failed_approvals - kAccessCodeFreeAttempts;
        std::int64_t lockout =
            over >= 9 ? kAccessCodeMaxLockout
                      : std::min<std::int64_t>(std::int64_t{1} << over, kAccessCodeMaxLockout);
        s.approvals_locked_until = now + lockout;
      }
    }
  }
  if (wait > 0) {
    write_page(sink, 429, "Too Many Requests", p, kLockedOut,
               {{"Retry-After", std::to_string(wait)}});
    return;
  }
  if (!match) {
    write_page(sink, 403, "Forbidden", p, kWrongCode);
    return;
  }
  std::string code = random_token(24);
  {
    std::lock_guard lock(state->mutex);
    ServerState& s = state->state;
    std::int64_t now = s.now();
    prune_expired(s, now);
    PendingAuthCode pending{p.client_id, p.client_name, p.redirect_uri,         p.code_challenge,
                            p.scope,     std::nullopt,  now + kAuthCodeLifetime};
    if (!p.resource.empty()) pending.resource = p.resource;
    s.pending_codes[code] = std::move(pending);
  }
  std::string url = append_query_param(p.redirect_uri, "code", code);
  if (!p.state.empty()) url = append_query_param(url, "state", p.state);
  redirect(sink, url);
}

}  // namespace orvanel::remote
