#pragma once
// The calculation grammar: the text of calc(), min(), max() and clamp() with
// env() and var() references becomes a calculation tree, within fixed limits
// on values and nesting, or a refusal with a fixed message.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kernel/style/calc.h"
#include "kernel/style/value.h"

namespace kernel::style {

// A refusal: a message (static text) or an env() refusal.
using CalcRefusal = std::variant<std::string_view, EnvRefusal>;

struct CalcParsed {
  bool ok = false;
  CalcNode node;
  CalcRefusal refusal;
};

// Strict mode: 32 values, 32 levels. Lenient mode: 2112 values, 66 levels.
// The tree is not simplified.
CalcParsed parse_calc_length(std::string_view text, bool strict);

// The number at the front of a token's source text; NaN when none.
double read_calc_number(std::string_view text);
// Pixels per unit of in, cm, mm, q, pt, pc, px, ch and lh (ASCII case ignored).
std::optional<double> absolute_unit_px(std::string_view unit);
// The code of a viewport or container unit (ASCII case ignored).
std::optional<CalcUnit> relative_unit_code(std::string_view unit);

// Checks a length text that holds env() references: whether any env() has a
// fallback, or a refusal.
struct EnvScan {
  bool ok = true;
  bool has_fallback = false;
  CalcRefusal refusal;
};
EnvScan scan_env_text(std::string_view text);

// The env() name table: kind and index of a name, or a refusal.
struct EnvName {
  std::uint8_t kind = 0, index = 0;
};
std::variant<EnvName, EnvRefusal> classify_env_name(std::string_view name, bool has_words);

// Messages shared with the length grammar.
inline constexpr std::string_view kMsgSyntax =
    "a math function takes arguments separated by commas, inside balanced parentheses";
inline constexpr std::string_view kMsgTopSum =
    "a sum is a length only inside calc() or a comparison: calc(max(15px, "
    "env(safe-area-inset-bottom)) + 44px)";
inline constexpr std::string_view kMsgNesting =
    "calc(), min(), max() and clamp() nest at most 32 deep in one length, parentheses included";

}  // namespace kernel::style
