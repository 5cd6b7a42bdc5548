#pragma once
// `NativeProps`: key and value pairs gathered into one JSON object text whose
// members are all strings; structured values are written as JSON text inside
// the string, guided by a shape the compiler stores with the key.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "js/value/json.h"
#include "plan/value.h"
#include "runner/vm/fault.h"

namespace runner {

// `pairs` holds key, value, key, value, ... (the deepest first).
std::expected<plan::Value, VmFault> native_props_text(std::span<const plan::Value> pairs,
                                                      std::uint64_t pc);

// Appends `value` as JSON guided by `shape`; false when the shape cannot
// write it (a unit, a list or record without its shape member).
bool write_shaped_json(const plan::Value& value, const js_value::JsonValue& shape,
                       std::string& out);

}  // namespace runner
