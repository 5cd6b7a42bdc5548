#pragma once
// Voice commands: what the user says (phrases with `{name}` parameters) and
// the steps that run when it is heard. One JSON file per command; this header
// holds the records, their JSON forms, the checks that decide whether a
// command is valid, matching an utterance and the collision report.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvanel/data/json/json.h"
#include "orvanel/data/records/phrases.h"

namespace orvanel::records {

// Where a command applies; absent fields match anything.
struct ActionScope {
  std::optional<std::string> app;  // bundle identifier of the frontmost application
  std::optional<std::string> url;  // glob on the frontmost window's address
  bool operator==(const ActionScope&) const = default;
};

// The five kinds of step, each stored as an object with its one key.
struct OpenAppStep {
  std::string app;
  bool operator==(const OpenAppStep&) const = default;
};
struct OpenUrlStep {
  std::string url;  // may hold {name} placeholders
  bool operator==(const OpenUrlStep&) const = default;
};
struct KeystrokeStep {
  std::string keys;  // "cmd+shift+d"
  bool operator==(const KeystrokeStep&) const = default;
};
struct MenuStep {
  std::vector<std::string> path;  // menu titles, outermost first
  bool operator==(const MenuStep&) const = default;
};
struct ShortcutStep {
  std::string name;
  bool operator==(const ShortcutStep&) const = default;
};
using ActionStep = std::variant<OpenAppStep, OpenUrlStep, KeystrokeStep, MenuStep, ShortcutStep>;

// "open_app", "open_url", "keystroke", "menu", "shortcut"
std::string_view step_key(const ActionStep& step);

struct VoiceAction {
  std::string name;
  std::vector<std::string> say;      // spoken phrases
  std::vector<std::string> learned;  // phrases the application learned
  std::optional<ActionScope> when;
  std::vector<ActionStep> steps;

  // `say` followed by `learned`.
  std::vector<std::string> phrases() const;

  // Everything wrong with the command, as sentences, in a fixed order; empty
  // when it is valid.
  std::vector<std::string> problems() const;
  // The captures of the first phrase (say, then learned) that matches the
  // spoken text; the scope is not consulted.
  std::optional<PhraseCaptures> match_utterance(std::string_view spoken) const;
  // Whether two commands have the same scope (app compared case-blind, url
  // byte for byte; no scope and an empty scope are the same).
  static bool overlaps(const VoiceAction& a, const VoiceAction& b);

  bool operator==(const VoiceAction&) const = default;
};

// A command loaded from a file that passed its checks.
struct ActionEntry {
  std::filesystem::path path;
  VoiceAction action;
  double modified = 0;  // seconds since 2001-01-01; the distant past when unknown
};

// A file that could not be used, and why.
struct InvalidActionFile {
  std::filesystem::path path;
  std::string error;
};

// One text per candidate phrase that an overlapping command already answers:
// "\"phrase\" (Other command)", grouped by entry, in phrase order.
std::vector<std::string> action_collisions(const VoiceAction& candidate,
                                           const std::vector<ActionEntry>& entries);

// ---------------------------------------------------------------- JSON

// A command from the text of a file (errors positioned) ...
std::expected<VoiceAction, json::Error> parse_voice_action_json(std::string_view text);
// ... from an already parsed value (a tool's arguments; no positions) ...
std::expected<VoiceAction, json::Error> voice_action_from_value(const json::Value& value);
// ... or from a node.
std::expected<VoiceAction, json::Error> read_voice_action(const json::Decoder& d,
                                                          const json::Node& node);

// The command as a JSON value (keys sorted, `learned` and `when` left out
// when empty or absent).
json::Value voice_action_to_value(const VoiceAction& action);
// The file form: the value above indented by two spaces, no final newline.
std::expected<std::string, std::string> encode_voice_action_pretty(const VoiceAction& action);

// "Missing `name`." for a missing field, otherwise the reader's full text.
std::string describe_action_json_error(const json::Error& error);

}  // namespace orvanel::records
