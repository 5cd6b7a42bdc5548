#pragma once
// Values as compact JSON text: string literals, numbers and any value. Output
// is appended to a UTF-8 text and never has spaces or line breaks.

#include <string>
#include <string_view>

#include "plan/value.h"

namespace runner {

// Appends `text` as a JSON string literal. Only the quote, the backslash and
// the bytes below 0x20 are escaped; everything else is copied as it is.
void push_json_string(std::string_view text, std::string& out);

// How numbers are written inside write_value_json.
using JsonNumberWriter = void (*)(std::string& out, double value);

// The display text of a number in JSON: "null" for NaN and the infinities,
// integers below 1e15 in decimal, anything else in positional notation with
// the shortest round-trip digits and never an exponent.
std::string json_number_text(double value);
void push_json_number(std::string& out, double value);
// As push_json_number, but negative zero is written "-0".
void push_json_number_keep_sign(std::string& out, double value);

// Appends the JSON form of `value`: options are looked through, none and unit
// are null, lists and records are arrays (records without field names).
void write_value_json(const plan::Value& value, std::string& out,
                      JsonNumberWriter number_writer = &push_json_number);

// As write_value_json, but stops once more than `max_bytes` were appended
// (so a huge value is never written in full); false when it stopped early.
// The appended text then ends anywhere, possibly inside a character.
bool write_value_json_bounded(const plan::Value& value, std::string& out,
                              JsonNumberWriter number_writer, std::size_t max_bytes);

}  // namespace runner
