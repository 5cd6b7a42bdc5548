#pragma once
// Whether a value taken from outside has its declared plan type.

#include <cstdint>

#include "plan/value.h"

namespace plan {
struct Plan;
}

namespace js_value {

// Numbers must be finite when `finite_only` is set. A text type with a
// literal set admits only those texts (byte for byte); an option admits none
// and, when it has an element type, a held value of it; lists and records
// are not interchangeable, and a record must have exactly the type's fields.
// The plan must have passed validation: a broken reference stops the program.
bool value_conforms(const plan::Value& value, const plan::Plan& plan, std::uint32_t type,
                    bool finite_only);

}  // namespace js_value
