#pragma once
// The error of building and refreshing instances: its kind, its text, and
// where it can carry one, the place (view id, site) it arose at. The runtime's
// own error wraps it as its `Instance` variant.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "runner/vm/fault.h"

namespace runner {

struct InstanceError {
  enum class Kind : std::uint8_t {
    ViewIdsExhausted,
    UnknownNodeType,
    Trap,    // a fault without text: a value not computable yet
    TrapAt,  // a fault while evaluating something named, at a place
    SubjectKind,
    KeyKind,
    Collection,
    InvalidCollectionFeedback,
    List,
    Bridge,
    NonFiniteValue,
    SlotType,
    Style,  // a style value the style side could not take (an unknown property, a family)
  };
  using Place = std::pair<std::uint32_t, std::uint32_t>;

  InstanceError() = default;
  InstanceError(Kind k, std::string t, std::optional<Place> place = std::nullopt)
      : kind(k), text(std::move(t)), location(place) {}
  // TrapAt: `what` is the evaluated thing with its path detail.
  static InstanceError trap_at(const VmFault& f, std::string what, std::string t) {
    InstanceError e(Kind::TrapAt, std::move(t));
    e.fault = f;
    e.what = std::move(what);
    return e;
  }

  Kind kind = Kind::Trap;
  // Collection: the reason; TrapAt: what was evaluated, the path detail and
  // the fault; ViewIdsExhausted: its sentence; every other kind: its debug
  // form.
  std::string text;
  std::optional<Place> location;
  // TrapAt: the fault and what was evaluated (with its path detail), apart.
  std::optional<VmFault> fault;
  std::string what;
};

}  // namespace runner
