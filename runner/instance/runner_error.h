#pragma once
// The error of instance work: a fixed text with, where it can carry one, the
// location it arose at.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace runner {

// An error of runner work, with its fixed text and, where it can carry one,
// the location (instance id, node row) it arose at.
struct RunnerError {
  enum class Kind : std::uint8_t {
    ViewIdsExhausted,
    UnknownNodeType,
    Trap,             // a fault without text: a value not computable yet
    TrapWithContext,  // a fault with the text naming what was evaluated
    SubjectKind,
    KeyKind,
    Collection,
    Bridge,
    NonFiniteValue,
    SlotType,
    Style,  // a style value the style side could not take (an unknown property, a family)
  };
  Kind kind = Kind::Trap;
  std::string text;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> location;
};

}  // namespace runner
