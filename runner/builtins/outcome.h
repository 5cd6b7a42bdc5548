#pragma once
// What a routine of the general built-in library answers: a value, or not
// handled (wrong argument kinds, an absent or declining hook), with a flag for
// a text that would pass the 64 MiB limit.

#include <variant>

#include "plan/value.h"

namespace runner {

struct NotHandled {
  bool too_long = false;
};

using BuiltinOutcome = std::variant<plan::Value, NotHandled>;

inline BuiltinOutcome not_handled() {
  return NotHandled{};
}
inline BuiltinOutcome too_long() {
  return NotHandled{true};
}

}  // namespace runner
