#pragma once
// What a Control node renders as, and which of the chrome's control text
// records supplies its text defaults.

#include <cstdint>
#include <optional>

#include "kernel/arena/arena.h"

namespace kernel::arena {

enum class ControlKind : std::uint8_t {
  Other = 0,
  Switch = 1,
  Radio = 2,
  File = 3,
  Select = 4,
  Range = 5,
  Date = 6,
  Time = 7,
  DateTime = 8,
  Button = 9,
  Progress = 10,
  ProgressWithValue = 11,
  NotAControl = 255,
};

ControlKind input_control_kind(NodeKind kind, const AttributeList& attributes);
ControlKind node_control_kind_of(const Arena& arena, std::uint32_t slot);

// textarea 3, search 2, password 1, else 0.
std::uint8_t text_input_kind(const AttributeList& attributes);
// A TextInput whose computed appearance is not none.
bool is_native_text_input(const Arena& arena, std::uint32_t slot);
// A Control whose appearance is not none and whose kind is below button.
bool is_native_control(const Arena& arena, std::uint32_t slot);

// The control text record that supplies the node's control defaults, if any.
const style::StyleRecord* node_control_kind(const Arena& arena, std::uint32_t slot);

// The process-wide stand-ins used while the arena has no control records.
enum class FallbackControlRecord : std::uint8_t { Button = 0, TabOrMenuItem = 1, TextInput = 2 };
const style::StyleRecord& fallback_control_record(FallbackControlRecord which);

// A computed keyword of the node's style (the default block's when absent).
std::uint8_t computed_keyword(const style::StyleRecord& record, style::PropertyId property);

}  // namespace kernel::arena
