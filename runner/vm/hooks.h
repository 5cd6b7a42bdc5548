#pragma once
// The hooks of the environment: the built-in library itself, and those
// through which built-ins reach the router, layout geometry, locale
// formatting and accent folding. Each hook object belongs to the runner that
// fills the environment; an absent hook, or one that declines (answers none),
// makes the call fail with TypeMismatch.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "plan/value.h"
#include "runner/vm/fault.h"

namespace runner {

struct VmContext;

// The built-in library as the interpreter reaches it. The library is built on
// the machine (its values, limits and lists), so it sits above it and is
// installed into the environment by the runner.
class BuiltinLibrary {
 public:
  virtual ~BuiltinLibrary() = default;
  // Runs built-in `id` on the stack values from `start` to the top. The
  // caller drops the arguments after success.
  virtual std::expected<plan::Value, VmFault> call(VmContext& ctx, std::uint8_t id,
                                                   std::span<const plan::Value> stack,
                                                   std::size_t start, std::uint64_t pc) const = 0;
  // Built-ins that read the clock, the router, layout, sharing or the locale:
  // restricted runs refuse them.
  virtual bool reads_outside(std::uint8_t id) const = 0;
  // The text of `NativeProps`: `pairs` holds key, value, key, value, ...
  virtual std::expected<plan::Value, VmFault> native_props(std::span<const plan::Value> pairs,
                                                           std::uint64_t pc) const = 0;
};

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
  // None: every built-in call fails with TypeMismatch.
  const BuiltinLibrary* library = nullptr;
  RouterHook* router = nullptr;
  GeometryHook* geometry = nullptr;
  FormatHook format;
  FoldAccents fold_accents;
  double clock_now = 0;             // what performanceNow answers
  std::uint32_t platform_code = 0;  // handed to formatShortcut
};

// No library and no hooks: what an environment points at until its runner
// installs its own.
inline const BuiltinEnv kNoBuiltinHooks{};

}  // namespace runner
