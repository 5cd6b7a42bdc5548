#pragma once
// App paths ("app:/" followed by a root folder and a relative path), the
// resolution of a request's body file to a file under the app's folders,
// grant line scope, Base64 text and shortcut codes.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

inline constexpr std::size_t kSurfacePathMaxBytes = 4096;
inline constexpr std::string_view kStagingSegment = ".loram-staging";

// The error of a surface capture or restore file, or none.
std::optional<std::string> check_surface_file_path(std::string_view path);

// The segments of a relative app path, or none when a segment is empty, "."
// or "..", names the staging area, holds a NUL or is not one plain component.
std::optional<std::vector<std::string>> app_path_segments(std::string_view path);

// The lines of a surface request's own grant text, or the app's lines.
std::vector<std::string> scope_lines(const std::optional<std::string>& own, const std::vector<std::string>& app_lines);
bool lines_exceed(const std::vector<std::string>& own, const std::vector<std::string>& app_lines);
bool has_line(const std::vector<std::string>& lines, std::string_view line);

bool is_valid_app_url(std::string_view text);

// The app's folders on disk, one per app path root.
struct AppFolders {
  std::filesystem::path tmp;
  std::filesystem::path cache;
  std::filesystem::path data;
};

// Resolves the "app:/" path of a request's body file to the file it names.
// Refused: a path that is not an app file URL, and one whose folders (the
// file's parent chain, symbolic links followed) lead out of its root folder.
// A file that does not exist yet resolves to where it would be written.
std::expected<std::filesystem::path, std::string> resolve_app_file(std::string_view app_url,
                                                                    const AppFolders& folders);

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

// A shortcut code: whether it is used alone (true) or combined (false), or
// the refusal message for a single-side modifier.
std::expected<bool, std::string> check_shortcut_code(std::string_view code);

}  // namespace runner
