#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "base/fault.h"
#include "runner/plan_index/plan_index.h"

namespace runner::plan_index {

namespace {

using plan::Opcode;

constexpr std::uint8_t byte(Opcode op) {
  return static_cast<std::uint8_t>(op);
}
constexpr std::uint8_t kNumber = byte(Opcode::Number), kStr = byte(Opcode::Str),
                       kLoadItem = byte(Opcode::LoadItem), kLoadBound = byte(Opcode::LoadBound),
                       kField = byte(Opcode::Field), kEq = byte(Opcode::Eq),
                       kJump = byte(Opcode::Jump), kJumpIfFalse = byte(Opcode::JumpIfFalse),
                       kBindLocal = byte(Opcode::BindLocal), kLoadLocal = byte(Opcode::LoadLocal),
                       kDropLocal = byte(Opcode::DropLocal), kReturn = byte(Opcode::Return);

struct ShapeReader {
  plan::Bytes code;
  std::uint8_t at(std::size_t i) const { return code[i]; }
  std::uint32_t u32(std::size_t i) const {
    std::uint32_t v;
    std::memcpy(&v, code.data() + i, 4);
    return v;
  }
  std::uint16_t u16(std::size_t i) const {
    std::uint16_t v;
    std::memcpy(&v, code.data() + i, 2);
    return v;
  }
  // A field read at `i`: LoadItem/LoadBound then Field.
  bool field_read(std::size_t i) const {
    return (at(i) == kLoadItem || at(i) == kLoadBound) && at(i + 3) == kField;
  }
  bool jump(std::size_t i, std::uint8_t op, std::uint32_t target) const {
    return at(i) == op && u32(i + 1) == target;
  }
  bool local(std::size_t i, std::uint16_t n) const {
    return at(i) == kLoadLocal && u16(i + 1) == n;
  }
};

BindingShape shape_of(plan::Bytes code) {
  if (code.size() <= 5) return BindingShape::None;
  ShapeReader r{code};
  switch (code.size()) {
    case 7:
      if (r.field_read(0) && r.at(6) == kReturn) {
        return r.at(0) == kLoadItem ? BindingShape::ItemField : BindingShape::BoundField;
      }
      break;
    case 36:
      if (r.field_read(0) && r.at(6) == kBindLocal && r.local(7, 0) && r.at(10) == kStr &&
          r.at(15) == kEq && r.jump(16, kJumpIfFalse, 31) && r.at(21) == kStr &&
          r.jump(26, kJump, 34) && r.local(31, 0) && r.at(34) == kDropLocal &&
          r.at(35) == kReturn) {
        return r.at(0) == kLoadItem ? BindingShape::ItemTextMap : BindingShape::BoundTextMap;
      }
      break;
    case 35:
      if (r.field_read(0) && r.jump(6, kJumpIfFalse, 25) && r.at(11) == kNumber &&
          r.jump(20, kJump, 34) && r.at(25) == kNumber && r.at(34) == kReturn) {
        return BindingShape::NumberChoice;
      }
      break;
    case 27:
      if (r.field_read(0) && r.jump(6, kJumpIfFalse, 21) && r.at(11) == kStr &&
          r.jump(16, kJump, 26) && r.at(21) == kStr && r.at(26) == kReturn) {
        return BindingShape::TextChoice;
      }
      break;
    case 70:
      if (r.field_read(0) && r.at(6) == kBindLocal && r.field_read(7) && r.at(13) == kBindLocal &&
          r.local(14, 0) && r.jump(17, kJumpIfFalse, 36) && r.at(22) == kNumber &&
          r.jump(31, kJump, 67) && r.local(36, 1) && r.jump(39, kJumpIfFalse, 58) &&
          r.at(44) == kNumber && r.jump(53, kJump, 67) && r.at(58) == kNumber &&
          r.at(67) == kDropLocal && r.at(68) == kDropLocal && r.at(69) == kReturn) {
        return BindingShape::NumberChoice3;
      }
      break;
    case 76:
      if (r.field_read(0) && r.at(6) == kBindLocal && r.field_read(7) && r.at(13) == kBindLocal &&
          r.local(14, 0) && r.jump(17, kJumpIfFalse, 50) && r.local(22, 1) &&
          r.jump(25, kJumpIfFalse, 40) && r.at(30) == kStr && r.jump(35, kJump, 45) &&
          r.at(40) == kStr && r.jump(45, kJump, 73) && r.local(50, 1) &&
          r.jump(53, kJumpIfFalse, 68) && r.at(58) == kStr && r.jump(63, kJump, 73) &&
          r.at(68) == kStr && r.at(73) == kDropLocal && r.at(74) == kDropLocal &&
          r.at(75) == kReturn) {
        return BindingShape::TextChoice4;
      }
      break;
    default:
      break;
  }
  return BindingShape::None;
}

plan::Bytes slice_bytes(const plan::Plan& plan, plan::CodeRange slice) {
  plan::Bytes blob = plan.code.bytes();
  base::check(std::uint64_t{slice.start} + slice.length <= blob.size(),
              "code slice inside the plan's code");
  return blob.subspan(slice.start, slice.length);
}

bool is_jump(FastOp op) {
  return op == FastOp::Jump || op == FastOp::JumpIfFalse;
}

// The fused forms of Add to Rem keep their order: AddImm to RemImm and
// AddLocal to RemLocal.
constexpr int fast_index(FastOp op) {
  return static_cast<int>(op);
}
static_assert(fast_index(FastOp::Rem) - fast_index(FastOp::Add) == 4 &&
              fast_index(FastOp::RemImm) - fast_index(FastOp::AddImm) == 4 &&
              fast_index(FastOp::RemLocal) - fast_index(FastOp::AddLocal) == 4);

// The arithmetic `second` as the fused form that starts at `base`.
std::optional<FastOp> arithmetic_form(FastOp second, FastOp base) {
  const int s = fast_index(second);
  if (s < fast_index(FastOp::Add) || s > fast_index(FastOp::Rem)) return std::nullopt;
  return static_cast<FastOp>(fast_index(base) + s - fast_index(FastOp::Add));
}

std::optional<FastOp> fused(const FastInstr& first, FastOp second) {
  switch (first.op) {
    case FastOp::Number:
      if (auto op = arithmetic_form(second, FastOp::AddImm)) return op;
      if (second == FastOp::Lt) return FastOp::LtImm;
      if (second == FastOp::Le) return FastOp::LeImm;
      if (second == FastOp::Gt) return FastOp::GtImm;
      if (second == FastOp::Ge) return FastOp::GeImm;
      return std::nullopt;
    case FastOp::LoadLocal:
      return arithmetic_form(second, FastOp::AddLocal);
    case FastOp::ToText:
      if (second == FastOp::Concat) return FastOp::ToTextConcat;
      return std::nullopt;
    case FastOp::Str:
      if (second == FastOp::Concat) return FastOp::ConcatStr;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

BindingShape binding_shape(const plan::Plan& plan, std::uint32_t binding) {
  base::check(binding < plan.bindings.size(), "validated row id");
  return shape_of(slice_bytes(plan, plan.bindings[binding].expr));
}

std::optional<std::vector<FastInstr>> fast_compile(const plan::Plan& plan, plan::CodeRange slice,
                                                   std::uint32_t budget) {
  if (slice.length == 0) return std::nullopt;
  plan::Bytes code = slice_bytes(plan, slice);

  // 1. Decode and convert.
  std::vector<FastInstr> ins;
  std::vector<std::uint32_t> offsets;
  CodeCursor cursor{code, 0};
  while (cursor.pos < code.size()) {
    if (ins.size() >= budget) return std::nullopt;
    auto decoded = decode_instruction(cursor);
    if (!decoded) return std::nullopt;
    FastInstr f = fast_instr_of(plan, *decoded);
    if (f.op == FastOp::Decline) return std::nullopt;
    offsets.push_back(static_cast<std::uint32_t>(decoded->pc));
    ins.push_back(f);
  }

  // 2. Jump targets become instruction indices.
  const std::uint32_t count = static_cast<std::uint32_t>(ins.size());
  std::vector<std::uint8_t> target(count + 1, 0);
  for (FastInstr& f : ins) {
    if (!is_jump(f.op)) continue;
    if (f.b == code.size()) {
      f.b = count;
    } else {
      auto it = std::lower_bound(offsets.begin(), offsets.end(), f.b);
      if (it == offsets.end() || *it != f.b) return std::nullopt;
      f.b = static_cast<std::uint32_t>(it - offsets.begin());
    }
    target[f.b] = 1;
  }

  // 3. Fuse adjacent pairs whose second is no jump target.
  std::vector<FastInstr> out;
  std::vector<std::uint32_t> moved(count + 1, 0);
  out.reserve(count);
  for (std::uint32_t i = 0; i < count;) {
    moved[i] = static_cast<std::uint32_t>(out.size());
    if (i + 1 < count && !target[i + 1]) {
      if (auto op = fused(ins[i], ins[i + 1].op)) {
        FastInstr f;
        f.op = *op;
        switch (*op) {
          case FastOp::AddImm:
          case FastOp::SubImm:
          case FastOp::MulImm:
          case FastOp::DivImm:
          case FastOp::RemImm:
          case FastOp::LtImm:
          case FastOp::LeImm:
          case FastOp::GtImm:
          case FastOp::GeImm:
            f.c = ins[i].c;
            break;
          case FastOp::ToTextConcat:
            break;
          default:  // AddLocal.., ConcatStr: the first's operand
            f.b = ins[i].b;
            break;
        }
        out.push_back(f);
        moved[i + 1] = moved[i];
        i += 2;
        continue;
      }
    }
    out.push_back(ins[i]);
    ++i;
  }
  moved[count] = static_cast<std::uint32_t>(out.size());

  // 4. Re-aim the jumps.
  for (FastInstr& f : out) {
    if (is_jump(f.op)) f.b = moved[f.b];
  }
  return out;
}

void compile_binding_programs(const plan::Plan& plan, PlanIndex& index) {
  const std::size_t count = plan.bindings.size();
  index.binding_shapes.assign(count, BindingShape::None);
  index.binding_program_of.assign(count, -1);
  index.binding_programs.clear();
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::int32_t> by_slice;
  std::uint64_t total = 0;

  for (std::uint32_t b = 0; b < count; ++b) {
    plan::BindingRow row = plan.bindings[b];
    index.binding_shapes[b] = shape_of(slice_bytes(plan, row.expr));
    if (index.binding_shapes[b] != BindingShape::None) continue;
    auto key = std::make_pair(row.expr.start, row.expr.length);
    if (auto it = by_slice.find(key); it != by_slice.end()) {
      index.binding_program_of[b] = it->second;
      continue;
    }
    const std::uint32_t budget = static_cast<std::uint32_t>(kProgramBudget - total);
    auto compiled = fast_compile(plan, row.expr, budget);
    std::int32_t result = -1;
    if (compiled) {
      BindingProgram program;
      program.instructions = std::move(*compiled);
      program.main_length = static_cast<std::uint32_t>(program.instructions.size());
      // Inline the functions it calls, each once, only ever calling down.
      struct Pending {
        std::uint32_t start, end;
        std::optional<std::uint32_t> limit;
      };
      std::deque<Pending> queue{{0, program.main_length, std::nullopt}};
      std::map<std::uint32_t, std::uint32_t> span_of_fn;
      bool ok = true;
      while (ok && !queue.empty()) {
        Pending p = queue.front();
        queue.pop_front();
        for (std::uint32_t i = p.start; ok && i < p.end; ++i) {
          if (program.instructions[i].op != FastOp::CallFn) continue;
          const std::uint32_t c = program.instructions[i].b;
          if (c >= plan.fns.size() || (p.limit && c >= *p.limit)) {
            ok = false;
            break;
          }
          if (auto it = span_of_fn.find(c); it != span_of_fn.end()) {
            program.instructions[i].b = it->second;
            continue;
          }
          const plan::FnRow& fn = plan.fns[c];
          const std::uint64_t remaining = kProgramBudget - total;
          const std::uint64_t length = program.instructions.size();
          if (!fn.value || remaining < length) {
            ok = false;
            break;
          }
          auto body = fast_compile(plan, fn.body, static_cast<std::uint32_t>(remaining - length));
          if (!body) {
            ok = false;
            break;
          }
          const auto at = static_cast<std::uint32_t>(length);
          for (FastInstr& f : *body) {
            if (is_jump(f.op)) f.b += at;
          }
          program.instructions.insert(program.instructions.end(), body->begin(), body->end());
          const auto end = static_cast<std::uint32_t>(program.instructions.size());
          const auto span = static_cast<std::uint32_t>(program.spans.size());
          program.spans.push_back(InlineSpan{at, end, fn.arity});
          span_of_fn[c] = span;
          program.instructions[i].b = span;
          queue.push_back({at, end, c});
        }
      }
      if (ok) {
        program.instructions.shrink_to_fit();
        program.spans.shrink_to_fit();
        total += program.instructions.size();
        result = static_cast<std::int32_t>(index.binding_programs.size());
        index.binding_programs.push_back(std::move(program));
      }
    }
    by_slice[key] = result;
    index.binding_program_of[b] = result;
  }
}

}  // namespace runner::plan_index
