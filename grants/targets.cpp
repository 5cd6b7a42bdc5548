#include "grants/targets.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "grants/url.h"
#include "grants/windows_path.h"
#include "grants/words.h"

namespace grants {
namespace {

bool needs_quotes(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x20 || c == '"' || c == '\\') return true;
    if (c < 0x80) {
      if (c == ' ') return true;
      ++pos;
      continue;
    }
    // Multi-byte: decode to test white space and C1 controls.
    std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (pos + need > text.size()) return false;
    char32_t cp = c & (0x3F >> (need - 1));
    for (std::size_t i = 1; i < need; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    if (is_unicode_space(cp) || (cp >= 0x7F && cp <= 0x9F)) return true;
    pos += need;
  }
  return false;
}

void append_json_string(std::string_view text, std::string& out) {
  out.push_back('"');
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20)
          out += fmt::format("\\u{:04x}", c);
        else
          out.push_back(ch);
    }
  }
  out.push_back('"');
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_well_known_root(std::string_view root) {
  return root == "desktop:" || root == "documents:" || root == "downloads:" || root == "music:" ||
         root == "pictures:" || root == "videos:" || root == "screenshots:";
}

std::optional<FsTarget> parse_fs_target(std::string_view text) {
  if (auto drive = windows_path::drive_path_components(text)) return drive;
  FsTarget out;
  std::string_view rest;
  bool matched = false;
  for (std::string_view root : kFsRoots) {
    if (text.size() > root.size() && text.starts_with(root) && text[root.size()] == '/') {
      out.emplace_back(root);
      rest = text.substr(root.size() + 1);
      matched = true;
      if (root == "doc:" && (rest.find('\0') != std::string_view::npos ||
                             rest.find('\\') != std::string_view::npos || rest.find("//") != std::string_view::npos))
        return std::nullopt;
      break;
    }
  }
  if (!matched) {
    if (!text.starts_with('/')) return std::nullopt;
    out.emplace_back();
    rest = text;
  }
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view piece = rest.substr(start, end - start);
    if (piece == "." || piece == "..") return std::nullopt;
    if (!piece.empty()) out.emplace_back(piece);
    start = end + 1;
  }
  return out;
}

void render_fs_target(const FsTarget& target, std::string& out) {
  std::string text;
  const std::string& root = target.at(0);
  if (root.starts_with("win:")) {
    text = root.substr(4) + ":/";
  } else {
    text = root + "/";
  }
  for (std::size_t i = 1; i < target.size(); ++i) {
    if (i > 1) text += '/';
    text += target[i];
  }
  if (needs_quotes(text))
    append_json_string(text, out);
  else
    out += text;
}

std::string render_fs_target(const FsTarget& target) {
  std::string out;
  render_fs_target(target, out);
  return out;
}

std::string grant_text_for_path(std::string_view path) {
  if (auto target = parse_fs_target(path)) return render_fs_target(*target);
  return std::string(path);
}

bool path_within(const FsTarget& granted, std::string_view text) {
  auto target = parse_fs_target(text);
  if (!target || target->size() < granted.size()) return false;
  for (std::size_t i = 0; i < granted.size(); ++i)
    if ((*target)[i] != granted[i]) return false;
  return true;
}

std::expected<ProgramTarget, std::string> parse_program_target(std::string_view text) {
  if (text.starts_with("path:")) {
    std::string_view name = text.substr(5);
    bool ok = !name.empty() && name != "." && name != "..";
    for (std::size_t i = 0; ok && i < name.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(name[i]);
      if (c == '/' || c == '\\' || c <= 0x1F || c == 0x7F) ok = false;
      // U+0080..U+009F are C2 80..C2 9F in UTF-8.
      if (c == 0xC2 && i + 1 < name.size()) {
        unsigned char d = static_cast<unsigned char>(name[i + 1]);
        if (d >= 0x80 && d <= 0x9F) ok = false;
      }
    }
    if (!ok) return std::unexpected(fmt::format("`{}`: `path:` takes a program's name alone", text));
    return ProgramName{std::string(name)};
  }
  if (text.starts_with("doc:/")) return std::unexpected(fmt::format("`{}`: a chosen document is not a program", text));
  auto target = parse_fs_target(text);
  if (!target)
    return std::unexpected(
        fmt::format("`{}` is `path:<name>`, a `bundle:`, `home:` or `app:` path, or an absolute one", text));
  if (target->size() == 1 && target->front().ends_with(':'))
    return std::unexpected(
        fmt::format("`{}`: a line names a program or a directory of them, not a whole namespace", text));
  return ProgramPath{std::move(*target)};
}

std::expected<GrantOrigin, std::string> parse_origin(std::string_view text, bool pattern) {
  auto url = read_url(text);
  if (!url) return std::unexpected(url.error());
  if (!url->has_host) return std::unexpected("origin has no host");
  if (pattern) {
    if ((url->path != "" && url->path != "/") || url->query || url->fragment)
      return std::unexpected("an origin has no path, query or fragment");
    if (url->host_is_ipv4 || url->host_is_ipv6) return std::unexpected("the suffix must be a domain, not an address");
    if (url->host.find('.') == std::string::npos || url->host.ends_with('.') || url->host.starts_with('.') ||
        url->host.find("..") != std::string::npos)
      return std::unexpected(std::string(kTwoLabelsMessage));
  }
  auto port = effective_port(*url);
  if (!port) return std::unexpected(fmt::format("no default port for `{}`", url->scheme));
  return GrantOrigin{base::ascii_lower(url->scheme), base::ascii_lower(url->host), *port};
}

std::optional<SplitOrigin> split_origin(std::string_view text) {
  std::size_t sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  std::string scheme = base::ascii_lower(text.substr(0, sep));
  if (scheme != "ws" && scheme != "wss" && scheme != "http" && scheme != "https") return std::nullopt;
  std::size_t start = sep + 3;
  std::size_t end = text.find_first_of("#/?", start);
  if (end == std::string_view::npos) end = text.size();
  std::string_view authority = text.substr(start, end - start);
  if (authority.empty() || authority.ends_with(':')) return std::nullopt;
  if (authority.find_first_of("@\t\n\f\r \\") != std::string_view::npos) return std::nullopt;
  auto origin = parse_origin(text.substr(0, end), false);
  if (!origin) return std::nullopt;
  SplitOrigin out;
  if (default_port(origin->scheme) == origin->port)
    out.origin = fmt::format("{}://{}", origin->scheme, origin->host);
  else
    out.origin = fmt::format("{}://{}:{}", origin->scheme, origin->host, origin->port);
  out.rest = std::string(text.substr(end));
  return out;
}

bool is_scheme_only(std::string_view text) {
  if (text.size() < 2 || !text.ends_with(':') || !is_ascii_letter(text[0])) return false;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    char c = text[i];
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace grants
