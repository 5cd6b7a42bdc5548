#include "runner/instance/fast_interpreter.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "base/scope.h"
#include "num/js_number.h"
#include "runner/builtins/numbers.h"
#include "runner/vm/limits.h"

namespace runner {

using plan::Opcode;
using plan::Value;

namespace {

constexpr std::uint8_t byte(Opcode op) {
  return static_cast<std::uint8_t>(op);
}
constexpr std::uint8_t kLoadItem = byte(Opcode::LoadItem), kLoadBound = byte(Opcode::LoadBound),
                       kField = byte(Opcode::Field), kReturn = byte(Opcode::Return);

// Out of line, as a call to fmod was: the loop's code stays compact.
[[gnu::noinline]] double fast_remainder(double x, double y) {
  return number_remainder(x, y);
}

enum SlotKind : std::uint8_t { kNum = 0, kBool = 1, kVal = 2, kScratch = 3 };

constexpr std::uint32_t kNoFunction = 0xFFFFFFFF;
constexpr std::uint64_t kTextMax = 67'108'864;

// The per-thread buffer of long number texts, released when it grew large.
thread_local std::string long_number_text;

// The number's text into `buf` when it is short and simple (tenths), else
// into the per-thread buffer; the view is valid until the next call.
std::string_view number_text(double x, std::array<char, 24>& buf) {
  if (std::isfinite(x)) {
    const double r = std::round(x * 10);
    if (r / 10 == x && std::fabs(r) < 1e10) {
      auto tenths = static_cast<std::int64_t>(std::fabs(r));
      char digits[24];
      int n = 0;
      std::int64_t whole = tenths / 10;
      do {
        digits[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
      } while (whole != 0);
      std::size_t len = 0;
      if (r < 0) buf[len++] = '-';
      while (n > 0)
        buf[len++] = digits[--n];
      if (tenths % 10 != 0) {
        buf[len++] = '.';
        buf[len++] = static_cast<char>('0' + tenths % 10);
      }
      return {buf.data(), len};
    }
  }
  long_number_text.clear();
  if (long_number_text.capacity() > 4096) std::string().swap(long_number_text);
  num::push_js_number(long_number_text, x);
  return long_number_text;
}

// One run of the fast loop, over the plan-wide program (function runner) or
// a binding's prepared program.
class Loop {
 public:
  Loop(VmEnv& env, FastState& s) : env_(env), s_(s) {}
  ~Loop() { release(); }

  // Function runner over the plan-wide program.
  std::optional<Value> run_body(const FastPlan& fast, std::uint32_t first, std::uint32_t end,
                                std::uint32_t body_start, std::uint32_t body_end) {
    fast_ = &fast;
    code_ = fast.code->fast.data();
    code_count_ = static_cast<std::uint32_t>(fast.code->fast.size());
    top_ = FastFrame{first, end, body_start, body_end, kNoFunction, 0, 0, 0};
    return loop();
  }

  std::optional<Value> run_program(const plan_index::BindingProgram& p) {
    program_ = &p;
    code_ = p.instructions.data();
    code_count_ = static_cast<std::uint32_t>(p.instructions.size());
    top_ = FastFrame{0, p.main_length, 0, 0, kNoFunction, 0, 0, 0};
    return loop();
  }

 private:
  // ---- the stack ----
  bool room() const { return sp_ < kFastStack; }
  bool has(std::uint32_t n) const { return sp_ - cur().stack_base >= n; }
  void push_num(double d) {
    s_.kinds[sp_] = kNum;
    s_.numbers[sp_++] = d;
  }
  void push_bool(bool b) {
    s_.kinds[sp_] = kBool;
    s_.numbers[sp_++] = b ? 1.0 : 0.0;
  }
  void push_value(const Value& v) {
    if (v.is_number()) return push_num(v.as_number());
    if (v.is_bool()) return push_bool(v.as_bool());
    s_.kinds[sp_] = kVal;
    s_.values[sp_++] = v;
    high_ = std::max(high_, sp_);
  }
  void push_scratch() {
    s_.kinds[sp_++] = kScratch;
    s_.scratch_used = true;
  }
  std::string_view scratch() const { return {s_.scratch.data(), s_.scratch_length}; }
  bool is_text(std::uint32_t i) const {
    return s_.kinds[i] == kScratch || (s_.kinds[i] == kVal && s_.values[i].is_text());
  }
  std::string_view text_at(std::uint32_t i) const {
    return s_.kinds[i] == kScratch ? scratch() : s_.values[i].as_text();
  }
  // Takes the top slot as a value, releasing what it held.
  Value take_top() {
    const std::uint32_t i = --sp_;
    switch (s_.kinds[i]) {
      case kNum:
        return Value::number(s_.numbers[i]);
      case kBool:
        return Value::boolean(s_.numbers[i] != 0);
      case kScratch: {
        Value v = plan::text_value(scratch());
        s_.scratch_used = false;
        return v;
      }
      default: {
        Value v = std::move(s_.values[i]);
        s_.values[i] = Value::absent();
        return v;
      }
    }
  }
  void drop_top() {
    const std::uint32_t i = --sp_;
    if (s_.kinds[i] == kScratch) s_.scratch_used = false;
    if (s_.kinds[i] == kVal) s_.values[i] = Value::absent();
  }
  // Turns the scratch text, if a slot holds it, into a text value.
  void box_scratch() {
    if (!s_.scratch_used) return;
    for (std::uint32_t i = 0; i < sp_; ++i) {
      if (s_.kinds[i] == kScratch) {
        s_.values[i] = plan::text_value(scratch());
        s_.kinds[i] = kVal;
        high_ = std::max(high_, i + 1);
      }
    }
    s_.scratch_used = false;
  }

  // Replaces the top slot (a text or scratch) by `left + right`: in the
  // scratch when allowed and short, else as a text value. False to decline.
  bool put_concat(std::string_view left, std::string_view right, bool left_is_scratch,
                  bool may_start_scratch) {
    const std::size_t total = left.size() + right.size();
    if (total > kTextMax) return false;
    const std::uint32_t i = sp_ - 1;
    if (total <= kFastScratch && (left_is_scratch || (may_start_scratch && !s_.scratch_used))) {
      char buf[kFastScratch];
      std::memcpy(buf, left.data(), left.size());
      std::memcpy(buf + left.size(), right.data(), right.size());
      std::memcpy(s_.scratch.data(), buf, total);
      s_.scratch_length = static_cast<std::uint8_t>(total);
      s_.values[i] = Value::absent();
      s_.kinds[i] = kScratch;
      s_.scratch_used = true;
      return true;
    }
    Value v;
    if (total <= plan::kInlineTextMax) {
      char buf[plan::kInlineTextMax];
      std::memcpy(buf, left.data(), left.size());
      std::memcpy(buf + left.size(), right.data(), right.size());
      v = plan::text_value(std::string_view(buf, total));
    } else {
      std::string joined;
      joined.reserve(total);
      joined.append(left).append(right);
      v = plan::text_value(joined);
    }
    if (left_is_scratch) s_.scratch_used = false;
    s_.values[i] = std::move(v);
    s_.kinds[i] = kVal;
    high_ = std::max(high_, sp_);
    return true;
  }

  // ---- locals ----
  std::uint32_t local_cell(std::uint32_t j) const { return kFastStack + j; }

  // ---- frames ----
  FastFrame& cur() { return depth_ == 0 ? top_ : s_.frames[depth_ - 1]; }
  const FastFrame& cur() const { return depth_ == 0 ? top_ : s_.frames[depth_ - 1]; }

  const Value* string_constant(std::uint32_t id) {
    StringConstantCache* cache = env_.strings;
    if (cache == nullptr || id >= cache->cells.size()) return nullptr;
    Value& cell = cache->cells[id];
    if (cell.is_absent()) {
      auto text = env_.plan->plan_string(id);
      if (!text) return nullptr;
      cell = plan::text_value(*text);
    }
    return &cell;
  }

  void release() {
    for (std::uint32_t i = 0; i < high_; ++i)
      s_.values[i] = Value::absent();
    for (std::uint32_t j = 0; j < local_high_; ++j)
      s_.values[local_cell(j)] = Value::absent();
    s_.scratch_used = false;
    s_.scratch_length = 0;
  }

  bool call(const FastInstr& in) {
    if (depth_ >= kFastFrames) return false;
    box_scratch();
    FastFrame& caller = cur();
    std::uint32_t arity, first, end, body_start = 0, body_end = 0, fn = 0;
    if (program_) {
      if (in.b >= program_->spans.size()) return false;
      const plan_index::InlineSpan& span = program_->spans[in.b];
      arity = span.frame;
      first = span.start;
      end = span.end;
    } else {
      const plan::Plan& plan = *fast_->plan;
      fn = in.b;
      if (fn >= caller.fn || fn >= plan.fns.size()) return false;
      const plan::FnRow& row = plan.fns[fn];
      if (!row.value) return false;
      if (!fast_->code->body_range(row.body.start, row.body.length, first, end)) return false;
      arity = row.arity;
      body_start = row.body.start;
      body_end = row.body.start + row.body.length;
    }
    if (std::uint64_t{caller.locals_base} + in.a + arity != lt_) return false;
    FastFrame callee{first, end, body_start, body_end, fn, caller.locals_base + in.a, sp_, lt_};
    s_.frames[depth_++] = callee;
    return true;
  }

  std::optional<Value> loop();

  VmEnv& env_;
  FastState& s_;
  const FastPlan* fast_ = nullptr;
  const plan_index::BindingProgram* program_ = nullptr;
  const FastInstr* code_ = nullptr;
  std::uint32_t code_count_ = 0;
  FastFrame top_;
  std::uint32_t depth_ = 0;
  std::uint32_t sp_ = 0, lt_ = 0;
  std::uint32_t high_ = 0, local_high_ = 0;
};

std::optional<Value> Loop::loop() {
  std::array<char, 24> numbuf;
  for (;;) {
    FastFrame& f = cur();
    if (f.pc >= f.end || f.pc >= code_count_) return std::nullopt;
    const FastInstr in = code_[f.pc++];
    switch (in.op) {
      case FastOp::Decline:
        return std::nullopt;
      case FastOp::Number:
        if (!room()) return std::nullopt;
        push_num(std::bit_cast<double>(in.c));
        break;
      case FastOp::Bool:
        if (!room()) return std::nullopt;
        push_bool(in.b != 0);
        break;
      case FastOp::Str: {
        if (!room()) return std::nullopt;
        const Value* v = string_constant(in.b);
        if (!v) return std::nullopt;
        push_value(*v);
        break;
      }
      case FastOp::NoneValue:
        if (!room()) return std::nullopt;
        push_value(Value::none());
        break;
      case FastOp::Unit:
        if (!room()) return std::nullopt;
        push_value(Value::unit());
        break;
      case FastOp::LoadSlot: {
        if (!room() || in.b >= env_.slots.size()) return std::nullopt;
        if (in.b >= env_.plan->slots.size() || env_.plan->slots[in.b].owner.owned) {
          return std::nullopt;
        }
        push_value(env_.slots[in.b]);
        break;
      }
      case FastOp::LoadDerive: {
        if (!room() || in.b >= env_.derive_values.size()) return std::nullopt;
        if (in.b < env_.plan->derives.size() && env_.plan->derives[in.b].on_demand) {
          return std::nullopt;
        }
        const Value& v = env_.derive_values[in.b];
        if (v.is_absent()) return std::nullopt;
        push_value(v);
        break;
      }
      case FastOp::LoadItem:
      case FastOp::LoadIndex:
      case FastOp::LoadBound: {
        if (!room() || in.b >= env_.scopes.size()) return std::nullopt;
        const ScopeEntry& e = env_.scopes[env_.scopes.size() - 1 - in.b];
        if (in.op == FastOp::LoadIndex) {
          if (!e.row_index) return std::nullopt;
          push_num(static_cast<double>(*e.row_index));
        } else {
          const std::optional<Value>& v = in.op == FastOp::LoadItem ? e.item : e.bound;
          if (!v) return std::nullopt;
          push_value(*v);
        }
        break;
      }
      case FastOp::LoadLocal: {
        const std::uint64_t j = std::uint64_t{f.locals_base} + in.b;
        if (!room() || j >= lt_) return std::nullopt;
        const auto jj = static_cast<std::uint32_t>(j);
        switch (s_.local_kinds[jj]) {
          case kNum:
            push_num(s_.local_numbers[jj]);
            break;
          case kBool:
            push_bool(s_.local_numbers[jj] != 0);
            break;
          default:
            push_value(s_.values[local_cell(jj)]);
            break;
        }
        break;
      }
      case FastOp::BindLocal: {
        if (!has(1) || lt_ >= kFastLocals) return std::nullopt;
        const std::uint32_t i = sp_ - 1;
        const std::uint32_t j = lt_++;
        local_high_ = std::max(local_high_, lt_);
        s_.local_kinds[j] = s_.kinds[i] == kScratch ? std::uint8_t{kVal} : s_.kinds[i];
        if (s_.kinds[i] == kNum || s_.kinds[i] == kBool) {
          s_.local_numbers[j] = s_.numbers[i];
          --sp_;
        } else {
          s_.values[local_cell(j)] = take_top();
        }
        break;
      }
      case FastOp::DropLocal: {
        const std::uint32_t floor = depth_ == 0 ? 0 : f.locals_top;
        if (lt_ <= floor) return std::nullopt;
        --lt_;
        s_.values[local_cell(lt_)] = Value::absent();
        break;
      }
      case FastOp::Pop:
        if (!has(1)) return std::nullopt;
        drop_top();
        break;
      case FastOp::Add:
      case FastOp::Sub:
      case FastOp::Mul:
      case FastOp::Div:
      case FastOp::Rem:
      case FastOp::Lt:
      case FastOp::Le:
      case FastOp::Gt:
      case FastOp::Ge:
      case FastOp::Max:
      case FastOp::Min: {
        if (!has(2) || s_.kinds[sp_ - 1] != kNum || s_.kinds[sp_ - 2] != kNum) return std::nullopt;
        const double r = s_.numbers[--sp_];
        const double l = s_.numbers[--sp_];
        switch (in.op) {
          case FastOp::Add:
            push_num(l + r);
            break;
          case FastOp::Sub:
            push_num(l - r);
            break;
          case FastOp::Mul:
            push_num(l * r);
            break;
          case FastOp::Div:
            push_num(l / r);
            break;
          case FastOp::Rem:
            push_num(fast_remainder(l, r));
            break;
          case FastOp::Lt:
            push_bool(l < r);
            break;
          case FastOp::Le:
            push_bool(l <= r);
            break;
          case FastOp::Gt:
            push_bool(l > r);
            break;
          case FastOp::Ge:
            push_bool(l >= r);
            break;
          case FastOp::Max:
            push_num(js_max(l, r));
            break;
          default:
            push_num(js_min(l, r));
            break;
        }
        break;
      }
      case FastOp::Neg:
      case FastOp::Floor:
      case FastOp::Ceil:
      case FastOp::Round: {
        if (!has(1) || s_.kinds[sp_ - 1] != kNum) return std::nullopt;
        double& x = s_.numbers[sp_ - 1];
        x = in.op == FastOp::Neg     ? -x
            : in.op == FastOp::Floor ? std::floor(x)
            : in.op == FastOp::Ceil  ? std::ceil(x)
                                     : js_round(x);
        break;
      }
      case FastOp::Eq:
      case FastOp::Ne: {
        if (!has(2)) return std::nullopt;
        const std::uint32_t r = sp_ - 1, l = sp_ - 2;
        const std::uint8_t k = s_.kinds[l];
        if (k != s_.kinds[r] || k == kScratch) return std::nullopt;
        bool same;
        if (k == kVal) {
          if (!s_.values[l].is_text() || !s_.values[r].is_text()) return std::nullopt;
          same = plan::values_equal(s_.values[l], s_.values[r]);
        } else {
          same = s_.numbers[l] == s_.numbers[r];
        }
        drop_top();
        drop_top();
        push_bool(in.op == FastOp::Eq ? same : !same);
        break;
      }
      case FastOp::Not:
        if (!has(1) || s_.kinds[sp_ - 1] != kBool) return std::nullopt;
        s_.numbers[sp_ - 1] = s_.numbers[sp_ - 1] != 0 ? 0.0 : 1.0;
        break;
      case FastOp::Concat: {
        if (!has(2) || !is_text(sp_ - 1) || !is_text(sp_ - 2)) return std::nullopt;
        // The right operand is never the scratch when the left one is.
        Value right = take_top();
        const std::uint32_t l = sp_ - 1;
        const bool left_scratch = s_.kinds[l] == kScratch;
        if (left_scratch) {
          if (!put_concat(scratch(), right.as_text(), true, false)) return std::nullopt;
        } else {
          Value left = s_.values[l];
          if (!put_concat(left.as_text(), right.as_text(), false, false)) return std::nullopt;
        }
        break;
      }
      case FastOp::ConcatStr: {
        if (!has(1) || !is_text(sp_ - 1)) return std::nullopt;
        const Value* s = string_constant(in.b);
        if (!s) return std::nullopt;
        const std::uint32_t l = sp_ - 1;
        if (s_.kinds[l] == kScratch) {
          if (!put_concat(scratch(), s->as_text(), true, false)) return std::nullopt;
        } else {
          Value left = s_.values[l];
          if (!put_concat(left.as_text(), s->as_text(), false, true)) return std::nullopt;
        }
        break;
      }
      case FastOp::ToTextConcat: {
        if (!has(2) || s_.kinds[sp_ - 1] != kNum || !is_text(sp_ - 2)) return std::nullopt;
        const double x = s_.numbers[--sp_];
        const std::uint32_t l = sp_ - 1;
        const std::string_view t = number_text(x, numbuf);
        if (s_.kinds[l] == kScratch) {
          if (!put_concat(scratch(), t, true, false)) return std::nullopt;
        } else {
          Value left = s_.values[l];
          if (!put_concat(left.as_text(), t, false, true)) return std::nullopt;
        }
        break;
      }
      case FastOp::ToText: {
        if (!has(1)) return std::nullopt;
        const std::uint32_t i = sp_ - 1;
        if (is_text(i)) break;
        if (s_.kinds[i] == kBool) {
          const bool b = s_.numbers[i] != 0;
          --sp_;
          push_value(plan::text_value(b ? "true" : "false"));
          break;
        }
        if (s_.kinds[i] != kNum) return std::nullopt;
        const std::string_view t = number_text(s_.numbers[i], numbuf);
        if (t.size() <= kFastScratch && !s_.scratch_used) {
          std::memcpy(s_.scratch.data(), t.data(), t.size());
          s_.scratch_length = static_cast<std::uint8_t>(t.size());
          s_.kinds[i] = kScratch;
          s_.scratch_used = true;
        } else {
          if (t.size() > kTextMax) return std::nullopt;
          --sp_;
          push_value(plan::text_value(t));
        }
        break;
      }
      case FastOp::AddImm:
      case FastOp::SubImm:
      case FastOp::MulImm:
      case FastOp::DivImm:
      case FastOp::RemImm:
      case FastOp::LeImm:
      case FastOp::LtImm:
      case FastOp::GeImm:
      case FastOp::GtImm: {
        if (!has(1) || s_.kinds[sp_ - 1] != kNum) return std::nullopt;
        const double k = std::bit_cast<double>(in.c);
        double& x = s_.numbers[sp_ - 1];
        switch (in.op) {
          case FastOp::AddImm:
            x = x + k;
            break;
          case FastOp::SubImm:
            x = x - k;
            break;
          case FastOp::MulImm:
            x = x * k;
            break;
          case FastOp::DivImm:
            x = x / k;
            break;
          case FastOp::RemImm:
            x = fast_remainder(x, k);
            break;
          default: {
            const bool b = in.op == FastOp::LeImm   ? x <= k
                           : in.op == FastOp::LtImm ? x < k
                           : in.op == FastOp::GeImm ? x >= k
                                                    : x > k;
            s_.kinds[sp_ - 1] = kBool;
            x = b ? 1.0 : 0.0;
            break;
          }
        }
        break;
      }
      case FastOp::AddLocal:
      case FastOp::SubLocal:
      case FastOp::MulLocal:
      case FastOp::DivLocal:
      case FastOp::RemLocal: {
        const std::uint64_t j = std::uint64_t{f.locals_base} + in.b;
        if (!has(1) || s_.kinds[sp_ - 1] != kNum || j >= lt_ || s_.local_kinds[j] != kNum) {
          return std::nullopt;
        }
        const double y = s_.local_numbers[j];
        double& x = s_.numbers[sp_ - 1];
        switch (in.op) {
          case FastOp::AddLocal:
            x = x + y;
            break;
          case FastOp::SubLocal:
            x = x - y;
            break;
          case FastOp::MulLocal:
            x = x * y;
            break;
          case FastOp::DivLocal:
            x = x / y;
            break;
          default:
            x = fast_remainder(x, y);
            break;
        }
        break;
      }
      case FastOp::Jump:
      case FastOp::JumpIfFalse: {
        if (in.op == FastOp::JumpIfFalse) {
          if (!has(1) || s_.kinds[sp_ - 1] != kBool) return std::nullopt;
          const bool b = s_.numbers[--sp_] != 0;
          if (b) break;
        }
        if (program_) {
          if (in.b > f.end) return std::nullopt;
          f.pc = in.b;
        } else {
          const std::uint64_t target = std::uint64_t{f.body_start} + in.b;
          const auto& index = fast_->code->offset_index;
          if (target > f.body_end || target >= index.size() || index[target] == 0) {
            return std::nullopt;
          }
          f.pc = index[target] - 1u;
        }
        break;
      }
      case FastOp::CallFn:
        if (!call(in)) return std::nullopt;
        continue;  // the callee's first instruction
      case FastOp::Return: {
        if (depth_ == 0) {
          if (sp_ == 0) return Value::unit();
          return take_top();
        }
        if (lt_ != f.locals_top) return std::nullopt;
        const std::uint32_t held = sp_ - f.stack_base;
        if (held > 1) return std::nullopt;
        --depth_;
        if (held == 0) {
          if (!room()) return std::nullopt;
          push_value(Value::unit());
        }
        continue;  // the caller goes on after its call
      }
      default:
        return std::nullopt;
    }
    // A body must end by Return.
    if (cur().pc >= cur().end) return std::nullopt;
  }
}

}  // namespace

Value number_text_value(double x) {
  std::array<char, 24> buf;
  return plan::text_value(number_text(x, buf));
}

std::optional<FastResult> run_field_prefix(CodeSpan body, VmEnv& env) {
  if (body.length <= 5) return std::nullopt;
  // A body outside the code region is the general interpreter's to refuse.
  if (std::uint64_t{body.start} + body.length > env.plan->code.size()) return std::nullopt;
  const std::uint8_t* c = env.plan->code.data() + body.start;
  const std::uint8_t op = c[0];
  if ((op != kLoadItem && op != kLoadBound) || c[3] != kField) return std::nullopt;
  std::uint16_t depth, field;
  std::memcpy(&depth, c + 1, 2);
  std::memcpy(&field, c + 4, 2);
  auto fault = [](VmFaultKind k, std::uint64_t pc, std::uint64_t d) -> std::optional<FastResult> {
    return FastResult(std::unexpected(VmFault::at(k, pc, d)));
  };
  if (depth >= env.scopes.size()) return fault(VmFaultKind::BadScope, 0, depth);
  const ScopeEntry& e = env.scopes[env.scopes.size() - 1 - depth];
  const std::optional<Value>& v = op == kLoadItem ? e.item : e.bound;
  if (!v) return fault(VmFaultKind::BadScope, 0, depth);
  if (!v->is_record()) return fault(VmFaultKind::TypeMismatch, 3, kField);
  if (field >= v->elements().size()) return fault(VmFaultKind::BadField, 3, field);
  const Value& value = v->elements()[field];
  if (body.length == 7 && c[6] == kReturn) return FastResult(value);
  if (body.length == 36 && value.is_text()) {
    // BindLocal; LoadLocal 0; Str e; Eq; JumpIfFalse 31; Str f; Jump 34;
    // LoadLocal 0; DropLocal; Return.
    // clang-format off
    static constexpr std::uint8_t kTail[] = {
        byte(Opcode::BindLocal), byte(Opcode::LoadLocal), 0, 0, byte(Opcode::Str), 0, 0, 0, 0,
        byte(Opcode::Eq), byte(Opcode::JumpIfFalse), 31, 0, 0, 0, byte(Opcode::Str), 0, 0, 0, 0,
        byte(Opcode::Jump), 34, 0, 0, 0, byte(Opcode::LoadLocal), 0, 0, byte(Opcode::DropLocal),
        kReturn};
    // clang-format on
    // Compares the fixed bytes, skipping the two string ids.
    bool match = true;
    for (std::size_t i = 0; i < sizeof kTail; ++i) {
      const std::size_t at = 6 + i;
      const bool id_byte = (at >= 11 && at <= 14) || (at >= 22 && at <= 25);
      if (!id_byte && c[at] != kTail[i]) match = false;
    }
    if (match) {
      std::uint32_t e_id, f_id;
      std::memcpy(&e_id, c + 11, 4);
      std::memcpy(&f_id, c + 22, 4);
      StringConstantCache* cache = env.strings;
      if (cache != nullptr && e_id < cache->cells.size() && f_id < cache->cells.size()) {
        auto e_text = env.plan->plan_string(e_id);
        auto f_text = env.plan->plan_string(f_id);
        if (e_text && f_text) {
          if (value.as_text() == *e_text) {
            Value& cell = cache->cells[f_id];
            if (cell.is_absent()) cell = plan::text_value(*f_text);
            return FastResult(cell);
          }
          return FastResult(value);
        }
      }
    }
  }
  return std::nullopt;
}

std::optional<Value> run_fast_loop(CodeSpan body, VmEnv& env, const FastPlan& fast,
                                   FastState& state) {
  if (fast.code == nullptr || fast.code->empty() || body.length == 0) return std::nullopt;
  if (std::uint64_t{body.start} + body.length > env.plan->code.size()) return std::nullopt;
  std::uint32_t first, end;
  if (!fast.code->body_range(body.start, body.length, first, end)) return std::nullopt;
  if (end > fast.code->fast.size()) return std::nullopt;
  Loop loop(env, state);
  return loop.run_body(fast, first, end, body.start, body.start + body.length);
}

std::optional<Value> run_prepared(const plan_index::BindingProgram& program, VmEnv& env,
                                  FastState& state) {
  if (program.main_length == 0) return std::nullopt;
  Loop loop(env, state);
  return loop.run_program(program);
}

FastResult run_general(CodeSpan body, VmEnv& env) {
  EvalShared shared;
  return evaluate_span(env, body, shared);
}

FastResult run_fast(CodeSpan body, VmEnv& env, const FastPlan& fast, FastState& state,
                    FastCounters* counters) {
  if (auto r = run_field_prefix(body, env)) {
    if (counters) ++counters->field_prefix;
    return std::move(*r);
  }
  if (auto v = run_fast_loop(body, env, fast, state)) {
    if (counters) ++counters->fast;
    return std::move(*v);
  }
  if (counters) {
    ++counters->declined;
    ++counters->general;
  }
  return run_general(body, env);
}

}  // namespace runner
