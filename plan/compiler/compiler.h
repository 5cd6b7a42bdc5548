#pragma once
// Compiles the application's declarative plan source into a plan.
//
// The source is line-based; indentation (spaces) opens blocks and "#" starts a
// comment. Top-level declarations:
//
//   app "orvanel"                   the app identity (also: surface, lang)
//   schema 0x1234                   the kernel schema word
//   type Meeting                    a record type, one "name: type" a line
//     id: text
//   slot count: number = 0          a slot with its initial value; after it
//                                   "late", or "persist 1" / "persist 2"
//   derive twice: number = count * 2   ("unsettled", "cached" after it)
//   fn label(n: number): text = toString(n) ++ " min"
//                                   a function; calls pass its parameters as
//                                   locals, and it may call earlier functions
//   action bump(by: number)         an action; each line "slot = expr",
//     count = count + by            "send act target(args)" or "refresh m"
//   source load(number): Meeting    a source, its parameter and answer types
//   resource m: Meeting from load(1) context 1 placeholder default = Meeting("a")
//   mutation act: text on reply refreshes m   a mutation writing option slot "reply"
//   timer tick every 1000 -> bump(1)
//   route home "/"                  ("parent r", "tab", "notfound" after it)
//   theme accent "#0b4fb3ff"        (a dotted token name is written as a text)
//   keyframes pulse "50%{opacity:0.45;}"
//   icon rec "record.circle" "0 0 24 24" "M0 0h24v24H0z"
//   view View                       the one root node and its tree
//     style padding_top = 8         a style property by its table name
//     prop accessibilityLabel = "x" a node attribute by its table name
//     on press -> bump(1)           a handler
//     hover                         a look (also "focus"): style lines under it
//       style opacity = 0.8
//     media >= 600 < 900            style lines that apply within a width
//       style padding_top = 16
//     surface pill(title = "x", tint = theme "pill.bg")
//                                   the surface the node hosts, its arguments
//                                   all named or all in order
//     Text                          a child node by kind name
//       prop text = "hi"
//     when count > 0                a region with an optional "else" arm
//       Text
//     else
//       Text
//     match chosen as m             the first arm while the option holds a
//       Text                        value, bound to "m"; "else" while empty
//     each items as m               a region over a list; "m" names the item
//       Text
//         prop text = m.title
//
// Types are number, bool, text, unit, "option T", "list T" or a record type
// declared earlier. Expressions: numbers, "texts", true, false, none, [],
// some(e), Record(fields...), built-ins such as toString(e), names (slots,
// derives, resources, action parameters, each items), e.field, unary - and !,
// * / %, + -, ++ (texts), comparisons, && and ||, "if c then a else b",
// calls of plan functions. "default" is the plain value
// of a type (0, false, "", none, [], records of those), for resources only.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "plan/plan.h"

namespace plan::compiler {

struct CompileError {
  std::uint32_t line = 0;    // 1-based
  std::uint32_t column = 0;  // 1-based
  std::string message;
  std::string file;  // the source's name when several were compiled together
  bool operator==(const CompileError&) const = default;
};

// "<file>:<line>:<column>: <message>", with the error's own file name when it
// has one.
std::string format_error(std::string_view file, const CompileError& error);

// The plan the source describes, validated as read_plan validates it.
std::expected<Plan, CompileError> compile_plan(std::string_view source);

// One plan from several sources read one after the other, as if they were
// one (so record types can live in a file of their own); errors name the
// file they are in.
struct SourceFile {
  std::string name;
  std::string_view text;
};
std::expected<Plan, CompileError> compile_plan(std::span<const SourceFile> sources);

// A readable listing of a compiled plan: its header, the rows the compiler
// writes, and every code slice disassembled.
std::string describe_plan(const Plan& plan);

}  // namespace plan::compiler
