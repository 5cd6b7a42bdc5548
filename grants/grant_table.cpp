#include "grants/grant_table.h"

#include <fmt/format.h>

#include <span>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "base/ascii.h"
#include "grants/words.h"

namespace grants {
namespace {

std::string join(std::span<const std::string_view> words) {
  std::string out;
  for (auto w : words) {
    if (!out.empty()) out += ", ";
    out += w;
  }
  return out;
}

bool is_presence_word(std::string_view w) {
  for (auto p : kPresenceWords)
    if (p == w) return true;
  return false;
}
bool is_platform_word(std::string_view w) {
  for (auto p : kPlatformWords)
    if (p == w) return true;
  return false;
}
std::string_view platform_key(std::string_view w) { return w.substr(0, w.find('=')); }

struct LineContext {
  std::size_t number;
  std::string_view capability;
};

std::string at_line(std::size_t line, std::string_view message) { return fmt::format("line {}: {}", line, message); }

// A quoted file-system target: the rest of the line read as one JSON string.
std::expected<std::string, std::string> read_quoted_target(std::string_view rest, std::size_t line) {
  std::string buffer(rest);
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseValidateEncodingFlag>(buffer.c_str(), buffer.size());
  if (doc.HasParseError())
    return std::unexpected(fmt::format("line {}: bad quoted filesystem target: {} (at byte {})", line,
                                       rapidjson::GetParseError_En(doc.GetParseError()), doc.GetErrorOffset()));
  if (!doc.IsString())
    return std::unexpected(fmt::format("line {}: bad quoted filesystem target: not a string", line));
  std::string decoded(doc.GetString(), doc.GetStringLength());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(decoded[i]);
    bool c1 = c == 0xC2 && i + 1 < decoded.size() && static_cast<unsigned char>(decoded[i + 1]) >= 0x80 &&
              static_cast<unsigned char>(decoded[i + 1]) <= 0x9F;
    if (c < 0x20 || c == 0x7F || c1)
      return std::unexpected(fmt::format("line {}: quoted filesystem target contains a control character", line));
  }
  return decoded;
}

std::expected<Grant, std::string> read_fs_grant(GrantKind kind, std::string_view capability,
                                                std::string_view target, std::size_t line) {
  auto fs = parse_fs_target(target);
  if (!fs) return std::unexpected(fmt::format("line {}: `{}` must be an absolute, resolved path", line, target));
  const std::string& root = fs->front();
  if (root == "home:" && fs->size() == 1)
    return std::unexpected(fmt::format(
        "line {}: `{}`: home-grant-whole: a line names a subtree of the home directory, such as `home:/.ssh`", line,
        target));
  if (root == "app:" && fs->size() > 1) {
    const std::string& first = (*fs)[1];
    if (first != "data" && first != "cache" && first != "tmp")
      return std::unexpected(fmt::format(
          "line {}: `{}`: unknown app:/ root `{}`: an app:/ line names `app:/` or a path under `data`, `cache` or "
          "`tmp`",
          line, target, first));
  }
  if (is_well_known_root(root) && kind != GrantKind::FsWrite)
    return std::unexpected(fmt::format("line {}: `{}`: well-known folders only admit fs.write: `{}` cannot name {}",
                                       line, target, capability, root));
  if (root == "bundle:" && kind != GrantKind::FsRead)
    return std::unexpected(
        fmt::format("line {}: `{}`: the bundle is read only: `{}` cannot name it", line, target, capability));
  return Grant::of_target(kind, std::move(*fs));
}

std::expected<Grant, std::string> read_net_grant(bool fetch, std::string_view capability,
                                                 const std::vector<std::string_view>& words, std::size_t& used,
                                                 std::size_t line) {
  std::string_view target = words[1];
  used = 2;
  if (target.find('@') != std::string_view::npos)
    return std::unexpected(fmt::format("line {}: `{}`: an origin has no user or password", line, target));
  if (fetch && target == "self") return Grant::none(GrantKind::FetchSelf);
  if (target == "loopback")
    return Grant::none(fetch ? GrantKind::FetchLoopback : GrantKind::WebSocketLoopback);
  if (target == "local-network") {
    bool development = words.size() > 2 && words[2] == "development";
    if (development) used = 3;
    return Grant::of_flag(fetch ? GrantKind::FetchLocalNetwork : GrantKind::WebSocketLocalNetwork, development);
  }
  if (is_scheme_only(target)) {
    std::string scheme = base::ascii_lower(target.substr(0, target.size() - 1));
    bool ok = fetch ? (scheme == "http" || scheme == "https") : (scheme == "ws" || scheme == "wss");
    if (!ok)
      return std::unexpected(fmt::format("line {}: `{}`: a scheme-wide `{}` line is {}", line, target, capability,
                                         fetch ? "`http:` or `https:`" : "`ws:` or `wss:`"));
    return Grant::of_text(fetch ? GrantKind::FetchScheme : GrantKind::WebSocketScheme, std::move(scheme));
  }
  if (std::size_t cut = target.find("://*."); cut != std::string_view::npos) {
    std::string_view scheme = target.substr(0, cut);
    std::string_view suffix = target.substr(cut + 5);
    if (scheme.find('*') != std::string_view::npos || suffix.find('*') != std::string_view::npos)
      return std::unexpected(fmt::format("line {}: bad origin pattern `{}`: `*` is allowed only as the whole leftmost label",
                                         line, target));
    auto origin = parse_origin(fmt::format("{}://{}", scheme, suffix), true);
    if (!origin) return std::unexpected(fmt::format("line {}: bad origin pattern `{}`: {}", line, target, origin.error()));
    if (!fetch && origin->scheme != "ws" && origin->scheme != "wss")
      return std::unexpected(
          fmt::format("line {}: `{}`: a subdomain `net.websocket` line needs `ws` or `wss`", line, target));
    return Grant::of_origin(fetch ? GrantKind::FetchPattern : GrantKind::WebSocketPattern, std::move(*origin));
  }
  if (target.find('*') != std::string_view::npos)
    return std::unexpected(
        fmt::format("line {}: `{}`: `*` is allowed only as `{} scheme://*.domain`", line, target, capability));
  auto origin = parse_origin(target, false);
  if (!origin) return std::unexpected(fmt::format("line {}: bad origin `{}`: {}", line, target, origin.error()));
  if (!fetch && origin->scheme != "ws" && origin->scheme != "wss")
    return std::unexpected(fmt::format("line {}: `{}`: a `net.websocket` line needs `ws` or `wss`", line, target));
  return Grant::of_origin(fetch ? GrantKind::FetchOrigin : GrantKind::WebSocketOrigin, std::move(*origin));
}

}  // namespace

bool is_scope_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  bool only_dots = true;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
    only_dots = only_dots && c == '.';
  }
  return !only_dots;
}

std::expected<std::optional<PresencePolicy>, std::string> parse_presence_policy(
    const std::vector<std::string_view>& words) {
  if (words.empty()) return std::nullopt;
  auto unknown_first = [&](std::string inner) {
    return std::unexpected(fmt::format("grant-policy-unknown: {}; write one of {} after the name, then `optional`, then platform words",
                                       inner, join(kPresenceWords)));
  };
  std::string_view first = words[0];
  if (!is_presence_word(first)) {
    if (first == "optional") return unknown_first("`optional` needs a presence policy before it");
    if (is_platform_word(first)) return unknown_first(fmt::format("`{}`: a platform word needs a presence policy before it", first));
    return unknown_first(fmt::format("`{}` is not a presence policy", first));
  }
  PresencePolicy policy;
  policy.presence = std::string(first);
  for (std::size_t i = 1; i < words.size(); ++i) {
    std::string_view w = words[i];
    if (w == "optional") {
      if (policy.optional || !policy.platform.empty())
        return std::unexpected(fmt::format(
            "grant-policy-unknown: `{}` is out of order: one policy, then `optional`, then platform words", w));
      policy.optional = true;
    } else if (is_presence_word(w)) {
      return std::unexpected(fmt::format(
          "grant-policy-unknown: `{}` is out of order: one policy, then `optional`, then platform words", w));
    } else if (is_platform_word(w)) {
      for (const auto& taken : policy.platform)
        if (platform_key(taken) == platform_key(w))
          return std::unexpected(fmt::format("grant-policy-unknown: `{}` is written twice", platform_key(w)));
      policy.platform.emplace_back(w);
    } else {
      return std::unexpected(
          fmt::format("grant-policy-unknown: `{}` is not a presence word ({})", w, join(kPlatformWords)));
    }
  }
  return policy;
}

std::expected<GrantTable, std::string> parse_grant_lines(std::string_view text) {
  std::set<Grant> grants;
  std::size_t number = 0;
  for (std::string_view raw : grant_text_lines(text)) {
    ++number;
    std::string_view line = trim_unicode_space(raw);
    if (line.empty() || line.front() == '#') continue;
    auto words = grant_line_words(line);
    std::string_view capability = words[0];
    if (words.size() < 2) return std::unexpected(fmt::format("line {}: `{}` needs a target", number, capability));

    bool quoted = false;
    std::string quoted_target;
    if ((capability == "fs.read" || capability == "fs.write") && words[1].starts_with('"')) {
      std::string_view rest = trim_leading_unicode_space(line.substr(capability.size()));
      auto decoded = read_quoted_target(rest, number);
      if (!decoded) return std::unexpected(decoded.error());
      quoted_target = std::move(*decoded);
      quoted = true;
    }
    std::string_view target = quoted ? std::string_view(quoted_target) : words[1];

    std::expected<Grant, std::string> grant = std::unexpected(std::string());
    std::size_t used = 2;
    if (capability == "net.fetch" || capability == "net.websocket") {
      grant = read_net_grant(capability == "net.fetch", capability, words, used, number);
    } else if (capability == "fs.read") {
      grant = read_fs_grant(GrantKind::FsRead, capability, target, number);
    } else if (capability == "fs.write") {
      grant = read_fs_grant(GrantKind::FsWrite, capability, target, number);
    } else if (capability == "sqlite.open") {
      grant = read_fs_grant(GrantKind::SqliteOpen, capability, target, number);
    } else if (capability == "storage.kv") {
      if (!is_scope_name(target))
        return std::unexpected(fmt::format("line {}: `{}` is not a kv scope ([a-z0-9._-]{{1,64}})", number, target));
      grant = Grant::of_text(GrantKind::StorageKv, std::string(target));
    } else if (capability == "env.read") {
      grant = Grant::of_text(GrantKind::EnvRead, std::string(target));
    } else if (capability == "secret.keep") {
      if (!is_scope_name(target))
        return std::unexpected(
            fmt::format("line {}: `{}` is not a secret name ([a-z0-9._-]{{1,64}})", number, target));
      if (target.starts_with("loram.presence."))
        return std::unexpected(fmt::format("line {}: `{}`: `{}` names are the runner's own", number, target,
                                           "loram.presence."));
      std::vector<std::string_view> policy_words(words.begin() + 2, words.end());
      auto policy = parse_presence_policy(policy_words);
      if (!policy) return std::unexpected(at_line(number, policy.error()));
      grant = Grant::of_text(GrantKind::SecretKeep, std::string(target));
      used = words.size();
    } else {
      return std::unexpected(fmt::format("line {}: unknown capability `{}`", number, capability));
    }
    if (!grant) return std::unexpected(grant.error());
    if (!quoted && used < words.size())
      return std::unexpected(fmt::format("line {}: unexpected `{}` after the target", number, words[used]));
    grants.insert(std::move(*grant));
  }
  return GrantTable(std::move(grants));
}

}  // namespace grants
