#include "plan/opcodes.h"

#include "base/fault.h"

namespace plan {
namespace {

using K = OperandKind;
using T = CodeTable;

constexpr OperandLayout u8{K::U8};
constexpr OperandLayout u16{K::U16};
constexpr OperandLayout u32{K::U32};
constexpr OperandLayout u64{K::U64};
constexpr OperandLayout text{K::StringId};
constexpr OperandLayout stdlib{K::Enum};
constexpr OperandLayout target{K::U32, T::Slots, true};
constexpr OperandLayout index(T t) {
  return {K::Index, t};
}

constexpr OpcodeInfo op(std::string_view name) {
  return {name, 0, {}, false};
}
constexpr OpcodeInfo op(std::string_view name, OperandLayout a) {
  return {name, 1, {a}, false};
}
constexpr OpcodeInfo op(std::string_view name, OperandLayout a, OperandLayout b) {
  return {name, 2, {a, b}, false};
}
constexpr OpcodeInfo op(std::string_view name, OperandLayout a, OperandLayout b, OperandLayout c) {
  return {name, 3, {a, b, c}, false};
}
constexpr OpcodeInfo region(std::string_view name) {
  return {name, 1, {target}, true};
}

constexpr std::array<OpcodeInfo, kOpcodeCount> kOpcodes = {{
    op("Number", u64),                           // 0
    op("Bool", u8),                              // 1
    op("Str", text),                             // 2
    op("None"),                                  // 3
    op("Unit"),                                  // 4
    op("Some"),                                  // 5
    op("LoadSlot", index(T::Slots)),             // 6
    op("LoadDerive", index(T::Derives)),         // 7
    op("LoadResource", index(T::Resources)),     // 8
    op("LoadParam", u16),                        // 9
    op("LoadItem", u16),                         // 10
    op("LoadBound", u16),                        // 11
    op("Field", u16),                            // 12
    op("Record", index(T::Types)),               // 13
    op("List", u32),                             // 14
    op("Add"),                                   // 15
    op("Sub"),                                   // 16
    op("Mul"),                                   // 17
    op("Div"),                                   // 18
    op("Rem"),                                   // 19
    op("Neg"),                                   // 20
    op("Eq"),                                    // 21
    op("Ne"),                                    // 22
    op("Lt"),                                    // 23
    op("Le"),                                    // 24
    op("Gt"),                                    // 25
    op("Ge"),                                    // 26
    op("Not"),                                   // 27
    op("Concat"),                                // 28
    op("Jump", target),                          // 29
    op("JumpIfFalse", target),                   // 30
    op("JumpIfNone", target),                    // 31
    op("Unwrap"),                                // 32
    op("Call", stdlib),                          // 33
    op("StoreSlot", index(T::Slots)),            // 34
    op("Command", text, u16),                    // 35
    op("Pop"),                                   // 36
    op("BindLocal"),                             // 37
    op("LoadLocal", u16),                        // 38
    op("DropLocal"),                             // 39
    op("Return"),                                // 40
    op("Send", index(T::Mutations), text, u16),  // 41
    op("Refresh", index(T::Resources)),          // 42
    op("PendingResource", index(T::Resources)),  // 43
    op("PendingMutation", index(T::Mutations)),  // 44
    op("FailedResource", index(T::Resources)),   // 45
    op("NativeProps", u32),                      // 46
    op("LoadIndex", u16),                        // 47
    region("Map"),                               // 48
    op("Filter", target),                        // 49
    op("FailureResource", index(T::Resources)),  // 50
    op("FailedMutation", index(T::Mutations)),   // 51
    op("FailureMutation", index(T::Mutations)),  // 52
    op("CurrentResource", index(T::Resources)),  // 53
    op("CallFn", index(T::Fns), u16),            // 54
}};

}  // namespace

std::string_view code_table_name(CodeTable table) {
  switch (table) {
    case CodeTable::Slots:
      return "slots";
    case CodeTable::Derives:
      return "derives";
    case CodeTable::Resources:
      return "resources";
    case CodeTable::Types:
      return "types";
    case CodeTable::Mutations:
      return "mutations";
    case CodeTable::Fns:
      return "fns";
  }
  base::internal_fault("unknown code table");
}

std::size_t operand_width(OperandKind kind) {
  switch (kind) {
    case OperandKind::U8:
    case OperandKind::Enum:
      return 1;
    case OperandKind::U16:
      return 2;
    case OperandKind::U32:
    case OperandKind::StringId:
    case OperandKind::Index:
      return 4;
    case OperandKind::U64:
      return 8;
  }
  base::internal_fault("unknown operand kind");
}

std::size_t OperandLayout::width() const {
  return operand_width(kind);
}

std::size_t OpcodeInfo::length() const {
  std::size_t n = 1;
  for (const OperandLayout& o : layout())
    n += o.width();
  return n;
}

const OpcodeInfo* opcode_info(std::uint8_t byte) {
  return byte < kOpcodeCount ? &kOpcodes[byte] : nullptr;
}

const OpcodeInfo& opcode_info(Opcode op) {
  const OpcodeInfo* info = opcode_info(static_cast<std::uint8_t>(op));
  base::check(info != nullptr, "opcode out of range");
  return *info;
}

std::span<const OperandLayout> operand_layout(Opcode op) {
  return opcode_info(op).layout();
}

std::string_view opcode_name(Opcode op) {
  return opcode_info(op).name;
}

std::optional<Opcode> opcode_by_name(std::string_view name) {
  for (std::size_t i = 0; i < kOpcodes.size(); ++i)
    if (kOpcodes[i].name == name) return static_cast<Opcode>(i);
  return std::nullopt;
}

}  // namespace plan
