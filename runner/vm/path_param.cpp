#include "runner/vm/path_param.h"

#include <map>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "plan/builtins.h"
#include "runner/vm/instruction.h"

namespace runner {

using plan::Opcode;

namespace {

constexpr std::uint64_t kEncodeRouteSegment = 20;

// A piece of an abstract text: a constant, or the hole of one
// encodeRouteSegment call (by its pc).
struct Piece {
  bool hole = false;
  std::string_view text;
  std::uint64_t pc = 0;
  bool operator==(const Piece&) const = default;
};
using Pieces = std::vector<Piece>;
using Abstract = std::optional<Pieces>;  // none: opaque
using Stack = std::vector<Abstract>;
using State = std::optional<Stack>;  // none: unreachable

void merge_into(Stack& current, const Stack& other) {
  if (current.size() != other.size()) {
    for (Abstract& a : current)
      a.reset();
    return;
  }
  for (std::size_t i = 0; i < current.size(); ++i) {
    if (current[i] != other[i]) current[i].reset();
  }
}

struct Match {
  std::size_t length;
  std::string_view route;
  std::string parameter;
};

// Matches a piece sequence against one route pattern.
std::optional<std::string> match_pattern(const Pieces& pieces, std::string_view pattern,
                                         std::uint64_t failing_pc) {
  std::size_t p = 0;
  std::optional<std::string> parameter;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    std::size_t slash = pattern.find('/', start);
    std::string_view segment = pattern.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!first) {
      if (p >= pieces.size() || pieces[p].hole || pieces[p].text != "/") return std::nullopt;
      ++p;
    }
    first = false;
    if (!segment.empty()) {
      if (p >= pieces.size()) return std::nullopt;
      if (segment[0] == ':') {
        if (!pieces[p].hole) return std::nullopt;
        if (pieces[p].pc == failing_pc) parameter = std::string(segment.substr(1));
      } else if (pieces[p].hole || pieces[p].text != segment) {
        return std::nullopt;
      }
      ++p;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (p != pieces.size() || !parameter) return std::nullopt;
  return parameter;
}

}  // namespace

std::optional<PathParamDetail> find_path_parameter(const VmPlan& plan,
                                                   std::span<const std::uint8_t> code,
                                                   std::uint64_t failing_pc) {
  if (plan.routes.empty()) return std::nullopt;
  std::vector<Instruction> all;
  CodeCursor cursor{code, 0};
  while (cursor.pos < code.size()) {
    auto ins = decode_instruction(cursor);
    if (!ins) break;
    all.push_back(*ins);
  }
  std::vector<std::uint64_t> next_pc(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    next_pc[i] = i + 1 < all.size() ? all[i + 1].pc : code.size();
  }
  // Narrow to the innermost loop body that holds the failing call.
  std::size_t lo = 0, hi = all.size();
  while (true) {
    bool narrowed = false;
    for (std::size_t i = lo; i < hi; ++i) {
      const Instruction& ins = all[i];
      if (ins.op != Opcode::Map && ins.op != Opcode::Filter) continue;
      if (next_pc[i] <= failing_pc && failing_pc < ins.a) {
        std::size_t end = i + 1;
        while (end < hi && all[end].pc < ins.a)
          ++end;
        lo = i + 1;
        hi = end;
        narrowed = true;
        break;
      }
    }
    if (!narrowed) break;
  }
  bool has_call = false;
  for (std::size_t i = lo; i < hi; ++i) {
    if (all[i].pc == failing_pc && all[i].op == Opcode::Call && all[i].a == kEncodeRouteSegment) {
      has_call = true;
    }
  }
  if (!has_call) return std::nullopt;

  std::vector<Match> matches;
  std::map<std::uint64_t, Stack> pending;
  State state = Stack{};
  auto add_pending = [&](std::uint64_t target, const Stack& s) {
    auto [it, fresh] = pending.emplace(target, s);
    if (!fresh) merge_into(it->second, s);
  };
  std::uint64_t skip_until = 0;
  for (std::size_t i = lo; i < hi; ++i) {
    const Instruction& ins = all[i];
    if (ins.pc < skip_until) continue;
    if (auto it = pending.find(ins.pc); it != pending.end()) {
      if (!state) {
        state = std::move(it->second);
      } else {
        merge_into(*state, it->second);
      }
      pending.erase(it);
    }
    if (!state) continue;
    Stack& s = *state;
    auto pop_n = [&](std::uint64_t n) {
      if (s.size() < n) return false;
      s.resize(s.size() - n);
      return true;
    };
    auto opaque = [&](std::uint64_t popped) {
      if (!pop_n(popped)) return false;
      s.emplace_back(std::nullopt);
      return true;
    };
    bool ok = true;
    const plan::OpcodeInfo& info = plan::opcode_info(ins.op);
    switch (info.op_class) {
      case plan::OpClass::Constant:
        // A text constant is the only piece known by its text.
        if (auto text = ins.op == Opcode::Str ? plan.plan_string(ins.a) : std::nullopt) {
          s.emplace_back(Pieces{Piece{false, *text, 0}});
        } else {
          s.emplace_back(std::nullopt);
        }
        break;
      case plan::OpClass::Builtin:
        if (ins.a == kEncodeRouteSegment) {
          ok = pop_n(1);
          if (ok) s.emplace_back(Pieces{Piece{true, {}, ins.pc}});
        } else {
          ok = opaque(values_popped(plan, ins));
        }
        break;
      case plan::OpClass::Text: {
        if (s.size() < 2) {
          ok = false;
          break;
        }
        Abstract r = std::move(s.back());
        s.pop_back();
        Abstract l = std::move(s.back());
        s.pop_back();
        if (!l || !r) {
          s.emplace_back(std::nullopt);
          break;
        }
        Pieces joined = std::move(*l);
        joined.insert(joined.end(), r->begin(), r->end());
        bool holds_failing = false;
        for (const Piece& p : joined)
          holds_failing |= p.hole && p.pc == failing_pc;
        if (holds_failing) {
          for (const RouteInfo& route : plan.routes) {
            if (auto param = match_pattern(joined, route.pattern, failing_pc)) {
              matches.push_back({joined.size(), route.name, std::move(*param)});
            }
          }
        }
        s.emplace_back(std::move(joined));
        break;
      }
      case plan::OpClass::Loop:
        // The body (skipped) leaves the loop's value in place of its list.
        ok = opaque(1);
        skip_until = ins.a;
        break;
      case plan::OpClass::Return:
        state.reset();
        break;
      case plan::OpClass::Jump:
        ok = pop_n(values_popped(plan, ins));
        if (!ok) break;
        add_pending(ins.a, s);
        // Only an unconditional jump leaves nothing to fall through to.
        if (ins.op == Opcode::Jump) state.reset();
        break;
      default: {
        // Everything else by its stack effect: what it pushes is unknown.
        const std::uint64_t popped = values_popped(plan, ins);
        ok = pop_n(popped);
        if (ok && info.effect.pushes != 0) s.emplace_back(std::nullopt);
        break;
      }
    }
    if (!ok) break;
  }
  if (matches.empty()) return std::nullopt;
  const Match* best = nullptr;
  bool ambiguous = false;
  for (const Match& m : matches) {
    if (best == nullptr || m.length > best->length) {
      best = &m;
      ambiguous = false;
    } else if (m.length == best->length &&
               (m.route != best->route || m.parameter != best->parameter)) {
      ambiguous = true;
    }
  }
  if (ambiguous) return std::nullopt;
  return PathParamDetail{std::string(best->route), best->parameter};
}

namespace {

struct PathParamFailure {
  std::uint64_t pc = 0;
  std::optional<PathParamDetail> detail;
};
thread_local std::optional<PathParamFailure> last_path_param;

}  // namespace

void record_path_param(std::uint64_t pc, const std::optional<PathParamDetail>& detail) {
  last_path_param = PathParamFailure{pc, detail};
}

std::string check_path_param(VmFaultKind kind, std::uint64_t pc) {
  if (kind != VmFaultKind::PathParameter) return {};
  std::optional<PathParamFailure> record = std::exchange(last_path_param, std::nullopt);
  if (!record || record->pc != pc || !record->detail) return {};
  return fmt::format(": route {} parameter {} cannot be empty, `.` or `..`", record->detail->route,
                     record->detail->parameter);
}

}  // namespace runner
