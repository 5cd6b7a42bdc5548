#pragma once
// The grammar of grant targets that are not plain names: file-system targets
// (a path under one of the framework's roots, an absolute path or a drive
// path), program targets and origins. Nothing here touches the disk: targets
// are compared by their text, segment by segment.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace grants {

// The root element first ("app:", "doc:", "home:", "bundle:", a well-known
// folder such as "desktop:", the empty text for "/", or "win:" and a drive
// letter), then the path's segments: never empty, never "." or "..".
using FsTarget = std::vector<std::string>;

// The system library calls the same list the path's components.
using PathComponents = FsTarget;

// The roots written as a prefix followed by "/", in the order they are tried.
inline constexpr std::string_view kFsRoots[] = {
    "app:",      "doc:",  "home:",   "bundle:",  "desktop:",    "documents:",
    "downloads:", "music:", "pictures:", "videos:", "screenshots:"};

// The well-known folder roots among them.
bool is_well_known_root(std::string_view root);

std::optional<FsTarget> parse_fs_target(std::string_view text);
inline std::optional<PathComponents> path_components(std::string_view text) { return parse_fs_target(text); }

// Appends the target's text, quoted as a JSON string literal when it holds
// white space, control characters, a double quote or a backslash.
void render_fs_target(const FsTarget& target, std::string& out);
std::string render_fs_target(const FsTarget& target);

// The path's rendered target when it reads, else the path unchanged.
std::string grant_text_for_path(std::string_view path);

// True when `text` reads as a target whose elements begin with all of
// `granted`'s, compared as byte strings.
bool path_within(const FsTarget& granted, std::string_view text);

struct ProgramName {
  std::string name;
  bool operator==(const ProgramName&) const = default;
};
struct ProgramPath {
  FsTarget target;
  bool operator==(const ProgramPath&) const = default;
};
using ProgramTarget = std::variant<ProgramName, ProgramPath>;

std::expected<ProgramTarget, std::string> parse_program_target(std::string_view text);

struct GrantOrigin {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
  auto operator<=>(const GrantOrigin&) const = default;
};
// The same fields, the host being a domain suffix.
using OriginPattern = GrantOrigin;

std::expected<GrantOrigin, std::string> parse_origin(std::string_view text, bool pattern);

struct SplitOrigin {
  std::string origin;
  std::string rest;
};
std::optional<SplitOrigin> split_origin(std::string_view url);

bool is_scheme_only(std::string_view text);

// The message of a suffix with fewer than two labels.
inline constexpr std::string_view kTwoLabelsMessage =
    "the suffix needs at least two labels (`https://*.example.com`, not `https://*.com`)";

}  // namespace grants
