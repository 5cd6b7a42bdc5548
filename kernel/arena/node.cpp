#include "kernel/arena/node.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kernel::arena {

namespace {
constexpr std::array<std::string_view, kNodeKindCount> kKindNames = {
    "View",          "Text",
    "Image",         "ScrollView",
    "List",          "TextInput",
    "Pressable",     "Svg",
    "Control",       "NativeView",
    "Canvas",        "WebView",
    "Video",         "Head",
    "SvgGroup",      "SvgPath",
    "SvgPolyline",   "SvgPolygon",
    "SvgCircle",     "SvgLine",
    "SvgRect",       "SvgEllipse",
    "SvgViewport",   "SvgDefs",
    "SvgLinearGradient", "SvgRadialGradient",
    "SvgStop",       "SvgUse",
    "SvgSymbol",     "SvgClipPath",
    "SvgText",       "SvgTSpan",
    "SvgMarker",     "SvgMask",
    "SvgPattern",    "SvgForeignObject",
    "SvgFilter",     "SvgFe",
};
}  // namespace

std::string_view node_kind_name(unsigned kind) {
  return kind < kNodeKindCount ? kKindNames[kind] : std::string_view{};
}

std::optional<NodeKind> node_kind_from_byte(std::uint8_t byte) {
  if (byte >= kNodeKindCount) return std::nullopt;
  return static_cast<NodeKind>(byte);
}

// ---- AttributeValue ---------------------------------------------------------

AttributeValue::AttributeValue(std::string_view s, bool is_static) {
  if (is_static) {
    tag_ = Static;
    static_ = s;
  } else if (s.size() <= InlineMax) {
    tag_ = static_cast<std::uint8_t>(s.size());
    if (!s.empty()) std::memcpy(inline_, s.data(), s.size());
  } else {
    tag_ = Shared;
    shared_ = std::make_shared<const std::string>(s);
  }
}

AttributeValue AttributeValue::text(std::string_view s) {
  return AttributeValue(s);
}
AttributeValue AttributeValue::static_text(std::string_view s) {
  return AttributeValue(s, true);
}
AttributeValue AttributeValue::boolean(bool b) {
  AttributeValue v;
  v.tag_ = Bool;
  v.int_ = b ? 1 : 0;
  return v;
}
AttributeValue AttributeValue::integer(std::int64_t i) {
  AttributeValue v;
  v.tag_ = Int;
  v.int_ = i;
  return v;
}
AttributeValue AttributeValue::number(double d) {
  AttributeValue v;
  v.tag_ = Float;
  v.float_ = d;
  return v;
}

std::optional<std::string_view> AttributeValue::as_text() const {
  if (tag_ <= InlineMax) return std::string_view(inline_, tag_);
  if (tag_ == Static) return static_;
  if (tag_ == Shared) return std::string_view(*shared_);
  return std::nullopt;
}
std::optional<bool> AttributeValue::as_bool() const {
  if (tag_ != Bool) return std::nullopt;
  return int_ != 0;
}
std::optional<std::int64_t> AttributeValue::as_int() const {
  if (tag_ != Int) return std::nullopt;
  return int_;
}
std::optional<double> AttributeValue::as_float() const {
  if (tag_ != Float) return std::nullopt;
  return float_;
}

bool operator==(const AttributeValue& a, const AttributeValue& b) {
  if (a.is_text() || b.is_text()) {
    if (!a.is_text() || !b.is_text()) return false;
    return *a.as_text() == *b.as_text();
  }
  if (a.tag_ != b.tag_) return false;
  if (a.tag_ == AttributeValue::Float) return a.float_ == b.float_;
  return a.int_ == b.int_;
}

// ---- AttributeList ----------------------------------------------------------

const AttributeValue* find_attribute(const AttributeList& list, AttributeKey key) {
  const auto& e = list.entries();
  std::size_t size = e.size();
  if (size == 0) return nullptr;
  // Keep the upper half while the middle key is not greater than the wanted.
  std::size_t base = 0;
  while (size > 1) {
    std::size_t half = size / 2;
    std::size_t mid = base + half;
    if (e[mid].key <= key) base = mid;
    size -= half;
  }
  return e[base].key == key ? &e[base].value : nullptr;
}

const AttributeValue* AttributeList::find(AttributeKey key) const {
  return find_attribute(*this, key);
}

bool AttributeList::set(AttributeKey key, AttributeValue value) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AttributeEntry& e, AttributeKey k) { return e.key < k; });
  if (it != entries_.end() && it->key == key) {
    it->value = std::move(value);
    return false;
  }
  entries_.insert(it, AttributeEntry{key, std::move(value)});
  return true;
}

bool AttributeList::erase(AttributeKey key) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AttributeEntry& e, AttributeKey k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return false;
  entries_.erase(it);
  return true;
}

void AttributeList::clear_keeping(std::size_t keep) {
  if (entries_.capacity() > keep) {
    std::vector<AttributeEntry>().swap(entries_);
  } else {
    entries_.clear();
  }
}

std::optional<std::string_view> attribute_text(const AttributeList& list, AttributeKey key) {
  const AttributeValue* v = find_attribute(list, key);
  return v ? v->as_text() : std::nullopt;
}

bool attribute_is_true(const AttributeList& list, AttributeKey key) {
  const AttributeValue* v = find_attribute(list, key);
  return v && v->as_bool() == true;
}

}  // namespace kernel::arena
