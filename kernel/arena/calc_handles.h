#pragma once
// Calculation handles: lengths that only layout can resolve (a percentage
// plus pixels, a calc() expression, a padding with an offset) go to the
// engine as a handle inside the CompactLength word, and the engine asks for
// their value once it knows the percentage basis.
//
// One process-wide space gives equal keys one handle while a registration
// lives and never reuses a number. Registrations are made inside a per-thread
// lowering scope and pinned into the LayoutStyle the scope builds.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "kernel/arena/layout_style.h"
#include "kernel/arena/length_context.h"
#include "kernel/style/calc.h"
#include "kernel/style/resolve.h"
#include "kernel/style/value.h"

namespace kernel::arena {


class CalcRegistration {
 public:
  CalcRegistration(const CalcKey& key, std::uint64_t id, style::CalcHandle expression)
      : key_(key), id_(id), expression_(std::move(expression)) {}
  ~CalcRegistration();
  CalcRegistration(const CalcRegistration&) = delete;
  CalcRegistration& operator=(const CalcRegistration&) = delete;
  const CalcKey& key() const { return key_; }
  std::uint64_t id() const { return id_; }
  const style::CalcHandle& expression() const { return expression_; }

 private:
  CalcKey key_;
  std::uint64_t id_;
  style::CalcHandle expression_;
};

struct CalcKeyHash {
  std::size_t operator()(const CalcKey& k) const;
};

// Registers `key` (taking the expression reference for the expression form)
// and answers its handle, id x 8. Outside a lowering scope this is an
// internal fault ("calculation lowering scope").
std::uint64_t register_calc_handle(const CalcKey& key, style::CalcHandle expression);

// A lowering scope on this thread; everything registered while it is open is
// pinned into the style given to `close`. Scopes nest.
class LoweringScope {
 public:
  LoweringScope();
  ~LoweringScope();  // closes without pinning when `close` was not called
  LoweringScope(const LoweringScope&) = delete;
  LoweringScope& operator=(const LoweringScope&) = delete;
  void close(LayoutStyle& style);

 private:
  std::size_t start_;
  bool open_ = true;
};
// Open scopes and pending registrations on this thread (for tests).
std::size_t lowering_scope_depth();
std::size_t lowering_scope_pending();

// Installs a length context as this thread's current one for its lifetime.
class CurrentLengthContext {
 public:
  explicit CurrentLengthContext(LengthContext context);
  ~CurrentLengthContext();
  CurrentLengthContext(const CurrentLengthContext&) = delete;
  CurrentLengthContext& operator=(const CurrentLengthContext&) = delete;

 private:
  LengthContext previous_;
};
// A copy of this thread's current context.
LengthContext current_length_context();

// Conversions of a style length, resolved against `context`.
CompactLength compact_length(const style::StyleLength& value, const LengthContext& context);
CompactLength compact_length_non_negative(const style::StyleLength& value,
                                          const LengthContext& context);
CompactLength compact_padding_length(const style::StyleLength& value, const LengthContext& context,
                                     float offset);

// The engine's resolver: the handle's value for a percentage basis; a dead
// or unknown handle gives 0. Results are limited to +-2^25 and -0 is +0.
float resolve_calc_handle(std::uint64_t handle, float basis);
bool calc_handle_uses_percentage(std::uint64_t handle);
// Both words a length, percentage or calculation; (free of the basis, sum).
std::pair<bool, float> pair_is_basis_free(CompactLength a, CompactLength b);

struct SideClass {
  enum Kind : std::uint32_t { Auto = 0, Definite = 1, NeedsBasis = 2 };
  Kind kind = Auto;
  std::optional<float> value;
  friend bool operator==(const SideClass&, const SideClass&) = default;
};
// In: left, right, top, bottom. Out: top, right, bottom, left.
std::array<SideClass, 4> classify_rect_sides(const CompactLength (&sides)[4]);

// The live registration behind a handle, or none.
CalcPin calc_registration_of(std::uint64_t handle);

// Registrations alive in the space (for tests and reports).
std::size_t calc_handle_live_count();

}  // namespace kernel::arena
