#pragma once
// The text engine's records that the batch decoders fill: one inline run of a
// paragraph (`InlineText`), its decoding style (`InlineStyle` around a `Run`)
// and the paint part of its style (`RunPaintRows`).

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "front/core/batch_value.h"

namespace front::core {

class BatchReader;

struct FontAxis {
  std::string tag;
  float value = 0;
  bool operator==(const FontAxis&) const = default;
  // The marker of optical sizing switched off.
  static FontAxis optical_sizing_off() { return {"opsz", -std::numeric_limits<float>::infinity()}; }
  bool is_optical_sizing_off() const {
    return tag == "opsz" && value == -std::numeric_limits<float>::infinity();
  }
  static std::vector<FontAxis> list_from_value(const BatchValue& v);
};

struct FontFeature {
  std::string tag;
  std::uint32_t value = 0;
  bool operator==(const FontFeature&) const = default;
  static std::vector<FontFeature> list_from_value(const BatchValue& v);
};

// A corner radius of an inline background: px + pct of the box, or a calc.
struct InlineRadius {
  double px = 0;
  double pct = 0;
  std::shared_ptr<const CalculatedLength> calc;
  static InlineRadius from_value(const BatchValue& v);
  bool operator==(const InlineRadius& o) const;
};

enum class TextDecorationStyle : std::uint8_t { solid, double_, dotted, dashed, wavy };
TextDecorationStyle text_decoration_style_named(const std::optional<std::string>& name);

struct TextDecorationThickness {
  enum class Kind : std::uint8_t { points, percent, auto_, fromFont } kind = Kind::auto_;
  double value = 0;
  static TextDecorationThickness from_value(const BatchValue& v);
  bool operator==(const TextDecorationThickness&) const = default;
};

struct TextUnderlineOffset {
  enum class Kind : std::uint8_t { fixed, calc, auto_ } kind = Kind::auto_;
  double px = 0;
  double pct = 0;
  std::shared_ptr<const CalculatedLength> calc;
  static TextUnderlineOffset from_value(const BatchValue& v);
  bool operator==(const TextUnderlineOffset& o) const;
};

struct RunPaintRows {
  std::optional<std::vector<double>> shadow;  // x offset, y offset, blur
  std::optional<BatchValue> shadow_color;
  double stroke_width = 0;
  std::optional<BatchValue> stroke_color;
  TextDecorationStyle decoration_style = TextDecorationStyle::solid;
  std::optional<BatchValue> decoration_color;
  TextDecorationThickness decoration_thickness;
  TextUnderlineOffset underline_offset;

  // Applies one of the seven paint keys; answers whether `key` was one.
  bool apply_key(std::string_view key, const BatchValue& value);
  void set_shadow(const BatchValue& value);
  static RunPaintRows from_style(const ValueMap& style);
  bool operator==(const RunPaintRows& o) const;
};

// The paint keys a state look ("hover", "focus_visible", ...) may override.
const std::vector<std::string>& schema_look_rows();

struct Run {
  std::string text;
  float size = 16;
  std::int64_t weight = 400;
  std::int64_t family = 0;
  bool italic = false;
  std::optional<float> line_height;
  float letter_spacing = 0;
  std::uint8_t numeric = 0;
  std::uint8_t ligatures = 0;
  float stretch = 100;
  std::vector<FontAxis> variations;
  std::vector<FontFeature> features;
  std::optional<std::vector<double>> color;
  std::string decoration;
  std::optional<std::vector<double>> background;
  std::vector<InlineRadius> background_radii;
  bool hidden = false;
};

struct InlineStyle {
  Run run;
  std::optional<std::vector<double>> dark_color;
  std::optional<std::vector<double>> dark_background;
  std::optional<BatchValue> color_ref;
  std::optional<BatchValue> background_ref;
  std::array<std::optional<BatchValue>, 4> border_colors;
  std::array<std::string, 4> border_styles{"solid", "solid", "solid", "solid"};
  bool fixed_ink = false;
  RunPaintRows paint;
  bool paired = false;
  bool selects_all = false;
  bool outline_none = false;
  bool box_decoration_break_clone = false;
  std::array<double, 4> hit_slop{0, 0, 0, 0};
  std::string pointer_events;
  bool clips_overflow_x = false;
  bool clips_overflow_y = false;

  // Applies one style member (not "line_height"); throws the reader's error
  // where the value has the wrong form for its key.
  void apply_key(std::string_view key, const BatchValue& value, const ColorChannels* colors);
  // "line_height", applied after every other member.
  void apply_line_height(const BatchValue& value);
  static InlineStyle read(BatchReader& reader);
  static InlineStyle from_map(const ValueMap& style, const ColorChannels* colors);
};

struct InlineText {
  std::uint32_t id = 0;
  std::uint32_t parent = 0;
  std::map<std::string, std::string> props;
  InlineStyle style;
  std::set<std::string> handlers;
  bool paint = false;
  double opacity = 1;

  const std::string& text() const { return style.run.text; }
  static InlineText read(BatchReader& reader);
  static InlineText from_object(const ValueMap& fields, const ColorChannels* colors);
};

}  // namespace front::core
