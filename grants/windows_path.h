#pragma once
// Fully qualified local drive paths (C:\Data, c:/data, \\?\C:\Data): the
// drive letter upper-cased and the components as written, or nothing when a
// component could not name a file on such a drive.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grants::windows_path {

// "win:" with the drive letter, then the components.
std::optional<std::vector<std::string>> drive_path_components(std::string_view text);

bool is_reserved_device_name(std::string_view component);

}  // namespace grants::windows_path
