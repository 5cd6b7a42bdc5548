#pragma once
// A node's computed style: three copy-on-write blocks of fields over shared
// default blocks (core; visual and extended, referenced from the core block),
// and the animation list beside the core block.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kernel/style/color.h"
#include "kernel/style/readers.h"
#include "kernel/style/value.h"

namespace kernel::style {

// A colour that may be absent; absence reads back as `absent_word`.
struct OptionalColor {
  Color color;  // kind None when absent
  std::string_view absent_word;
  friend bool operator==(const OptionalColor&, const OptionalColor&) = default;
};
struct LineHeight {
  enum Tag : std::uint32_t { Normal = 0, Multiplier = 1, Px = 2 };
  Tag tag = Normal;
  float value = 0;
  double value64 = 0;
  friend bool operator==(const LineHeight&, const LineHeight&) = default;
};
struct Paint {
  enum Tag : std::uint32_t { None = 0, CurrentColor = 1, Colour = 2, Reference = 3 };
  // The fallback of a reference.
  enum Fallback : std::uint8_t { NoFallback = 0, FallbackNone, FallbackCurrent, FallbackColor };
  Tag tag = None;
  Color color;     // Colour; the fallback colour of a Reference
  std::string id;  // Reference: the element id, without "#"
  Fallback fallback = NoFallback;
  friend bool operator==(const Paint&, const Paint&) = default;
};
// A marker or mask reference: none, or an element id.
struct MarkerRef {
  bool none = true;
  std::string id;
  friend bool operator==(const MarkerRef&, const MarkerRef&) = default;
};
struct DashArray {
  std::vector<float> lengths;  // px; empty: no dashing
  friend bool operator==(const DashArray&, const DashArray&) = default;
};
struct BoxShadow {
  Color color;  // kind None: the current text colour
  float offset_x = 0, offset_y = 0, blur = 0, spread = 0;
  bool inset = false;
  friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};
struct BoxShadowList {
  std::vector<BoxShadow> shadows;  // at most 8; empty: no shadow
  friend bool operator==(const BoxShadowList&, const BoxShadowList&) = default;
};
struct TextShadow {
  bool none = true;
  Color color;
  float offset_x = 0, offset_y = 0, blur = 0;
  friend bool operator==(const TextShadow&, const TextShadow&) = default;
};
struct TransformItem {
  enum Kind : std::uint32_t { Matrix, Translate, Scale, Rotate, SkewX, SkewY, Skew };
  Kind kind = Matrix;
  float a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  friend bool operator==(const TransformItem&, const TransformItem&) = default;
};
struct TransformList {
  std::vector<TransformItem> items;  // written order; at most 32
  friend bool operator==(const TransformList&, const TransformList&) = default;
};
struct CornerShapeValue {
  struct Corner {
    std::uint32_t kind = 0;  // 0 superellipse, 1 continuous
    float k = 1;             // the superellipse exponent; infinities allowed
    friend bool operator==(const Corner&, const Corner&) = default;
  };
  Corner corners[4];  // top-left, top-right, bottom-right, bottom-left
  friend bool operator==(const CornerShapeValue&, const CornerShapeValue&) = default;
};
struct FontVariations {
  std::vector<std::pair<std::uint32_t, float>> axes;  // tag, value; at most 8
  friend bool operator==(const FontVariations&, const FontVariations&) = default;
};
struct FontFeatures {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> features;  // tag, value; at most 16
  friend bool operator==(const FontFeatures&, const FontFeatures&) = default;
};
struct SymbolPalette {
  std::vector<Color> colors;  // 0 to 3
  friend bool operator==(const SymbolPalette&, const SymbolPalette&) = default;
};
struct SafeAreaEntry {
  std::shared_ptr<const std::string> name;  // "--" included
  StyleLength length;
  friend bool operator==(const SafeAreaEntry& a, const SafeAreaEntry& b) {
    return *a.name == *b.name && a.length == b.length;
  }
};
struct SafeAreaProperties {
  std::shared_ptr<const std::vector<SafeAreaEntry>> entries;  // null: the empty list
  friend bool operator==(const SafeAreaProperties& a, const SafeAreaProperties& b) {
    std::size_t na = a.entries ? a.entries->size() : 0, nb = b.entries ? b.entries->size() : 0;
    return na == nb && (na == 0 || *a.entries == *b.entries);
  }
};
struct AspectFit {
  bool none = true;
  float width = 0, height = 0;
  friend bool operator==(const AspectFit&, const AspectFit&) = default;
};
struct LiftShape {
  bool set = false;        // not set until declared
  bool automatic = false;  // the node's own outline
  friend bool operator==(const LiftShape&, const LiftShape&) = default;
};
struct DecorationThickness {
  enum Kind : std::uint32_t { Auto = 0, FromFont = 1, Px = 2, Percent = 3 };
  Kind kind = Auto;
  float value = 0;
  friend bool operator==(const DecorationThickness&, const DecorationThickness&) = default;
};
struct AspectRatio {
  bool given = false;  // a ratio was written
  float width = 0, height = 1;
  bool automatic = false;
  friend bool operator==(const AspectRatio&, const AspectRatio&) = default;
};
struct ZIndex {
  bool present = false;
  std::int32_t value = 0;
  friend bool operator==(const ZIndex&, const ZIndex&) = default;
};
// Two lengths, x then y: transform origins and object positions. An object
// position that waits for a node's values keeps its text as a deferred
// declaration, with x and y at 50% until then.
struct LengthPair {
  StyleLength x, y;
  CalcHandle deferred;
  friend bool operator==(const LengthPair&, const LengthPair&) = default;
};
struct PaintOrderValue {
  std::uint8_t layers[3] = {0, 1, 2};
  friend bool operator==(const PaintOrderValue&, const PaintOrderValue&) = default;
};
struct Axis {
  float x = 0, y = 0, z = 1;
  friend bool operator==(const Axis&, const Axis&) = default;
};
// A compound value whose grammar this build does not hold: only its unset
// default state exists.
struct Unset {
  friend bool operator==(const Unset&, const Unset&) = default;
};

struct Keyword {
  std::uint8_t value = 0;
  friend bool operator==(const Keyword&, const Keyword&) = default;
};

using Field =
    std::variant<Unset, StyleLength, float, std::uint32_t, std::int32_t, Keyword, Color,
                 OptionalColor, Vec2, LineHeight, Paint, ZIndex, LengthPair, PaintOrderValue, Axis,
                 MarkerRef, DashArray, AspectRatio, BoxShadowList, TextShadow, TransformList,
                 CornerShapeValue, FontVariations, FontFeatures, SymbolPalette, SafeAreaProperties,
                 AspectFit, LiftShape, DecorationThickness, ExternalValue>;

struct StyleBlock {
  std::vector<Field> fields;
  // Core blocks only.
  std::shared_ptr<StyleBlock> visual;
  std::shared_ptr<StyleBlock> extended;
};

struct ComputedStyle {
  std::shared_ptr<StyleBlock> core;
  std::shared_ptr<Field> animations;
};

// The style part of a node record.
struct StyleRecord {
  DeclarationList declarations;
  PropertySet declared;
  PropertySet second;
  ComputedStyle style;
};

enum class BlockId : std::uint8_t { Core = 0, Visual = 1, Extended = 2, Animations = 3 };

// The shared default blocks, built once.
const StyleBlock& default_block(BlockId id);
// After the call the slot holds a block referenced only by it.
StyleBlock& make_mut_core_style(std::shared_ptr<StyleBlock>& slot);
StyleBlock& make_mut_visual_style(std::shared_ptr<StyleBlock>& slot);
StyleBlock& make_mut_extended_style(std::shared_ptr<StyleBlock>& slot);

// The field of a property, to read (defaults where no block is held) or to
// write (copying shared blocks first).
const Field& read_field(const ComputedStyle& style, PropertyId property);
Field& write_field(ComputedStyle& style, PropertyId property);

}  // namespace kernel::style
