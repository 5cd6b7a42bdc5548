#include "grants/checks.h"

#include <arpa/inet.h>

#include <array>
#include <cstring>

#include <fmt/format.h>

#include "base/ascii.h"
#include "grants/words.h"

namespace grants {
namespace {

std::optional<std::array<unsigned char, 16>> read_ipv6(std::string_view bracketed) {
  if (bracketed.size() < 2 || bracketed.front() != '[' || bracketed.back() != ']') return std::nullopt;
  std::string inner(bracketed.substr(1, bracketed.size() - 2));
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET6, inner.c_str(), bytes.data()) != 1) return std::nullopt;
  return bytes;
}

bool is_v4_mapped(const std::array<unsigned char, 16>& b) {
  for (int i = 0; i < 10; ++i)
    if (b[i] != 0) return false;
  return b[10] == 0xFF && b[11] == 0xFF;
}

// Dotted decimal IPv4 of at most 15 characters.
std::optional<std::array<unsigned char, 4>> read_ipv4(std::string_view text) {
  if (text.size() > 15) return std::nullopt;
  std::array<unsigned char, 4> out{};
  std::size_t part = 0, pos = 0;
  while (part < 4) {
    std::size_t start = pos;
    unsigned value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    if (pos == start || value > 255) return std::nullopt;
    out[part++] = static_cast<unsigned char>(value);
    if (part < 4) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
  }
  if (pos != text.size()) return std::nullopt;
  return out;
}

bool local_v4(const std::array<unsigned char, 4>& a) {
  if (a[0] == 169 && a[1] == 254 && a[2] == 169 && a[3] == 254) return false;
  return a[0] == 10 || (a[0] == 169 && a[1] == 254) || (a[0] == 172 && (a[1] & 0xF0) == 16) ||
         (a[0] == 192 && a[1] == 168);
}

bool host_ends_with_label(std::string_view host, std::string_view suffix) {
  // At least two bytes before the suffix, the one right before it a ".".
  return host.size() >= suffix.size() + 2 && host.ends_with(suffix) && host[host.size() - suffix.size() - 1] == '.';
}

bool admits(const Grant& g, const GrantRequest& r) {
  auto fetch_scheme = [&] { return r.origin.scheme == "http" || r.origin.scheme == "https"; };
  auto socket_scheme = [&] { return r.origin.scheme == "ws" || r.origin.scheme == "wss"; };
  switch (g.kind) {
    case GrantKind::FetchOrigin:
      return r.kind == RequestKind::Fetch && g.origin == r.origin;
    case GrantKind::WebSocketOrigin:
      return r.kind == RequestKind::WebSocket && g.origin == r.origin;
    case GrantKind::FetchPattern:
    case GrantKind::WebSocketPattern: {
      RequestKind want = g.kind == GrantKind::FetchPattern ? RequestKind::Fetch : RequestKind::WebSocket;
      const auto& o = g.origin;
      return r.kind == want && o.scheme == r.origin.scheme && o.port == r.origin.port &&
             host_ends_with_label(r.origin.host, o.host);
    }
    case GrantKind::FetchScheme:
      return r.kind == RequestKind::Fetch && g.text == r.origin.scheme;
    case GrantKind::WebSocketScheme:
      return r.kind == RequestKind::WebSocket && g.text == r.origin.scheme;
    case GrantKind::FetchLocalNetwork:
      return r.kind == RequestKind::Fetch && fetch_scheme() && is_local_network_host(r.origin.host, g.development);
    case GrantKind::WebSocketLocalNetwork:
      return r.kind == RequestKind::WebSocket && socket_scheme() &&
             is_local_network_host(r.origin.host, g.development);
    case GrantKind::FetchLoopback:
      return r.kind == RequestKind::Fetch && fetch_scheme() && is_loopback_host(r.origin.host);
    case GrantKind::WebSocketLoopback:
      return r.kind == RequestKind::WebSocket && socket_scheme() && is_loopback_host(r.origin.host);
    case GrantKind::FetchSelf:
      return false;
    case GrantKind::FsRead:
      return r.kind == RequestKind::FsRead && path_within(g.target, r.text);
    case GrantKind::FsWrite:
      return r.kind == RequestKind::FsWrite && path_within(g.target, r.text);
    case GrantKind::SqliteOpen:
      return r.kind == RequestKind::SqliteOpen && path_within(g.target, r.text);
    case GrantKind::EnvRead:
      return r.kind == RequestKind::EnvRead && g.text == r.text;
    case GrantKind::SecretKeep:
      return r.kind == RequestKind::SecretKeep && g.text == r.text;
    case GrantKind::StorageKv:
      return r.kind == RequestKind::StorageKv && g.text == r.text;
  }
  return false;
}

bool is_login_var(std::string_view name) {
  if (name.empty()) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(name[0])) return false;
  for (char c : name.substr(1))
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

}  // namespace

bool grants_admit(const GrantTable& table, const GrantRequest& request) {
  for (const Grant& g : table)
    if (admits(g, request)) return true;
  return false;
}

bool is_loopback_host(std::string_view raw) {
  std::string host = base::ascii_lower(raw);
  if (host.starts_with('[')) {
    auto v6 = read_ipv6(host);
    if (!v6) return false;
    static const std::array<unsigned char, 16> one{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return *v6 == one || (is_v4_mapped(*v6) && (*v6)[12] == 127);
  }
  if (auto v4 = read_ipv4(host)) return (*v4)[0] == 127;
  if (host.ends_with('.')) host.pop_back();
  return host == "localhost";
}

bool is_metadata_address(std::string_view raw) {
  std::string_view host = raw;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (auto v4 = read_ipv4(host)) return *v4 == std::array<unsigned char, 4>{169, 254, 169, 254};
  std::string bracketed = "[" + std::string(host) + "]";
  auto v6 = read_ipv6(bracketed);
  if (!v6) return false;
  static const std::array<unsigned char, 16> ec2{0xfd, 0, 0x0e, 0xc2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x54};
  if (*v6 == ec2) return true;
  return is_v4_mapped(*v6) && (*v6)[12] == 169 && (*v6)[13] == 254 && (*v6)[14] == 169 && (*v6)[15] == 254;
}

bool is_local_network_host(std::string_view raw, bool development) {
  if (development && is_loopback_host(raw)) return true;
  std::string host = base::ascii_lower(raw);
  if (is_metadata_address(host)) return false;
  if (host.starts_with('[')) {
    auto v6 = read_ipv6(host);
    if (!v6) return false;
    if (is_v4_mapped(*v6)) return local_v4({(*v6)[12], (*v6)[13], (*v6)[14], (*v6)[15]});
    return ((*v6)[0] & 0xFE) == 0xFC || ((*v6)[0] == 0xFE && ((*v6)[1] & 0xC0) == 0x80);
  }
  if (host.size() <= 15) {
    if (auto v4 = read_ipv4(host)) return local_v4(*v4);
  }
  if (host.ends_with('.')) host.pop_back();
  return host.size() > 6 && host.ends_with(".local");
}

bool is_special_grant_line(std::string_view line) {
  auto words = grant_line_words(line);
  if (words.empty()) return false;
  if (words[0] == "secret.hold" || words[0] == "process.spawn") return true;
  return words[0] == "env.read" && words.size() > 1 && words[1].starts_with("login:");
}

std::optional<std::string> check_special_grant_line(std::string_view line) {
  auto words = grant_line_words(line);
  if (words.size() != 2) return fmt::format("`{}`: one capability and one target", line);
  std::string_view target = words[1];
  if (words[0] == "secret.hold") {
    if (target.starts_with("loram.presence."))
      return fmt::format("`{}`: `{}` names are the runner's own", target, "loram.presence.");
    if (!is_scope_name(target)) return fmt::format("`{}` is not a secret name ([a-z0-9._-]{{1,64}})", target);
    return std::nullopt;
  }
  if (words[0] == "process.spawn") {
    auto program = parse_program_target(target);
    if (!program) return program.error();
    return std::nullopt;
  }
  if (!target.starts_with("login:") || !is_login_var(target.substr(6)))
    return fmt::format("`{}`: `login:` takes one variable's name", target);
  return std::nullopt;
}

std::optional<std::string> grant_line_target(std::string_view capability, std::string_view line) {
  line = trim_unicode_space(line);
  auto words = grant_line_words(line);
  if (words.empty() || words[0] != capability) return std::nullopt;
  if (is_special_grant_line(line) && check_special_grant_line(line)) return std::nullopt;
  if (words.size() < 2) return std::nullopt;
  return std::string(words[1]);
}

std::vector<std::string> grant_targets(std::string_view text, std::string_view capability) {
  std::vector<std::string> out;
  for (auto line : grant_text_lines(text))
    if (auto target = grant_line_target(capability, line)) out.push_back(std::move(*target));
  return out;
}

std::vector<std::string> login_env_names(std::string_view text) {
  std::vector<std::string> out;
  for (auto& target : grant_targets(text, "env.read"))
    if (target.starts_with("login:")) out.push_back(target.substr(6));
  return out;
}

std::optional<std::string> find_spawn_grant(std::string_view text, std::string_view program) {
  for (auto raw : grant_text_lines(text)) {
    std::string_view line = trim_unicode_space(raw);
    auto words = grant_line_words(line);
    if (words.empty() || words[0] != "process.spawn" || check_special_grant_line(line)) continue;
    auto target = parse_program_target(words[1]);
    if (!target) continue;
    if (auto* name = std::get_if<ProgramName>(&*target)) {
      if (program.starts_with("path:") && program.substr(5) == name->name) return std::string(line);
    } else if (!program.starts_with("path:") && path_within(std::get<ProgramPath>(*target).target, program)) {
      return std::string(line);
    }
  }
  return std::nullopt;
}

std::optional<std::pair<std::string, PresencePolicy>> secret_keep_policy(std::string_view line) {
  auto words = grant_line_words(line);
  if (words.size() < 2 || words[0] != "secret.keep") return std::nullopt;
  std::vector<std::string_view> rest(words.begin() + 2, words.end());
  auto policy = parse_presence_policy(rest);
  if (!policy || !*policy) return std::nullopt;
  return std::make_pair(std::string(words[1]), std::move(**policy));
}

std::expected<std::string, std::string> check_source_scope(std::string_view app_grants,
                                                           std::optional<std::string_view> scope) {
  if (!scope) return std::string(app_grants);
  std::vector<std::string_view> app_lines;
  for (auto line : grant_text_lines(app_grants)) {
    line = trim_unicode_space(line);
    if (!line.empty()) app_lines.push_back(line);
  }
  for (auto line : grant_text_lines(*scope)) {
    line = trim_unicode_space(line);
    if (line.empty()) continue;
    bool found = false;
    for (auto app : app_lines) found = found || app == line;
    if (!found) return std::unexpected("source scope exceeds the app's admitted grants");
  }
  return std::string(*scope);
}

std::string grant_lines_for_parse(std::string_view text) {
  std::string out;
  for (auto raw : grant_text_lines(text)) {
    std::string_view line = trim_unicode_space(raw);
    bool keep = true;
    if (!line.empty() && line.front() != '#') {
      auto words = grant_line_words(line);
      bool known = false;
      for (const auto& info : kGrantKinds) known = known || info.capability == words[0];
      keep = known && !is_special_grant_line(line);
    }
    // Dropped lines leave an empty line so that line numbers still match the app's text.
    if (keep) out += raw;
    out += '\n';
  }
  return out;
}

}  // namespace grants
