#pragma once
// Read-only facts about the running build: the information list, the
// application's name, the development-menu setting, whether this is a
// release build, and the build description of the diagnostics alert.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "front/kit/launch_switches.h"

namespace front::kit {

// An information-list value: text, Boolean or number.
using InfoValue = std::variant<std::string, bool, double>;
using InfoDictionary = std::map<std::string, InfoValue>;

// Reads an XML property list holding a dictionary of texts, Booleans and
// numbers (other values are skipped); none when the text is no such list.
std::optional<InfoDictionary> parse_info_plist(std::string_view xml);

namespace build_info {
enum class DevMenu { on, off, unset };

// The information list beside an executable run outside a bundle:
// "<executable>-Info.plist"; empty when missing or unreadable.
InfoDictionary load_info_dictionary(const std::string& executable_path);
const InfoDictionary& app_info_dictionary();  // from /proc/self/exe, once

std::string display_name(const InfoDictionary& info);
DevMenu dev_menu_setting(const Environment& launch_env, const InfoDictionary& info,
                         std::optional<bool> user_default);
bool is_release_build(bool production, const InfoDictionary& info);
std::string relative_age(double seconds_since);
// Parses an ISO 8601 internet date-time (fractional seconds optional).
std::optional<std::chrono::system_clock::time_point> parse_build_time(std::string_view text);
std::vector<std::string> build_lines(const InfoDictionary& info, const std::optional<std::string>& extra,
                                     std::chrono::system_clock::time_point now);
std::optional<std::string> release_notes(const InfoDictionary& info);
std::string about_text(const std::vector<std::string>& lines, const std::optional<std::string>& notes);
std::string hardware_model();
std::string machine_description();
std::string c_string_text(std::span<const std::uint8_t> bytes);
}  // namespace build_info

}  // namespace front::kit
