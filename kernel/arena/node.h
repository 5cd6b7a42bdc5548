#pragma once
// What names a node from outside the arena: its handle (slot and generation)
// and its kind, and the per-node attribute list with its tagged values.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/attributes/attributes.h"

namespace kernel::arena {

// A node's identity: valid while its slot is live and the slot's generation
// still equals the handle's. Generation 0 never names a live node.
struct NodeHandle {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;
  friend bool operator==(const NodeHandle&, const NodeHandle&) = default;
};

// The kinds in their stored order; the values are compared numerically.
enum class NodeKind : std::uint8_t {
  View = 0,
  Text,
  Image,
  ScrollView,
  List,
  TextInput,
  Pressable,
  Svg,
  Control,
  NativeView,
  Canvas,
  WebView,
  Video,
  Head,
  SvgGroup,
  SvgPath,
  SvgPolyline,
  SvgPolygon,
  SvgCircle,
  SvgLine,
  SvgRect,
  SvgEllipse,
  SvgViewport,
  SvgDefs,
  SvgLinearGradient,
  SvgRadialGradient,
  SvgStop,
  SvgUse,
  SvgSymbol,
  SvgClipPath,
  SvgText,
  SvgTSpan,
  SvgMarker,
  SvgMask,
  SvgPattern,
  SvgForeignObject,
  SvgFilter,
  SvgFe,
};
inline constexpr unsigned kNodeKindCount = 38;

// View through Head: nodes with a box of their own.
inline constexpr bool is_box_kind(NodeKind k) {
  return static_cast<std::uint8_t>(k) <= 13;
}
// The nodes inside an SVG island.
inline constexpr bool is_svg_inner_kind(NodeKind k) {
  return static_cast<std::uint8_t>(k) >= 14;
}
inline constexpr bool is_scrolling_kind(NodeKind k) {
  return k == NodeKind::ScrollView || k == NodeKind::List;
}
// The kind's name ("View", "SvgFe"); empty for a value past the table.
std::string_view node_kind_name(unsigned kind);
std::optional<NodeKind> node_kind_from_byte(std::uint8_t byte);

// ---- Attributes -----------------------------------------------------------

// A 16-bit attribute id in the node attribute table (0 to 394).
using AttributeKey = attributes::AttributeKey;

// The value of one attribute (also the value of a set-attribute operation).
// Tags 0 to 25 are texts (inline up to 23 bytes, static, shared); 26 a
// boolean, 27 a signed integer, 28 a float.
class AttributeValue {
 public:
  enum Tag : std::uint8_t { InlineMax = 23, Static = 24, Shared = 25, Bool = 26, Int = 27, Float = 28 };

  AttributeValue() : AttributeValue(std::string_view{}) {}
  static AttributeValue text(std::string_view s);
  // A text that lives as long as the program (a literal).
  static AttributeValue static_text(std::string_view s);
  static AttributeValue boolean(bool b);
  static AttributeValue integer(std::int64_t i);
  static AttributeValue number(double d);

  std::uint8_t tag() const { return tag_; }
  bool is_text() const { return tag_ <= Shared; }
  // The text, or none for a non-text value.
  std::optional<std::string_view> as_text() const;
  std::optional<bool> as_bool() const;
  std::optional<std::int64_t> as_int() const;
  std::optional<double> as_float() const;

  // Texts equal by their bytes however stored; other kinds by tag and
  // content (floats by IEEE equality: NaN never equals). A text never
  // equals a non-text.
  friend bool operator==(const AttributeValue& a, const AttributeValue& b);

 private:
  explicit AttributeValue(std::string_view s, bool is_static = false);
  std::uint8_t tag_ = 0;
  char inline_[InlineMax] = {};
  std::string_view static_;
  std::shared_ptr<const std::string> shared_;
  std::int64_t int_ = 0;
  double float_ = 0;
};

struct AttributeEntry {
  AttributeKey key = 0;
  AttributeValue value;
};

// Sorted by key, at most one entry per key.
class AttributeList {
 public:
  const AttributeValue* find(AttributeKey key) const;
  // True when the key is new to the list.
  bool set(AttributeKey key, AttributeValue value);
  // True when an entry was removed.
  bool erase(AttributeKey key);
  // Empties the list; the buffer is kept while it holds at most `keep` entries.
  void clear_keeping(std::size_t keep);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::size_t capacity() const { return entries_.capacity(); }
  const std::vector<AttributeEntry>& entries() const { return entries_; }

 private:
  std::vector<AttributeEntry> entries_;
};

// The binary search over a sorted list that every attribute question uses.
const AttributeValue* find_attribute(const AttributeList& list, AttributeKey key);
// The attribute's text; none when absent or not a text.
std::optional<std::string_view> attribute_text(const AttributeList& list, AttributeKey key);
// True only for a boolean true.
bool attribute_is_true(const AttributeList& list, AttributeKey key);

}  // namespace kernel::arena
