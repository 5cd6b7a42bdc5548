#pragma once
// Warning sentences about values that bindings could not use.

#include <cstdint>
#include <string>
#include <string_view>

#include "plan/value.h"

namespace runner {

// At most this many bytes of a value's JSON text go into a warning; a longer
// text is cut (on a character boundary) and ends with "…".
inline constexpr std::size_t kWarningValueBytes = 256;

// "{prefix}view {id}: invalid {name} value {json}; unset", the prefix being
// "runtime-svg-length: " for the SVG length props.
std::string invalid_value_warning(std::uint32_t instance_id, std::string_view prop_name,
                                  const plan::Value& value);

}  // namespace runner
