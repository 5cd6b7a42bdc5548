#pragma once
// Turning JSON into values of a declared shape.

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "js/value/json.h"
#include "js/value/shape.h"
#include "plan/value.h"

namespace js_value {

// A value, or an error text ("expected a number, got a string",
// "field `a`: ...", "field `b` is missing", "field `c` is not in the shape").
// Lenient: a missing field of an option shape is none, and members that name
// no field are ignored; strict refuses both.
std::expected<plan::Value, std::string> value_from_json(const JsonValue& json,
                                                        const ValueShape& shape, bool lenient);

// The text is not JSON, or else the decoding's value or error text.
using TextDecodeResult = std::variant<JsonParseError, std::expected<plan::Value, std::string>>;

// Reads JSON text (valid UTF-8) and decodes it leniently: the same result as
// parse_json_text followed by value_from_json(lenient = true).
TextDecodeResult value_from_json_text(std::string_view text, const ValueShape& shape);

}  // namespace js_value
