// Text decorations: underline and line-through styles, thicknesses and
// underline offsets read from style values, resolved to points, inherited
// from decorating boxes, and how far a run's decorations reach above and
// below its baseline.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::text {

enum class TextDecorationStyle : std::uint8_t { solid = 0, double_ = 1, dotted = 2, dashed = 3, wavy = 4 };
std::optional<TextDecorationStyle> decoration_style_from_raw(std::uint8_t raw);
TextDecorationStyle parse_decoration_style(const std::optional<std::string>& text);

// A style value as the decorations read it: a number, a text, an object of
// numbers and texts, or a calc() expression.
struct CalcExpression {
  std::string text;
  bool operator==(const CalcExpression&) const = default;
};
using StyleEntry = std::variant<double, std::string>;
using StyleObject = std::map<std::string, StyleEntry, std::less<>>;
using StyleValue = std::variant<std::monostate, double, std::string, StyleObject, CalcExpression>;

struct TextDecorationThickness {
  enum class Kind { points, percent, automatic, from_font } kind = Kind::automatic;
  double value = 0;
  bool operator==(const TextDecorationThickness& o) const {
    return kind == o.kind && (kind == Kind::automatic || kind == Kind::from_font || value == o.value);
  }
  static TextDecorationThickness parse(const StyleValue& value);
  // The thickness at a font size with the font's own underline thickness
  // (0 when none); none when it comes out 0 or less.
  std::optional<double> points(double font_size, double font_thickness) const;
};

// Resolves a calc() expression against a font size (none when it fails).
using CalcResolver = std::function<std::optional<double>(const CalcExpression&, double basis)>;

struct TextUnderlineOffset {
  enum class Kind { fixed, calc, automatic } kind = Kind::automatic;
  double px = 0;
  double pct = 0;
  CalcExpression calc{};
  bool operator==(const TextUnderlineOffset& o) const {
    if (kind != o.kind) return false;
    if (kind == Kind::fixed) return px == o.px && pct == o.pct;
    if (kind == Kind::calc) return calc == o.calc;
    return true;
  }
  static TextUnderlineOffset parse(const StyleValue& value);
  std::optional<double> points(double font_size, const CalcResolver& resolve) const;
};

struct DecorationStroke {
  TextDecorationStyle style = TextDecorationStyle::solid;
  std::optional<std::vector<double>> color{};
  TextDecorationThickness thickness{};
  double font_size = 0;  // 0: the run's own size
  std::int32_t box_id = 0;
  bool is_default() const {
    return style == TextDecorationStyle::solid && thickness.kind == TextDecorationThickness::Kind::automatic;
  }
  bool operator==(const DecorationStroke&) const = default;
};

struct RunDecoration {
  DecorationStroke own{};
  TextUnderlineOffset underline_offset{};
  std::optional<DecorationStroke> underline{};
  std::optional<DecorationStroke> strike{};
  bool is_empty() const;
  // Takes the lines a decorating box names; strokes already present stay.
  void inherit(std::string_view lines, const DecorationStroke& stroke);
  bool operator==(const RunDecoration&) const = default;
};

struct DecorationExtents {
  double above = 0;
  double below = 0;
  bool operator==(const DecorationExtents&) const = default;
};
// How far a run's decorations reach from its baseline: the run's font
// size, its own decoration text, whether it is a link, its decorations.
DecorationExtents decoration_extents(double size, std::string_view decoration, bool link,
                                     const RunDecoration& decorations, const CalcResolver& resolve);

}  // namespace platform::text
