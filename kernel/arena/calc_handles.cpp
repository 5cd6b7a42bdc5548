#include "kernel/arena/calc_handles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/fault.h"

namespace kernel::arena {

namespace {

constexpr std::uint64_t kFx = 0x517cc1b727220a95ULL;
constexpr std::uint64_t kLastId = (std::uint64_t{1} << 61) - 1;
constexpr double kPixelLimit = 33554432.0;  // 2^25

struct KeyEntry {
  std::weak_ptr<const CalcRegistration> registration;
  std::uint64_t id = 0;
};
struct IdEntry {
  std::weak_ptr<const CalcRegistration> registration;
  CalcKey key;
};

struct Space {
  std::mutex mutex;
  std::unordered_map<CalcKey, KeyEntry, CalcKeyHash> by_key;
  std::unordered_map<std::uint64_t, IdEntry> by_id;
  std::uint64_t counter = 0;
};

Space& space() {
  // Never destroyed: registrations may be released at any thread's exit.
  static Space* s = new Space;
  return *s;
}

// A per-thread cell used one borrow at a time; a second borrow while one is
// held is a broken invariant, not a silent overlap.
class BorrowFlag {
 public:
  class Borrow {
   public:
    Borrow(BorrowFlag& f, std::string_view what) : f_(f) {
      base::check(!f_.held_, what);
      f_.held_ = true;
    }
    ~Borrow() { f_.held_ = false; }
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;

   private:
    BorrowFlag& f_;
  };

 private:
  bool held_ = false;
};

struct ScopeState {
  BorrowFlag flag;
  std::size_t depth = 0;
  std::vector<CalcPin> pending;
};
thread_local ScopeState t_scope;

struct ContextCell {
  BorrowFlag flag;
  LengthContext context;
};
thread_local ContextCell t_context;

double finish(double base, const CalcKey& key) {
  if (std::isnan(base)) base = 0;
  if (key.clamp_base) base = std::max(base, 0.0);
  double v = base + key.offset;
  if (key.clamp_result) v = std::max(v, 0.0);
  if (std::isnan(v)) v = 0;
  return v;
}

float to_pixels(double v) {
  v = std::clamp(v, -kPixelLimit, kPixelLimit);
  return static_cast<float>(v) + 0.0f;
}

double linear_base(const CalcKey& key, float basis) {
  return static_cast<double>(basis) * key.percentage / 100.0 + key.length;
}

// The expression's value for the basis, against the thread's current context.
std::optional<double> evaluate_expression(const style::CalcHandle& expr, float basis) {
  if (!expr) return std::nullopt;
  BorrowFlag::Borrow borrow(t_context.flag, "current length context borrowed twice");
  const style::ResolveEnv& env = t_context.context.env;
  if (const auto* node = std::get_if<style::CalcNode>(&expr->value)) {
    if (auto v = style::eval_calc_px(*node, env, basis)) return v;
    if (auto substituted = style::substitute_calc_refs(*node, env))
      return style::eval_calc_px(*substituted, env, basis);
    return std::nullopt;
  }
  auto length = style::substitute_style_vars(expr, env);
  if (!length) return std::nullopt;
  return style::resolve_length_with_base(*length, env, basis);
}

std::uint64_t checked_handle(std::uint64_t handle) {
  base::check(handle != 0 && (handle & 7) == 0, "calculation handle form");
  return handle;
}

CompactLength linear(float percentage, float length, float offset, bool clamp_base) {
  CalcKey key;
  key.form = CalcKey::Linear;
  key.clamp_base = clamp_base ? 1 : 0;
  key.percentage = percentage;
  key.length = length;
  key.offset = offset;
  return CompactLength::calc(checked_handle(register_calc_handle(key, nullptr)));
}

CompactLength expression(const style::CalcHandle& e, float offset, bool clamp_base) {
  CalcKey key;
  key.form = CalcKey::Expression;
  key.clamp_base = clamp_base ? 1 : 0;
  key.offset = offset;
  key.expression_id = e->number;
  return CompactLength::calc(checked_handle(register_calc_handle(key, e)));
}

enum class Mode { Plain, NonNegative, Padding };

CompactLength convert(const style::StyleLength& value, const LengthContext& context, Mode mode,
                      float d) {
  using style::LengthTag;
  style::StyleLength r = style::resolve_length_px(value, context.env);
  switch (r.tag) {
    case LengthTag::Auto:
      return mode == Mode::Padding ? CompactLength::length(d) : CompactLength::automatic();
    case LengthTag::Px:
      if (mode == Mode::Plain) return CompactLength::length(r.value);
      if (mode == Mode::NonNegative) return CompactLength::length(std::max(r.value, 0.0f));
      return CompactLength::length(d + std::max(r.value, 0.0f));
    case LengthTag::Percent:
      if (mode == Mode::Plain) return CompactLength::percent(r.value / 100);
      if (mode == Mode::NonNegative || d == 0)
        return CompactLength::percent(std::max(r.value, 0.0f) / 100);
      return linear(std::max(r.value, 0.0f), 0, d, false);
    case LengthTag::PercentPx:
      if (mode == Mode::Plain) return linear(r.value, r.value2, 0, false);
      return linear(r.value, r.value2, mode == Mode::Padding ? d : 0, true);
    case LengthTag::Calc:
      if (!r.calc) break;
      if (mode == Mode::Plain) return expression(r.calc, 0, false);
      return expression(r.calc, mode == Mode::Padding ? d : 0, true);
    case LengthTag::Sizing:
      base::check(mode != Mode::Plain, "resolved above");
      return mode == Mode::Padding ? CompactLength::length(d) : CompactLength::automatic();
    default:
      break;
  }
  // What the context cannot resolve reads as the neutral value of its use.
  return mode == Mode::Padding ? CompactLength::length(d)
         : mode == Mode::NonNegative ? CompactLength::automatic()
                                     : CompactLength::length(0);
}

}  // namespace

std::size_t CalcKeyHash::operator()(const CalcKey& k) const {
  std::uint64_t h = 0;
  auto add = [&h](std::uint64_t w) { h = (std::rotl(h, 5) ^ w) * kFx; };
  add(k.form);
  add(k.clamp_base);
  add(k.clamp_result);
  add(k.offset == 0 ? 0 : std::bit_cast<std::uint32_t>(k.offset));
  if (k.form == CalcKey::Linear) {
    add(k.percentage == 0 ? 0 : std::bit_cast<std::uint32_t>(k.percentage));
    add(k.length == 0 ? 0 : std::bit_cast<std::uint32_t>(k.length));
  } else {
    add(k.expression_id);
  }
  return static_cast<std::size_t>(h);
}

bool operator==(const CalcKey& a, const CalcKey& b) {
  if (a.form != b.form || a.clamp_base != b.clamp_base || a.clamp_result != b.clamp_result ||
      a.offset != b.offset)
    return false;
  if (a.form == CalcKey::Linear) return a.percentage == b.percentage && a.length == b.length;
  return a.expression_id == b.expression_id;
}

CalcRegistration::~CalcRegistration() {
  Space& s = space();
  std::lock_guard lock(s.mutex);
  auto k = s.by_key.find(key_);
  // A newer registration of the same key may have taken the entry already.
  if (k != s.by_key.end() && k->second.id == id_) s.by_key.erase(k);
  s.by_id.erase(id_);
}

std::uint64_t register_calc_handle(const CalcKey& key, style::CalcHandle expr) {
  Space& s = space();
  CalcPin pin;
  {
    std::lock_guard lock(s.mutex);
    if (auto it = s.by_key.find(key); it != s.by_key.end()) pin = it->second.registration.lock();
    if (!pin) {
      if (s.counter >= kLastId) base::internal_fault("calculation handle space");
      std::uint64_t id = ++s.counter;
      pin = std::make_shared<const CalcRegistration>(key, id, std::move(expr));
      s.by_key[key] = KeyEntry{pin, id};
      s.by_id[id] = IdEntry{pin, key};
    }
  }
  expr.reset();  // an equal live registration keeps its own reference
  BorrowFlag::Borrow borrow(t_scope.flag, "lowering scope borrowed twice");
  if (t_scope.depth == 0) base::internal_fault("calculation lowering scope");
  std::uint64_t handle = pin->id() * 8;
  t_scope.pending.push_back(std::move(pin));
  return handle;
}

LoweringScope::LoweringScope() {
  BorrowFlag::Borrow borrow(t_scope.flag, "lowering scope borrowed twice");
  ++t_scope.depth;
  start_ = t_scope.pending.size();
}

void LoweringScope::close(LayoutStyle& style) {
  base::check(open_, "lowering scope closed twice");
  open_ = false;
  std::vector<CalcPin> taken;
  {
    BorrowFlag::Borrow borrow(t_scope.flag, "lowering scope borrowed twice");
    base::check(t_scope.depth > 0, "lowering scope closed without being opened");
    --t_scope.depth;
    if (t_scope.pending.size() <= start_) return;
    taken.assign(std::make_move_iterator(t_scope.pending.begin() + static_cast<std::ptrdiff_t>(start_)),
                 std::make_move_iterator(t_scope.pending.end()));
    t_scope.pending.resize(start_);
  }
  LayoutExtras& extras = style.extras_make_mut();
  for (CalcPin& p : taken) extras.pinned.push_back(std::move(p));
}

LoweringScope::~LoweringScope() {
  if (!open_) return;
  std::vector<CalcPin> dropped;
  BorrowFlag::Borrow borrow(t_scope.flag, "lowering scope borrowed twice");
  --t_scope.depth;
  if (t_scope.pending.size() > start_) {
    dropped.assign(std::make_move_iterator(t_scope.pending.begin() + static_cast<std::ptrdiff_t>(start_)),
                   std::make_move_iterator(t_scope.pending.end()));
    t_scope.pending.resize(start_);
  }
}

std::size_t lowering_scope_depth() {
  return t_scope.depth;
}
std::size_t lowering_scope_pending() {
  return t_scope.pending.size();
}

CurrentLengthContext::CurrentLengthContext(LengthContext context) {
  BorrowFlag::Borrow borrow(t_context.flag, "current length context borrowed twice");
  previous_ = std::exchange(t_context.context, std::move(context));
}

CurrentLengthContext::~CurrentLengthContext() {
  BorrowFlag::Borrow borrow(t_context.flag, "current length context borrowed twice");
  t_context.context = std::move(previous_);
}

LengthContext current_length_context() {
  BorrowFlag::Borrow borrow(t_context.flag, "current length context borrowed twice");
  return t_context.context;
}

CompactLength compact_length(const style::StyleLength& value, const LengthContext& context) {
  return convert(value, context, Mode::Plain, 0);
}
CompactLength compact_length_non_negative(const style::StyleLength& value,
                                          const LengthContext& context) {
  return convert(value, context, Mode::NonNegative, 0);
}
CompactLength compact_padding_length(const style::StyleLength& value, const LengthContext& context,
                                     float offset) {
  return convert(value, context, Mode::Padding, offset);
}

float resolve_calc_handle(std::uint64_t handle, float basis) {
  Space& s = space();
  std::uint64_t id = handle / 8;
  CalcPin pin;
  {
    std::lock_guard lock(s.mutex);
    auto it = s.by_id.find(id);
    if (it == s.by_id.end()) return 0;
    if (it->second.key.form == CalcKey::Linear) {
      if (it->second.registration.expired()) return 0;
      CalcKey key = it->second.key;
      return to_pixels(finish(linear_base(key, basis), key));
    }
    pin = it->second.registration.lock();
  }
  if (!pin) return 0;
  double base = evaluate_expression(pin->expression(), basis).value_or(0);
  return to_pixels(finish(base, pin->key()));
}

bool calc_handle_uses_percentage(std::uint64_t handle) {
  Space& s = space();
  CalcPin pin;
  {
    std::lock_guard lock(s.mutex);
    auto it = s.by_id.find(handle / 8);
    if (it == s.by_id.end()) return false;
    pin = it->second.registration.lock();
    if (!pin) return false;
    if (it->second.key.form == CalcKey::Linear) return true;
  }
  const style::CalcHandle& e = pin->expression();
  if (!e) return false;
  if (const auto* node = std::get_if<style::CalcNode>(&e->value)) return style::calc_has_percent(*node);
  // A declaration still waiting for its node's values may hold anything.
  return true;
}

std::pair<bool, float> pair_is_basis_free(CompactLength a, CompactLength b) {
  auto one = [](CompactLength w) -> std::pair<bool, float> {
    if (w.is_percent()) return {false, 0};
    if (w.is_length()) return {true, w.value()};
    base::check(w.is_calc(), "basis test of a keyword length");
    return {!calc_handle_uses_percentage(w.handle()), resolve_calc_handle(w.handle(), 0)};
  };
  auto [fa, va] = one(a);
  auto [fb, vb] = one(b);
  return {fa && fb, va + vb};
}

std::array<SideClass, 4> classify_rect_sides(const CompactLength (&sides)[4]) {
  // Engine order left, right, top, bottom; answer top, right, bottom, left.
  constexpr int kFrom[4] = {2, 1, 3, 0};
  std::array<SideClass, 4> out;
  for (int i = 0; i < 4; ++i) {
    CompactLength w = sides[kFrom[i]];
    SideClass& c = out[static_cast<std::size_t>(i)];
    if (w.is_percent()) {
      c.kind = SideClass::NeedsBasis;
    } else if (w.is_auto()) {
      c.kind = SideClass::Auto;
    } else if (w.is_length()) {
      c.kind = SideClass::Definite;
      c.value = w.value();
    } else {
      base::check(w.is_calc(), "side classification of a keyword length");
      c.kind = calc_handle_uses_percentage(w.handle()) ? SideClass::NeedsBasis : SideClass::Definite;
      c.value = resolve_calc_handle(w.handle(), 0);
    }
  }
  return out;
}

CalcPin calc_registration_of(std::uint64_t handle) {
  Space& s = space();
  std::lock_guard lock(s.mutex);
  auto it = s.by_id.find(handle / 8);
  if (it == s.by_id.end()) return nullptr;
  return it->second.registration.lock();
}

std::size_t calc_handle_live_count() {
  Space& s = space();
  std::lock_guard lock(s.mutex);
  return s.by_id.size();
}

}  // namespace kernel::arena
