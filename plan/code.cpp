#include "plan/code.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <queue>
#include <string>
#include <vector>

#include "base/fault.h"

namespace plan {
namespace {

std::uint64_t read_le(const std::uint8_t* p, std::size_t width) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, width);  // little-endian host
  return v;
}

struct Jump {
  std::uint32_t pc;
  std::uint32_t target;
};

// Whether jump `j` crosses the edge of the region (p, t): it comes from at or
// before p and lands strictly inside, or it leaves from strictly inside and
// lands past t.
bool crosses(std::uint64_t p, std::uint64_t t, const Jump& j) {
  const std::uint64_t q = j.pc, u = j.target;
  return (q <= p && p < u && u < t) || (p < q && q < t && t < u);
}

// The first region (in order) that some jump crosses, or null. Both lists
// are in pc order and every jump goes forward. Comparing every region with
// every jump would be quadratic in the slice, so instead: jumps from at or
// before p that are still open past p are kept in a min-heap of targets (the
// nearest one decides whether one lands inside), and the farthest target
// of the jumps leaving from inside (p, t) comes from a max segment tree.
const Jump* first_crossed_region(const std::vector<Jump>& jumps, const std::vector<Jump>& regions) {
  if (regions.empty()) return nullptr;
  const std::size_t n = jumps.size();
  std::vector<std::uint32_t> tree(2 * n, 0);
  for (std::size_t i = 0; i < n; ++i)
    tree[n + i] = jumps[i].target;
  for (std::size_t i = n; i-- > 1;)
    tree[i] = std::max(tree[2 * i], tree[2 * i + 1]);
  auto max_target = [&](std::size_t lo, std::size_t hi) {  // jumps [lo, hi)
    std::uint32_t m = 0;
    for (lo += n, hi += n; lo < hi; lo /= 2, hi /= 2) {
      if (lo & 1) m = std::max(m, tree[lo++]);
      if (hi & 1) m = std::max(m, tree[--hi]);
    }
    return m;
  };
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> open;
  std::size_t next = 0;
  auto by_pc = [](const Jump& j, std::uint64_t pc) { return j.pc < pc; };
  for (const Jump& r : regions) {
    const std::uint64_t p = r.pc, t = r.target;
    while (next < n && jumps[next].pc <= p)
      open.push(jumps[next++].target);
    while (!open.empty() && open.top() <= p)
      open.pop();
    if (!open.empty() && open.top() < t) return &r;
    const auto lo = static_cast<std::size_t>(
        std::lower_bound(jumps.begin(), jumps.end(), p + 1, by_pc) - jumps.begin());
    const auto hi = static_cast<std::size_t>(
        std::lower_bound(jumps.begin(), jumps.end(), t, by_pc) - jumps.begin());
    if (lo < hi && max_target(lo, hi) > t) return &r;
  }
  return nullptr;
}

}  // namespace

std::expected<void, CodeError> validate_code_slice(std::span<const std::uint8_t> slice,
                                                   const CodeLimits& limits) {
  using E = CodeError;
  if (slice.empty()) return std::unexpected(E::Empty{});
  const std::size_t length = slice.size();
  // Instruction starts, one flag per byte offset (and the end).
  std::vector<bool> starts(length + 1, false);
  std::vector<Jump> jumps;
  std::vector<Jump> regions;
  std::size_t pc = 0;
  while (true) {
    starts[pc] = true;
    const std::uint8_t byte = slice[pc];
    const OpcodeInfo* info = opcode_info(byte);
    if (info == nullptr) return std::unexpected(E::UnknownOpcode{pc, byte});
    std::size_t at = pc + 1;
    for (const OperandLayout& operand : info->layout()) {
      const std::size_t width = operand.width();
      if (length - at < width) return std::unexpected(E::Truncated{pc});
      const std::uint64_t v = read_le(slice.data() + at, width);
      at += width;
      switch (operand.kind) {
        case OperandKind::U64: {
          double d;
          std::memcpy(&d, &v, 8);
          if (!std::isfinite(d)) return std::unexpected(E::NonFinite{pc});
          break;
        }
        case OperandKind::StringId:
          if (v >= limits.strings)
            return std::unexpected(E::BadIndex{pc, "strings", static_cast<std::uint32_t>(v)});
          break;
        case OperandKind::Enum:
          if (v >= kStdlibSize)
            return std::unexpected(
                E::BadEnum{pc, std::string(kStdlibEnumName), static_cast<std::uint8_t>(v)});
          break;
        case OperandKind::Index:
          if (v >= limits.rows_of(operand.table))
            return std::unexpected(E::BadIndex{pc, std::string(code_table_name(operand.table)),
                                               static_cast<std::uint32_t>(v)});
          break;
        case OperandKind::U32:
          if (operand.jump_target) {
            jumps.push_back({static_cast<std::uint32_t>(pc), static_cast<std::uint32_t>(v)});
            if (info->opens_region)
              regions.push_back({static_cast<std::uint32_t>(pc), static_cast<std::uint32_t>(v)});
          }
          break;
        default:
          break;
      }
    }
    if (at == length) {
      if (byte != static_cast<std::uint8_t>(Opcode::Return)) return std::unexpected(E::NoReturn{});
      break;
    }
    pc = at;
  }
  starts[length] = true;  // a jump may land on the slice's end
  for (const Jump& j : jumps) {
    if (j.target <= j.pc || j.target > length || !starts[j.target])
      return std::unexpected(E::BadJump{j.pc, j.target});
  }
  if (auto r = first_crossed_region(jumps, regions)) {
    const std::uint64_t p = r->pc, t = r->target;
    for (const Jump& j : jumps) {
      if (crosses(p, t, j)) return std::unexpected(E::BadJump{j.pc, j.target});
    }
    base::internal_fault("a crossed region without its jump");
  }
  return {};
}

CodeInstruction read_checked_instruction(std::span<const std::uint8_t> slice, std::uint32_t pc) {
  base::check(pc < slice.size(), "instruction outside its slice");
  const OpcodeInfo* info = opcode_info(slice[pc]);
  base::check(info != nullptr, "unknown opcode in a checked slice");
  CodeInstruction ins{pc, static_cast<Opcode>(slice[pc]), {}, 1};
  std::size_t at = pc + 1;
  std::size_t i = 0;
  for (const OperandLayout& operand : info->layout()) {
    const std::size_t width = operand.width();
    base::check(slice.size() - at >= width, "operand outside a checked slice");
    ins.operands[i++] = read_le(slice.data() + at, width);
    at += width;
  }
  ins.length = static_cast<std::uint32_t>(at - pc);
  return ins;
}

}  // namespace plan
