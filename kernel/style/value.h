#pragma once
// The value model of styles: what a caller hands the property parser
// (StyleInput), the compact length the computed style holds (StyleLength),
// the context-dependent form kept in a node's declaration list
// (Declaration, DeclaredValue) and the refusal of a value (StyleError).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kernel/style/calc.h"
#include "kernel/style/color.h"
#include "kernel/style/schema.gen.h"

namespace kernel::style {

// ---- Property table -------------------------------------------------------

inline bool is_property(unsigned id) {
  return id < kPropertyCount;
}
std::string_view property_name(PropertyId id);
inline ValueKind property_value_kind(PropertyId id) {
  return kPropertyKinds[id];
}
inline bool property_has(PropertyId id, std::uint32_t flag) {
  return id < kPropertyCount && (kPropertyFlags[id] & flag) != 0;
}
inline bool is_inherited_property(unsigned id) {
  return id < kPropertyCount && (kPropertyFlags[id] & kFlag_inherited) != 0;
}
// The property with this snake-case name, if any.
std::optional<PropertyId> property_by_name(std::string_view name);
// "min_width" is written "MinWidth".
void write_property_debug_name(PropertyId id, std::string& out);

// A set of properties: bit (id mod 64) of word (id div 64).
struct PropertySet {
  std::uint64_t words[6] = {};
  void set(PropertyId id) { words[id / 64] |= std::uint64_t{1} << (id % 64); }
  void clear(PropertyId id) { words[id / 64] &= ~(std::uint64_t{1} << (id % 64)); }
  bool has(PropertyId id) const { return (words[id / 64] >> (id % 64)) & 1; }
  friend bool operator==(const PropertySet&, const PropertySet&) = default;
};

// ---- Inputs ---------------------------------------------------------------

struct Vec2 {
  float x = 0, y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct StyleInput {
  struct Number {
    double value;
  };
  struct Text {
    std::string text;
  };
  struct Percent {
    double value;
  };  // 50 for "50%"
  struct Auto {};
  std::variant<Number, Text, Percent, Auto, Vec2> v;

  static StyleInput number(double d) { return {Number{d}}; }
  static StyleInput text(std::string_view s) { return {Text{std::string(s)}}; }
  static StyleInput percent(double d) { return {Percent{d}}; }
  static StyleInput automatic() { return {Auto{}}; }
  static StyleInput vec2(float x, float y) { return {Vec2{x, y}}; }
  const std::string* as_text() const {
    auto* t = std::get_if<Text>(&v);
    return t ? &t->text : nullptr;
  }
};

// ---- Lengths --------------------------------------------------------------

enum class LengthTag : std::uint8_t {
  Auto = 0,
  Px = 1,
  Percent = 2,
  PercentPx = 3,
  SafeArea = 4,
  Segment = 5,
  Relative = 6,
  Calc = 7,
  Sizing = 8,
};

struct StyleLength {
  LengthTag tag = LengthTag::Auto;
  // SafeArea: side. Segment: x, y, kind. Relative: the unit. Sizing: the keyword.
  std::uint8_t b0 = 0, b1 = 0, b2 = 0;
  float value = 0;   // px, percent, the offset of SafeArea and Segment, the relative value
  float value2 = 0;  // PercentPx: the px part
  CalcHandle calc;   // Calc

  static StyleLength make(LengthTag tag, float v = 0, std::uint8_t b0 = 0) {
    StyleLength l;
    l.tag = tag;
    l.value = v;
    l.b0 = b0;
    return l;
  }
  static StyleLength px(float v) { return make(LengthTag::Px, v); }
  static StyleLength percent(float v) { return make(LengthTag::Percent, v); }
  static StyleLength sizing(std::uint8_t k) { return make(LengthTag::Sizing, 0, k); }
  friend bool operator==(const StyleLength& a, const StyleLength& b);
};

// A simplified tree as a compact length, or a handle when no compact form fits.
StyleLength make_style_length(CalcNode tree);

// ---- Declarations ---------------------------------------------------------

// The context-dependent form of an accepted value, kept so it can be read
// again when the font size, viewport or container changes.
struct RelativeLength {
  enum Kind : std::uint8_t {
    Rem = 0,          // value x the root font size
    Viewport = 1,     // value x the unit's base / 100; payload: the unit code
    Em = 2,           // value x the node's font size
    TextStyle = 3,    // value x the text style's size; payload: the style
    Hairline = 4,     // value x one device pixel
    Metric = 5,       // value x the named metric; payload: the metric
    CappedStyle = 6,  // the smaller of the text style's size and value px
  };
  Kind kind = Rem;
  std::uint8_t payload = 0;
  float value = 0;
  friend bool operator==(const RelativeLength&, const RelativeLength&) = default;
};
// One component of a translation offset: a plain px length, a viewport
// length, or px plus rem; with a percentage of the box added.
struct TranslateLength {
  enum Kind : std::uint8_t { Plain = 0, Viewport = 1, PxRem = 2 };
  Kind kind = Plain;
  std::uint8_t unit = 0;   // Viewport: the unit code 0 to 9
  float amount = 0;        // Plain: px; Viewport: units
  double px = 0, rem = 0;  // PxRem
  float percent = 0;
  bool depends_on_context() const { return kind != Plain; }
  friend bool operator==(const TranslateLength&, const TranslateLength&) = default;
};

struct DeclaredValue {
  enum Tag : std::uint8_t { Relative = 3, Calc = 4, Offset = 6, None = 255 };
  Tag tag = None;
  RelativeLength relative;    // Relative
  CalcHandle calc;            // Calc
  TranslateLength offset[2];  // Offset: x and y (translate_z: x only)
  bool is_none() const { return tag == None; }
};

struct Declaration {
  PropertyId property = 0;
  DeclaredValue value;
};
using DeclarationList = std::vector<Declaration>;

// Keeps the list sorted with at most one entry per property; a none value
// removes the property's entry.
void set_declaration(DeclarationList& list, PropertyId property, DeclaredValue value);

// ---- Refusals -------------------------------------------------------------

enum class EnvRegion : std::uint8_t {
  SafeAreaCorners,
  LayoutMargins,
  LayoutMarginsCorners,
  ReadableContent,
  ReadableContentCorners,
};
enum class Side : std::uint8_t { Top, Right, Bottom, Left };

struct EnvRefusal {
  enum class Kind : std::uint8_t {
    IndexCount,
    IndexForm,
    IndexRange,
    UnknownVariable,
    RetiredRegion,
    Unlinked,
  };
  Kind kind = Kind::UnknownVariable;
  EnvRegion region = EnvRegion::SafeAreaCorners;  // RetiredRegion
  Side side = Side::Top;                          // RetiredRegion
  friend bool operator==(const EnvRefusal&, const EnvRefusal&) = default;
};

struct StyleError {
  StyleErrorKind kind = StyleErrorKind::WrongKind;
  PropertyId style = 0;
  std::string_view expected;  // WrongKind
  EnvRefusal refusal;         // BadEnv
  std::string_view reason;    // BadComparison, BadTextStroke, BadBackdropFilter

  static StyleError of(StyleErrorKind k, PropertyId p) {
    StyleError e;
    e.kind = k;
    e.style = p;
    return e;
  }
  static StyleError wrong_kind(PropertyId p, std::string_view expected) {
    StyleError e = of(StyleErrorKind::WrongKind, p);
    e.expected = expected;
    return e;
  }
  static StyleError with_reason(StyleErrorKind k, PropertyId p, std::string_view reason) {
    StyleError e = of(k, p);
    e.reason = reason;
    return e;
  }
  static StyleError bad_env(PropertyId p, EnvRefusal r) {
    StyleError e = of(StyleErrorKind::BadEnv, p);
    e.refusal = r;
    return e;
  }
  // What the author is shown: the expected or reason text, else the kind's name.
  std::string_view message() const;
  friend bool operator==(const StyleError&, const StyleError&) = default;
};

void write_env_refusal_debug(const EnvRefusal& r, std::string& out, bool pretty = false);
void write_style_error_debug(const StyleError& e, std::string& out, bool pretty = false);
std::string style_error_debug(const StyleError& e);

// Number: its shortest text; Percent: the number and "%"; Auto: "auto";
// Text: itself; Vec2 is refused ("text").
std::expected<std::string, StyleError> style_input_as_text(const StyleInput& input,
                                                           PropertyId property);

}  // namespace kernel::style
