#pragma once
// Key combinations of keystroke steps: modifiers joined by "+" before one
// key ("cmd+shift+d", "⌘+⇧+k", "ctrl+enter").

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace orvanel::records {

enum class KeyModifier : unsigned char { Control, Option, Shift, Command };

struct Keystroke {
  std::string key;  // one character or a named key, lower case
  std::set<KeyModifier> modifiers;

  // Nothing when the text is not a valid key combination.
  static std::optional<Keystroke> parse(std::string_view text);
  // "up", "down", "left", "right", "space", "tab", "return", "escape",
  // "delete", "f1" to "f12".
  static bool is_named_key(std::string_view key);

  bool operator==(const Keystroke&) const = default;
};

}  // namespace orvanel::records
