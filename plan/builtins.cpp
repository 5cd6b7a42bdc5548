#include "plan/builtins.h"

#include <array>

#include "base/fault.h"

namespace plan {
namespace {

struct Builtin {
  std::string_view name;
  std::uint8_t operands;
};

constexpr std::array<Builtin, kBuiltinCount> kBuiltins = {{
    {"performanceNow", 0},      // 0
    {"formatTime", 4},          // 1
    {"length", 1},              // 2
    {"isEmpty", 1},             // 3
    {"toString", 1},            // 4
    {"floor", 1},               // 5
    {"max", 2},                 // 6
    {"min", 2},                 // 7
    {"open", 2},                // 8
    {"push", 2},                // 9
    {"replace", 2},             // 10
    {"back", 1},                // 11
    {"select", 2},              // 12
    {"go", 2},                  // 13
    {"stack", 1},               // 14
    {"top", 1},                 // 15
    {"depth", 1},               // 16
    {"params", 2},              // 17
    {"searchParam", 2},         // 18
    {"encodeURIComponent", 1},  // 19
    {"encodeRouteSegment", 1},  // 20
    {"includes", 2},            // 21
    {"trim", 1},                // 22
    {"first", 1},               // 23
    {"t", 3},                   // 24
    {"map", 2},                 // 25
    {"filter", 2},              // 26
    {"join", 2},                // 27
    {"formatDate", 4},          // 28
    {"formatNumber", 4},        // 29
    {"frame", 1},               // 30
    {"measure", 1},             // 31
    {"at", 2},                  // 32
    {"startsWith", 2},          // 33
    {"endsWith", 2},            // 34
    {"slice", 3},               // 35
    {"replaceAll", 3},          // 36
    {"toLowerCase", 1},         // 37
    {"concat", 2},              // 38
    {"indexOf", 2},             // 39
    {"split", 2},               // 40
    {"elementFromPoint", 2},    // 41
    {"elementsFromPoint", 2},   // 42
    {"querySelectorAll", 1},    // 43
    {"parseNumber", 1},         // 44
    {"ceil", 1},                // 45
    {"round", 1},               // 46
    {"calendarDiff", 3},        // 47
    {"toFixed", 2},             // 48
    {"formatDecimal", 2},       // 49
    {"formatDay", 5},           // 50
    {"sin", 1},                 // 51
    {"cos", 1},                 // 52
    {"sum", 1},                 // 53
    {"sortBy", 3},              // 54
    {"toUpperCase", 1},         // 55
    {"range", 1},               // 56
    {"flat", 1},                // 57
    {"rangeFrame", 3},          // 58
    {"sharedFiles", 2},         // 59
    {"fragment", 1},            // 60
    {"scrollMetrics", 1},       // 61
    {"formatShortcut", 1},      // 62
    {"shareId", 1},             // 63
    {"escapeHtml", 1},          // 64
    {"cssValue", 1},            // 65
    {"cbrt", 1},                // 66
    {"atan2", 2},               // 67
    {"foldAccents", 1},         // 68
    {"sqrt", 1},                // 69
    {"exp", 1},                 // 70
}};

const Builtin& builtin(std::uint8_t id) {
  base::check(id < kBuiltinCount, "built-in id out of range");
  return kBuiltins[id];
}

}  // namespace

std::string_view builtin_name(std::uint8_t id) {
  return builtin(id).name;
}
std::uint8_t builtin_operand_count(std::uint8_t id) {
  return builtin(id).operands;
}

}  // namespace plan
