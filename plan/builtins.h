#pragma once
// The built-in functions that plan code calls by number (the operand of the
// `Call` instruction): each id's name and how many values a call takes from
// the value stack. What each one computes belongs to the runtime's built-in
// library.

#include <cstdint>
#include <string_view>

#include "plan/opcodes.h"

namespace plan {

inline constexpr std::uint32_t kBuiltinCount = kStdlibSize;

// Ids 0 to 70 only; a larger id stops the program (the code check refuses
// such instructions before anything runs them).
std::string_view builtin_name(std::uint8_t id);
std::uint8_t builtin_operand_count(std::uint8_t id);

}  // namespace plan
