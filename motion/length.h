#pragma once
// Length expressions of animated values: calc(), min(), max(), clamp() over
// numbers, absolute lengths, percentages and viewport units, folded while
// read into one linear form (px + viewport amount + percentage).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace motion {

struct LengthSum {
  std::uint8_t kind = 0;             // 0 number, 1 length
  std::uint8_t viewport_unit = 255;  // 0 vw, 1 vh, 2 vmin, 3 vmax, 4 svw, 5 svh, 6 lvw, 7 lvh, 8 dvw, 9 dvh; 255 none
  bool viewport_mixed = false;
  bool has_px = false;
  bool has_percent = false;
  double px = 0;
  double viewport = 0;
  double percent = 0;
};

struct LengthCursor {
  std::string_view text;
  std::size_t pos = 0;
  std::uint32_t depth = 0;
  std::uint32_t count = 0;
  bool viewport_allowed = false;
};

inline constexpr std::uint32_t kMaxLengthDepth = 32;
inline constexpr std::uint32_t kMaxLengthTerms = 32;

std::optional<LengthSum> read_length_value(LengthCursor& c);
std::optional<LengthSum> read_length_sum(LengthCursor& c);
std::optional<LengthSum> read_length_product(LengthCursor& c);
enum class MinMaxClamp : std::uint8_t { Min, Max, Clamp };
std::optional<LengthSum> read_min_max_clamp(LengthCursor& c, MinMaxClamp which);
bool skip_css_space(LengthCursor& c);
std::optional<std::string> read_css_ident(LengthCursor& c);

// A whole text that is a call of calc, min, max or clamp.
std::optional<LengthSum> parse_length_expression(std::string_view text, bool viewport_allowed);

}  // namespace motion
