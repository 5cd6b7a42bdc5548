#pragma once
// Ready-made plans for tests, fixtures and benchmarks.

#include "plan/opcodes.h"
#include "plan/testing/builder.h"

namespace plan::testing {

// Small bodies that pass the code checks, written with the assembler.
namespace ops {
inline constexpr auto kReturn = static_cast<std::uint8_t>(Opcode::Return);
// A body of one instruction without operands (`None` unless told), then
// `Return`.
std::vector<std::uint8_t> plain_body(std::uint8_t opcode = static_cast<std::uint8_t>(Opcode::None));
// A body that calls plan function `fn` with local base 0 and returns.
std::vector<std::uint8_t> call_body(std::uint32_t fn);
// A body that pushes string `s` and returns.
std::vector<std::uint8_t> text_body(StrId s);
// A body that pushes the number `v` and returns.
std::vector<std::uint8_t> number_body(double v);
}  // namespace ops

// A small plan that touches most tables: types with a record, slots, derives,
// functions called from a derive, an action with a handler, a node tree with a
// region and its arms, a route, a resource with its source, a timer, theme
// tokens, keyframes and pooled member names. It reads and validates cleanly.
PlanBuilder sample_plan(std::string app_id = "sample");

// A plan of the shipped application's size: about 1,300 nodes, 8,800
// bindings, 2,700 strings and 41 KB of code.
PlanBuilder shipped_size_plan();

}  // namespace plan::testing
