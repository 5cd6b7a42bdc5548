#pragma once
// The application's settings record, `settings.json` in the data directory.
// The main program writes it (all twenty keys, two-space indent); both
// programs read it with one reader that refuses the whole file on any fault.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "orvanel/data/json/json.h"
#include "orvanel/data/records/dates.h"

namespace orvanel::records {

enum class MeetingMode : std::uint8_t { Off, Ask, Automatic };
enum class Hotkey : std::uint8_t { Fn, RightOption, RightCommand };
enum class PillDock : std::uint8_t { Top, Bottom, Left, Right };

std::string_view meeting_mode_name(MeetingMode m);  // "off", "ask", "automatic"
std::string_view hotkey_name(Hotkey h);             // "fn", "rightOption", "rightCommand"
std::string_view pill_dock_name(PillDock p);        // "top", "bottom", "left", "right"

// Field order is the file's key order. The initializers are the defaults,
// which also stand for each missing key.
struct AppSettingsState {
  MeetingMode meeting_mode = MeetingMode::Ask;
  std::string summary_cli = default_summary_cli();
  std::string summary_model;
  std::string summary_args;
  std::string summary_prompt;
  Hotkey hotkey = Hotkey::Fn;
  std::string locale_identifier = default_locale();
  bool play_sounds = true;
  bool note_includes_computer_audio = false;
  bool auto_captions = true;
  std::string dictionary_text;
  PillDock pill_dock = PillDock::Bottom;
  CfDate learned_seen{kDistantPast};
  bool remote_mcp_enabled = false;
  std::uint16_t remote_mcp_port = 8787;
  std::string remote_mcp_public_url;
  std::string remote_mcp_access_code;
  std::string remote_mcp_tunnel_slug;
  std::string remote_mcp_tunnel_secret;
  bool remote_mcp_use_custom_url = false;

  static AppSettingsState defaults() { return AppSettingsState{}; }
  static std::string default_summary_cli() { return "claude"; }
  static std::string default_locale() { return "en_US"; }

  // Whether the record holds a secret (access code or tunnel secret).
  bool holds_secret() const {
    return !remote_mcp_access_code.empty() || !remote_mcp_tunnel_secret.empty();
  }

  bool operator==(const AppSettingsState&) const = default;
};

// Reads the text of `settings.json`: an object (keys in any order, unknown
// keys skipped, a repeated key refused) or an array of the values in key
// order (missing trailing values take their defaults).
std::expected<AppSettingsState, json::Error> parse_settings_json(std::string_view bytes);

// The file's text: every key in order, indented by two spaces, no final
// newline. A `learned_seen` that is not finite is written as the default, so
// that the file always reads back.
std::string encode_settings_json(const AppSettingsState& s);

// The file's permissions: owner only when the record holds a secret, else
// the default permissions for new files.
mode_t settings_file_mode(const AppSettingsState& s);

// `settings.json` of the data directory; the defaults when it is missing or
// unreadable (orvanel-mcp never shows why).
AppSettingsState load_settings_or_default(const std::filesystem::path& data_dir);

// Writes `settings.json` of the data directory atomically. When the record
// holds a secret, the temporary file is created readable by the owner only,
// so the secret is never readable by others, not even before the rename.
std::expected<void, std::string> write_settings_file(const std::filesystem::path& data_dir,
                                                     const AppSettingsState& s);

}  // namespace orvanel::records
