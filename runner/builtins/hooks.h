#pragma once
// The hooks through which built-ins reach the router, layout geometry, locale
// formatting and accent folding. Each hook object belongs to the runner that
// fills the environment; an absent hook, or one that declines (answers none),
// makes the call fail with TypeMismatch.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "plan/value.h"

namespace runner {

using HookArgs = std::span<const plan::Value>;

class RouterHook {
 public:
  virtual ~RouterHook() = default;
  // The router and sharing built-ins (ids 8 to 18, 59, 60, 63).
  virtual std::optional<plan::Value> call(std::uint8_t id, HookArgs args) = 0;
  // A refusal the router keeps as a warning ("router {kind} refused: {message}").
  virtual void warn(std::string_view kind, std::string_view message) = 0;
};

class GeometryHook {
 public:
  virtual ~GeometryHook() = default;
  // The layout built-ins (ids 30, 31, 41, 42, 43, 58, 61).
  virtual std::optional<plan::Value> call(std::uint8_t id, HookArgs args) = 0;
};

// Locale formatting (ids 1 with a locale, 28, 29, 48, 49, 50, 62).
using FormatHook = std::function<std::optional<plan::Value>(std::uint8_t id, HookArgs args)>;

struct FoldUnchanged {};
struct FoldTooLong {};
using FoldResult = std::variant<FoldUnchanged, FoldTooLong, std::string>;
// Accent folding under a byte limit.
using FoldAccents = std::function<FoldResult(std::string_view text, std::size_t limit)>;

struct BuiltinEnv {
  RouterHook* router = nullptr;
  GeometryHook* geometry = nullptr;
  FormatHook format;
  FoldAccents fold_accents;
  double clock_now = 0;             // what performanceNow answers
  std::uint32_t platform_code = 0;  // handed to formatShortcut
};

}  // namespace runner
