#include "orvanel/data/records/settings.h"

#include <cmath>

#include "orvanel/data/records/records_io.h"

namespace orvanel::records {

namespace {

using json::Decoder;
using json::Node;
using Kind = json::Node::Kind;

constexpr std::string_view kModes[] = {"off", "ask", "automatic"};
constexpr std::string_view kHotkeys[] = {"fn", "rightOption", "rightCommand"};
constexpr std::string_view kDocks[] = {"top", "bottom", "left", "right"};

constexpr std::string_view kKeys[] = {"meeting_mode",
                                      "summary_cli",
                                      "summary_model",
                                      "summary_args",
                                      "summary_prompt",
                                      "hotkey",
                                      "locale_identifier",
                                      "play_sounds",
                                      "note_includes_computer_audio",
                                      "auto_captions",
                                      "dictionary_text",
                                      "pill_dock",
                                      "learned_seen",
                                      "remote_mcp_enabled",
                                      "remote_mcp_port",
                                      "remote_mcp_public_url",
                                      "remote_mcp_access_code",
                                      "remote_mcp_tunnel_slug",
                                      "remote_mcp_tunnel_secret",
                                      "remote_mcp_use_custom_url"};
constexpr std::size_t kFieldCount = std::size(kKeys);

using json::Status;
using json::store;

Status read_field(const Decoder& d, std::size_t f, const Node& v, AppSettingsState& s) {
  switch (f) {
    case 0:
      return store(d.variant(v, kModes), s.meeting_mode);
    case 1:
      return store(d.string(v), s.summary_cli);
    case 2:
      return store(d.string(v), s.summary_model);
    case 3:
      return store(d.string(v), s.summary_args);
    case 4:
      return store(d.string(v), s.summary_prompt);
    case 5:
      return store(d.variant(v, kHotkeys), s.hotkey);
    case 6:
      return store(d.string(v), s.locale_identifier);
    case 7:
      return store(d.boolean(v), s.play_sounds);
    case 8:
      return store(d.boolean(v), s.note_includes_computer_audio);
    case 9:
      return store(d.boolean(v), s.auto_captions);
    case 10:
      return store(d.string(v), s.dictionary_text);
    case 11:
      return store(d.variant(v, kDocks), s.pill_dock);
    case 12:
      return store(read_cf_date(d, v), s.learned_seen);
    case 13:
      return store(d.boolean(v), s.remote_mcp_enabled);
    case 14:
      return store(d.u16(v), s.remote_mcp_port);
    case 15:
      return store(d.string(v), s.remote_mcp_public_url);
    case 16:
      return store(d.string(v), s.remote_mcp_access_code);
    case 17:
      return store(d.string(v), s.remote_mcp_tunnel_slug);
    case 18:
      return store(d.string(v), s.remote_mcp_tunnel_secret);
    default:
      return store(d.boolean(v), s.remote_mcp_use_custom_url);
  }
}

}  // namespace

std::string_view meeting_mode_name(MeetingMode m) {
  return kModes[static_cast<std::size_t>(m)];
}
std::string_view hotkey_name(Hotkey h) {
  return kHotkeys[static_cast<std::size_t>(h)];
}
std::string_view pill_dock_name(PillDock p) {
  return kDocks[static_cast<std::size_t>(p)];
}

std::expected<AppSettingsState, json::Error> parse_settings_json(std::string_view bytes) {
  auto node = json::parse_node(bytes);
  if (!node) return std::unexpected(std::move(node.error()));
  Decoder d = Decoder::for_text(bytes);
  AppSettingsState s;
  auto seen =
      json::read_fields(d, *node, kKeys, "AppSettingsState",
                        [&](std::size_t f, const Node& v) { return read_field(d, f, v, s); });
  if (!seen) return std::unexpected(std::move(seen.error()));
  return s;
}

std::string encode_settings_json(const AppSettingsState& s) {
  std::string out;
  json::Writer w(out, true);
  w.begin_object();
  w.key(kKeys[0]).string(meeting_mode_name(s.meeting_mode));
  w.key(kKeys[1]).string(s.summary_cli);
  w.key(kKeys[2]).string(s.summary_model);
  w.key(kKeys[3]).string(s.summary_args);
  w.key(kKeys[4]).string(s.summary_prompt);
  w.key(kKeys[5]).string(hotkey_name(s.hotkey));
  w.key(kKeys[6]).string(s.locale_identifier);
  w.key(kKeys[7]).boolean(s.play_sounds);
  w.key(kKeys[8]).boolean(s.note_includes_computer_audio);
  w.key(kKeys[9]).boolean(s.auto_captions);
  w.key(kKeys[10]).string(s.dictionary_text);
  w.key(kKeys[11]).string(pill_dock_name(s.pill_dock));
  w.key(kKeys[12]);
  // A date that is not finite would be written as null, which makes the
  // whole file unreadable and so loses every setting; the default stands in.
  write_cf_date(w, std::isfinite(s.learned_seen.seconds) ? s.learned_seen : CfDate{kDistantPast});
  w.key(kKeys[13]).boolean(s.remote_mcp_enabled);
  w.key(kKeys[14]).u64(s.remote_mcp_port);
  w.key(kKeys[15]).string(s.remote_mcp_public_url);
  w.key(kKeys[16]).string(s.remote_mcp_access_code);
  w.key(kKeys[17]).string(s.remote_mcp_tunnel_slug);
  w.key(kKeys[18]).string(s.remote_mcp_tunnel_secret);
  w.key(kKeys[19]).boolean(s.remote_mcp_use_custom_url);
  w.end_object();
  return out;
}

mode_t settings_file_mode(const AppSettingsState& s) {
  return s.holds_secret() ? 0600 : default_file_mode();
}

AppSettingsState load_settings_or_default(const std::filesystem::path& data_dir) {
  auto bytes = read_data_file(data_dir / kSettingsFile);
  if (!bytes) return AppSettingsState::defaults();
  auto s = parse_settings_json(*bytes);
  return s ? std::move(*s) : AppSettingsState::defaults();
}

std::expected<void, std::string> write_settings_file(const std::filesystem::path& data_dir,
                                                     const AppSettingsState& s) {
  return atomic_write(data_dir / kSettingsFile, encode_settings_json(s), settings_file_mode(s));
}

}  // namespace orvanel::records
