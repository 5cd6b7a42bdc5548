#pragma once
// Writing values of a declared shape as JSON trees, members in key order.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "js/value/json.h"
#include "js/value/shape.h"
#include "plan/value.h"

namespace js_value {

// The order in which a record shape's fields become members. When two
// fields share a name only the later one's index is kept.
struct KeyOrderDeclared {};  // names strictly increasing: declared order
struct KeyOrderInline {      // at most 16 fields
  std::array<std::uint8_t, 16> indices{};
  std::uint8_t count = 0;
  bool shared_names = false;
};
struct KeyOrderHeap {
  std::vector<std::uint32_t> indices;
  bool shared_names = false;
};
using RecordKeyOrder = std::variant<KeyOrderDeclared, KeyOrderInline, KeyOrderHeap>;

RecordKeyOrder record_key_order(std::span<const ShapeField> fields);

// A tree, or "a value outside its declared shape", "a non-finite number",
// "a record with {} fields where the shape has {}". The error reported is
// the first one in declared field order, depth first.
std::expected<JsonValue, std::string> value_to_json(const plan::Value& value,
                                                    const ValueShape& shape);

}  // namespace js_value
