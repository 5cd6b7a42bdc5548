#pragma once
// The byte form of values: one tag byte and its payload, little-endian.
//
//   0 Number  8 bytes, the double's bits      4 Option, none
//   1 Bool    1 byte (any non-zero is true)   5 Option, the held value follows
//   2 Str     u32 length, UTF-8 bytes         6 List    u32 count, the elements
//   3 Unit                                    7 Record  u32 count, the fields
//
// Plan constants, logic messages, held values and resource values all use
// it. The decoder enforces the limits of `value_encodable` and shares equal
// short texts and small lists within one decoded value.

#include <cstdint>
#include <vector>

#include "plan/bytes.h"
#include "plan/value.h"

namespace plan {

// Appends the byte form of `v`. Checks nothing: callers that need the value
// read back test it with `value_encodable` first. A `NoValue` cell is not a
// value and stops the program.
void encode_value(const Value& v, std::vector<std::uint8_t>& out);

// Reads one value at the cursor's position and moves past it. Errors:
// Truncated, BadCount ("value_string", "value_items"), BadUtf8,
// NonFiniteValue, UnknownValueTag, ValueTooDeep. On failure the cursor's
// position is unspecified.
LoadResult<Value> decode_value(ByteCursor& cursor);

}  // namespace plan
