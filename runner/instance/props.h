#pragma once
// Prop values handed to the kernel. Plan code yields untyped values; each prop
// takes one kind of value (a text, a bool, an integer or a number), and some
// read options, optional bools or structured lists. `prop_value_from_value`
// converts a bound prop's value or says why it refuses it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "kernel/attributes/attributes.h"
#include "plan/plan.h"
#include "plan/value.h"

namespace runner {

using PropKind = kernel::attributes::AttributeKind;

// A prop text. It shares the block of a shared input text and keeps short
// texts inline (the value's own inline form).
class PropText {
 public:
  explicit PropText(std::string_view bytes) : text_(plan::text_value(bytes)) {}
  // Shares `text`'s bytes; `text` must be a text value.
  static PropText sharing(const plan::Value& text);
  std::string_view view() const { return text_.as_text(); }
  bool operator==(const PropText& other) const { return view() == other.view(); }

 private:
  explicit PropText(plan::Value text) : text_(std::move(text)) {}
  plan::Value text_;
};

// Str, Bool, Int, Num in that order (the index is the PropKind).
using PropValue = std::variant<PropText, bool, std::int64_t, double>;

struct UnknownProp {
  std::uint16_t key;
};
struct WrongValue {
  std::uint16_t key;
  plan::Value value;
};
struct Absent {
  std::uint16_t key;
};
using PropRefusal = std::variant<UnknownProp, WrongValue, Absent>;

struct AcceptedProp {
  std::uint16_t storage_key;
  PropValue value;
};

// The node kind whose empty accessibility label is kept.
inline constexpr std::uint8_t kImageNodeKind = 2;

// Converts `value` for prop `key` of a node of `node_kind`. The value is only
// read; the result holds its own references.
std::expected<AcceptedProp, PropRefusal> prop_value_from_value(std::uint8_t node_kind,
                                                               std::uint16_t key,
                                                               const plan::Value& value);

// Turns an imageSource "symbol:" text that names one of the plan's icons into
// the icon reference the kernel draws; every other value comes back as it is.
PropValue resolve_symbol_source(const plan::Plan& plan, std::uint16_t storage_key, PropValue value);

PropRefusal wrong_value_refusal(std::uint16_t key, const plan::Value& value);

// Debug forms: `Str("a")`, `Bool(true)`, `Int(3)`, `Num(NaN)`;
// `UnknownProp { key: 18 }`, `WrongValue { key: 4, value: ... }`, `Absent { key: 3 }`.
std::string prop_value_text(const PropValue& value);
std::string prop_refusal_text(const PropRefusal& refusal);

}  // namespace runner
