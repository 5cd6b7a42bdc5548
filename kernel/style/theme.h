#pragma once
// Theme tokens: the named values of an application's theme and the built-in
// spacing and radius scale, resolved inside declarations before the property
// parser reads them. The theme table and the record of used tokens are per
// thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/style/schema.gen.h"
#include "kernel/style/text_style.h"

namespace kernel::style {

enum class ThemeTokenKind : std::uint8_t {
  Color = 0,
  Value = 1,
  Number = 2,
  BoxShadow = 3,
  TextShadow = 4,
  Typeface = 5,
  Face = 6,
};

struct ThemeEntry {
  std::string name;
  std::string value;
  ThemeTokenKind kind = ThemeTokenKind::Value;
  std::uint8_t flag = 0;
  std::uint8_t restricted = 0;
};
using ThemeTable = std::vector<ThemeEntry>;

// Installs a theme on this thread for the scope's life; the previous one is
// put back afterwards.
class ScopedTheme {
 public:
  explicit ScopedTheme(const ThemeTable* table);
  ~ScopedTheme();
  ScopedTheme(const ScopedTheme&) = delete;
  ScopedTheme& operator=(const ScopedTheme&) = delete;

 private:
  const ThemeTable* previous_;
};
const ThemeTable* current_theme();

// Records the names of the tokens resolved on this thread while alive.
class ScopedTokenRecording {
 public:
  ScopedTokenRecording();
  ~ScopedTokenRecording();
  ScopedTokenRecording(const ScopedTokenRecording&) = delete;
  ScopedTokenRecording& operator=(const ScopedTokenRecording&) = delete;
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
  std::vector<std::string>* previous_;
};
void note_theme_token_use(std::string_view name);

// What a declaration of `property` may take from a token of `kind`.
struct TokenAcceptance {
  PropertyId property = 0;
  // Nested resolutions narrow what passes: only Value tokens, accepted as
  // the declared property accepts a token of `as_kind`.
  bool narrowed = false;
  ThemeTokenKind as_kind = ThemeTokenKind::Value;
  std::uint8_t as_restricted = 0;
};
bool accepts_token(PropertyId property, ThemeTokenKind kind, std::uint8_t restricted);

struct ThemeResolution {
  ThemeTokenKind kind = ThemeTokenKind::Value;
  std::string text;
};
std::optional<ThemeResolution> resolve_theme_token(std::string_view text,
                                                   const TokenAcceptance& acceptance,
                                                   DesignVariant variant, int depth);

const ScaleTokenRow* scale_token(std::string_view text);
std::string_view scale_value_text(const ScaleTokenRow& token, DesignVariant variant);
std::optional<std::string> substitute_scale_tokens(std::string_view text,
                                                   const TokenAcceptance& acceptance,
                                                   DesignVariant variant, int depth);
std::optional<float> px_only_length(std::string_view text);

// A colour token of the thread's theme: its value text.
std::optional<std::string> theme_color_text(std::string_view name);

}  // namespace kernel::style
