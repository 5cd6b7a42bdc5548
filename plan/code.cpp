#include "plan/code.h"

#include <cmath>
#include <cstring>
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
  for (const Jump& r : regions) {
    const std::uint64_t p = r.pc, t = r.target;
    for (const Jump& j : jumps) {
      const std::uint64_t q = j.pc, u = j.target;
      if ((q <= p && p < u && u < t) || (p < q && q < t && t < u))
        return std::unexpected(E::BadJump{j.pc, j.target});
    }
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
