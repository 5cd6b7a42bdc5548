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
//                                   ("reader", "transient", "keep" before
//                                   "placeholder"; a placeholder may name
//                                   another resource of the type)
//   mutation act: text on reply refreshes m   a mutation writing option slot "reply";
//                                   "mode N" (0 to 2); "then a(args) [reply]"
//                                   runs an action after
//                                   it, the reply as its last argument
//   timer tick every 1000 -> bump(1)   ("once" before "->" fires it one time)
//   timer t frame -> a, timer t after delayExpr key k -> a,
//   timer t change key k -> a        ("while g" gates any of them; a timer
//                                   written in a region's arm runs while the
//                                   arm is shown)
//   family "Inter"                  a font family; its faces under it:
//     face "fonts/Inter.ttf" weight 100 900 [stretch 50 200] [italic]
//   stack "Inter", "sans-serif"     a font stack of families and generic ones
//   route home "/"                  ("parent r", "tab", "notfound", "paint",
//                                   "external", "fallback r", "render N",
//                                   "activate N" after it)
//   theme accent "#0b4fb3ff"        (a dotted token name is written as a text;
//                                   "role \"r\"" and further values after it)
//   keyframes pulse "50%{opacity:0.45;}"
//   icon rec "record.circle" "0 0 24 24" "M0 0h24v24H0z" ["icons/rec.svg"]
//   locale slot lang                the text slot that holds the locale
//   locale format f                 the text slot of the format; every
//                                   locale then names its format
//   stamp 0x1234                    the plan's stamp
//   external "link" [fallback r]    what outside locations may open
//   locale "en" [rtl]               a locale; its texts under it, one a line:
//     "greeting" = "Hello {$name}"
//   profile p "src" "intent"   sound "src" "digest"   axis a "values"
//   hatch "word" 3   control "kind" "url" "effects" "digest"
//   nativeview "tag" "extension" "package" [displayed] ["binds" "agent"]
//   fetch src "GET" "https://h/p" [origin|body|document|pointer "x"]
//         [param "n" "v"]... [header "n" "v"]...   a source served by a fetch
//   module src "extension" "package" "declared" [send] [live]
//         [request|sync|substitute "x"]             a source a module serves
//   moduleevent "extension" "package" "declared" -> action [raised "r"]
//   tool name -> action "description" [consequence "c"] [additive]
//         [idempotent] [closed] [returns|fails|available derive] [face "f"]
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
//     (an arm may hold "slot", "action" and "timer" lines: its own state,
//     kept while it is shown, and actions that write it; their names end
//     with the arm)
//     each items as m               a region over a list; "m" names the item;
//                                   rows are keyed by "key e" written after
//                                   it, else by a record's "id" field, a
//                                   plain item itself, or the row's place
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
