#include "orvanel/data/records/keys.h"

#include <utility>
#include <vector>

#include "base/utf.h"
#include "orvanel/data/records/folding.h"

namespace orvanel::records {

namespace {

struct ModifierName {
  std::string_view text;
  KeyModifier modifier;
};
constexpr ModifierName kModifiers[] = {
    {"cmd", KeyModifier::Command},          {"command", KeyModifier::Command},
    {"\xE2\x8C\x98", KeyModifier::Command}, {"ctrl", KeyModifier::Control},
    {"control", KeyModifier::Control},      {"\xE2\x8C\x83", KeyModifier::Control},
    {"shift", KeyModifier::Shift},          {"\xE2\x87\xA7", KeyModifier::Shift},
    {"opt", KeyModifier::Option},           {"option", KeyModifier::Option},
    {"alt", KeyModifier::Option},           {"\xE2\x8C\xA5", KeyModifier::Option},
};

constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"esc", "escape"}, {"enter", "return"}, {"backspace", "delete"}};

constexpr std::string_view kNamedKeys[] = {
    "up", "down", "left", "right", "space", "tab", "return", "escape", "delete", "f1", "f2",
    "f3", "f4",   "f5",   "f6",    "f7",    "f8",  "f9",     "f10",    "f11",    "f12"};

}  // namespace

bool Keystroke::is_named_key(std::string_view key) {
  for (std::string_view k : kNamedKeys)
    if (k == key) return true;
  return false;
}

std::optional<Keystroke> Keystroke::parse(std::string_view text) {
  if (trim_unicode_space(text).ends_with('+')) return std::nullopt;
  std::string lower = to_lower_unicode(text);
  std::vector<std::string_view> parts;
  std::string_view rest = lower;
  for (;;) {
    std::size_t plus = rest.find('+');
    parts.push_back(trim_unicode_space(rest.substr(0, plus)));
    if (plus == std::string_view::npos) break;
    rest.remove_prefix(plus + 1);
  }
  if (parts.back().empty()) return std::nullopt;
  Keystroke k;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const ModifierName* found = nullptr;
    for (const auto& m : kModifiers)
      if (m.text == parts[i]) found = &m;
    if (!found) return std::nullopt;
    k.modifiers.insert(found->modifier);
  }
  std::string_view key = parts.back();
  for (const auto& [alias, name] : kAliases)
    if (key == alias) key = name;
  std::size_t i = 0;
  bool single = base::is_valid_utf8(key) && (base::decode_utf8(key, i), i == key.size());
  if (!single && !is_named_key(key)) return std::nullopt;
  k.key = std::string(key);
  return k;
}

}  // namespace orvanel::records
