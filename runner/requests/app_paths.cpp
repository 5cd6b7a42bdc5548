#include "runner/requests/app_paths.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "base/ascii.h"
#include "base/split.h"

namespace runner {
namespace {

bool is_root(std::string_view s) { return s == "tmp" || s == "cache" || s == "data"; }

std::string_view trim_ascii_space(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && blank(s.back()))
    s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> check_surface_file_path(std::string_view path) {
  if (path.size() > kSurfacePathMaxBytes)
    return "the path is longer than " + std::to_string(kSurfacePathMaxBytes) + " bytes";
  auto refuse = [&] { return std::string(path) + " is not an app:/ file"; };
  if (path.size() < 5 || path.ends_with('/') || !path.starts_with("app:/")) return refuse();
  auto segments = base::split_fields(path.substr(5), '/');
  if (!is_root(segments[0]) || segments.size() < 2) return refuse();
  for (std::size_t i = 1; i < segments.size(); ++i) {
    std::string_view s = segments[i];
    // An empty segment (two "/" in a row) is refused as well: it names no
    // folder and a resolver could read it as the start of an absolute path.
    if (s.empty() || s == "." || s == ".." || s.find('\0') != std::string_view::npos) return refuse();
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> app_path_segments(std::string_view path) {
  std::vector<std::string> out;
  bool first = true;
  for (std::string_view s : base::split_fields(path, '/')) {
    if (s.empty() || s == "." || s == "..") return std::nullopt;
    if (first && base::ascii_iequals(s, kStagingSegment)) return std::nullopt;
    if (s.find('\0') != std::string_view::npos) return std::nullopt;
    // One plain component: no separator of any platform inside it.
    if (s.find('\\') != std::string_view::npos) return std::nullopt;
    out.emplace_back(s);
    first = false;
  }
  return out;
}

std::vector<std::string> scope_lines(const std::optional<std::string>& own, const std::vector<std::string>& app_lines) {
  if (!own) return app_lines;
  std::vector<std::string> lines;
  for (std::string_view line : base::split_fields(*own, '\n')) {
    std::string_view trimmed = trim_ascii_space(line);
    if (!trimmed.empty()) lines.emplace_back(trimmed);
  }
  return lines;
}

bool lines_exceed(const std::vector<std::string>& own, const std::vector<std::string>& app_lines) {
  return std::ranges::any_of(own, [&](const std::string& line) { return !has_line(app_lines, line); });
}

bool has_line(const std::vector<std::string>& lines, std::string_view line) {
  return std::ranges::find(lines, line) != lines.end();
}

bool is_valid_app_url(std::string_view text) {
  if (text.size() < 5 || text.size() > 4096 || !text.starts_with("app:/")) return false;
  if (text.ends_with('/')) return false;
  std::string_view rest = text.substr(5);
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos || !is_root(rest.substr(0, slash))) return false;
  return app_path_segments(rest.substr(slash + 1)).has_value();
}

std::expected<std::filesystem::path, std::string> resolve_app_file(std::string_view app_url,
                                                                    const AppFolders& folders) {
  const std::string refused = std::string(app_url) + " is not an app:/ file";
  if (!is_valid_app_url(app_url)) return std::unexpected(refused);
  std::string_view rest = app_url.substr(5);
  std::size_t slash = rest.find('/');
  std::string_view root_name = rest.substr(0, slash);
  const std::filesystem::path& root = root_name == "tmp" ? folders.tmp : root_name == "cache" ? folders.cache : folders.data;
  if (root.empty() || !root.is_absolute()) return std::unexpected(refused);
  auto segments = app_path_segments(rest.substr(slash + 1));
  std::filesystem::path joined = root;
  for (const std::string& s : *segments)
    joined /= s;  // each segment is one plain component, never absolute

  // Follow symbolic links: the root itself, and every folder on the way down
  // (and the file when it is a link), must stay under the root as it really is.
  std::error_code ec;
  std::filesystem::path real_root = std::filesystem::weakly_canonical(root, ec);
  if (ec) return std::unexpected(refused);
  std::filesystem::path real = std::filesystem::weakly_canonical(joined, ec);
  if (ec) return std::unexpected(refused);
  auto [root_end, real_it] = std::ranges::mismatch(real_root, real);
  if (root_end != real_root.end() || real == real_root) return std::unexpected(refused);
  return real;
}

std::string base64_encode(std::string_view bytes) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                      static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t left = bytes.size() - i;
  if (left == 1) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (left == 2) {
    std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  while (!text.empty() && text.back() == '=')
    text.remove_suffix(1);
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

std::expected<bool, std::string> check_shortcut_code(std::string_view code) {
  if (code == "AltRight" || code == "MetaRight") return true;
  static constexpr std::array<std::string_view, 10> kModifiers{"OS",    "Fn",    "Alt",    "Meta",    "Shift",
                                                               "Super", "Hyper", "Option", "Control", "Command"};
  auto is_modifier = [](std::string_view s) { return std::ranges::find(kModifiers, s) != kModifiers.end(); };
  for (std::string_view part : base::split_fields(code, '+')) {
    if (part.size() <= 3) continue;
    for (std::string_view side : {std::string_view("Left"), std::string_view("Right")}) {
      bool sided = (part.ends_with(side) && is_modifier(part.substr(0, part.size() - side.size()))) ||
                   (part.starts_with(side) && is_modifier(part.substr(side.size())));
      if (sided)
        return std::unexpected(std::string(
            "the single-side modifier codes are `MetaRight` and `AltRight`, each used alone on macOS"));
    }
  }
  return false;
}

}  // namespace runner
