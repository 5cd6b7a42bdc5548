#include "plan/error.h"

#include <type_traits>

#include "base/fault.h"

namespace plan {

std::string_view region_kind_name(RegionKind kind) {
  switch (kind) {
    case RegionKind::When:
      return "When";
    case RegionKind::Match:
      return "Match";
    case RegionKind::Each:
      return "Each";
  }
  base::internal_fault("region kind out of range");
}

namespace {

void put(base::DebugWriter& w, std::uint64_t v) {
  w.u64(v);
}
void put(base::DebugWriter& w, std::uint32_t v) {
  w.u64(v);
}
void put(base::DebugWriter& w, std::uint16_t v) {
  w.u64(v);
}
void put(base::DebugWriter& w, std::uint8_t v) {
  w.u64(v);
}
void put(base::DebugWriter& w, bool v) {
  w.boolean(v);
}
void put(base::DebugWriter& w, const std::string& v) {
  w.text(v);
}
void put(base::DebugWriter& w, RegionKind v) {
  w.raw(region_kind_name(v));
}
void put(base::DebugWriter& w, const CodeError& v) {
  write_debug(w, v);
}
void put(base::DebugWriter& w, const std::optional<std::size_t>& v) {
  if (!v) {
    w.none();
  } else {
    w.some();
    w.u64(*v);
    w.end_tuple();
  }
}

// `Name { a: 1, b: 2 }` from alternating field names and values; `Name` alone
// without fields.
void fields(base::DebugWriter&) {}
template <typename V, typename... Rest>
void fields(base::DebugWriter& w, std::string_view name, const V& value, const Rest&... rest) {
  w.field(name);
  put(w, value);
  fields(w, rest...);
}
template <typename... Args>
void record(base::DebugWriter& w, std::string_view name, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    w.unit_variant(name);
  } else {
    w.begin_struct(name);
    fields(w, args...);
    w.end_struct();
  }
}
template <typename V>
void tuple(base::DebugWriter& w, std::string_view name, const V& value) {
  w.begin_tuple(name);
  put(w, value);
  w.end_tuple();
}

struct CodeWriter {
  base::DebugWriter& w;
  using E = CodeError;
  void operator()(const E::Empty&) { record(w, "Empty"); }
  void operator()(const E::Truncated& e) { record(w, "Truncated", "pc", e.pc); }
  void operator()(const E::UnknownOpcode& e) {
    record(w, "UnknownOpcode", "pc", e.pc, "byte", e.byte);
  }
  void operator()(const E::NonFinite& e) { record(w, "NonFinite", "pc", e.pc); }
  void operator()(const E::BadIndex& e) {
    record(w, "BadIndex", "pc", e.pc, "table", e.table, "index", e.index);
  }
  void operator()(const E::BadEnum& e) {
    record(w, "BadEnum", "pc", e.pc, "name", e.name, "value", e.value);
  }
  void operator()(const E::NoReturn&) { record(w, "NoReturn"); }
  void operator()(const E::EarlyReturn& e) { record(w, "EarlyReturn", "pc", e.pc); }
  void operator()(const E::BadJump& e) { record(w, "BadJump", "pc", e.pc, "target", e.target); }
  void operator()(const E::FnOrder& e) { record(w, "FnOrder", "pc", e.pc, "callee", e.callee); }
  void operator()(const E::FnEntries& e) { record(w, "FnEntries", "pc", e.pc); }
  void operator()(const E::FnDepth& e) { record(w, "FnDepth", "pc", e.pc); }
  void operator()(const E::LocalOverflow& e) { record(w, "LocalOverflow", "pc", e.pc); }
  void operator()(const E::ExpandedOverflow& e) { record(w, "ExpandedOverflow", "pc", e.pc); }
};

struct LoadWriter {
  base::DebugWriter& w;
  using E = PlanLoadError;
  void operator()(const E::Truncated& e) {
    record(w, "Truncated", "needed", e.needed, "available", e.available);
  }
  void operator()(const E::BadMagic&) { record(w, "BadMagic"); }
  void operator()(const E::DeriveOrder& e) {
    record(w, "DeriveOrder", "row", e.row, "dependency", e.dependency);
  }
  void operator()(const E::FnValue& e) { record(w, "FnValue", "row", e.row); }
  void operator()(const E::FnExpandedSize& e) {
    record(w, "FnExpandedSize", "table", e.table, "row", e.row, "field", e.field);
  }
  void operator()(const E::FnUnreached& e) { record(w, "FnUnreached", "row", e.row); }
  void operator()(const E::WrongEntry&) { record(w, "WrongEntry"); }
  void operator()(const E::WrongSurface& e) {
    record(w, "WrongSurface", "plan", e.plan, "host", e.host);
  }
  void operator()(const E::UnsupportedVersion& e) { tuple(w, "UnsupportedVersion", e.word); }
  void operator()(const E::EventRecordFieldsVersion&) { record(w, "EventRecordFieldsVersion"); }
  void operator()(const E::FormatDigestMismatch& e) {
    record(w, "FormatDigestMismatch", "expected", e.expected, "actual", e.actual);
  }
  void operator()(const E::BadCount& e) {
    record(w, "BadCount", "table", e.table, "count", static_cast<std::uint64_t>(e.count));
  }
  void operator()(const E::BadUtf8&) { record(w, "BadUtf8"); }
  void operator()(const E::TrailingBytes& e) {
    tuple(w, "TrailingBytes", static_cast<std::uint64_t>(e.bytes));
  }
  void operator()(const E::UnknownEnum& e) {
    record(w, "UnknownEnum", "table", e.table, "field", e.field, "value", e.value);
  }
  void operator()(const E::BadReference& e) {
    record(w, "BadReference", "table", e.table, "row", e.row, "field", e.field);
  }
  void operator()(const E::BadCode& e) {
    record(w, "BadCode", "table", e.table, "row", e.row, "field", e.field, "error", e.error);
  }
  void operator()(const E::UnknownValueTag& e) { tuple(w, "UnknownValueTag", e.tag); }
  void operator()(const E::NonFiniteValue&) { record(w, "NonFiniteValue"); }
  void operator()(const E::ValueTooDeep&) { record(w, "ValueTooDeep"); }
  void operator()(const E::RegionArms& e) {
    record(w, "RegionArms", "region", e.region, "kind", e.kind, "arms", e.arms);
  }
  void operator()(const E::ArmOwner& e) { record(w, "ArmOwner", "arm", e.arm); }
  void operator()(const E::TimerWait& e) { record(w, "TimerWait", "timer", e.timer); }
  void operator()(const E::ZeroInterval& e) { record(w, "ZeroInterval", "timer", e.timer); }
  void operator()(const E::FrameTimer& e) { record(w, "FrameTimer", "timer", e.timer); }
  void operator()(const E::TimerDelay& e) { record(w, "TimerDelay", "timer", e.timer); }
  void operator()(const E::MutationSlotOwned& e) {
    record(w, "MutationSlotOwned", "mutation", e.mutation, "slot", e.slot);
  }
  void operator()(const E::MutationSlotType& e) {
    record(w, "MutationSlotType", "mutation", e.mutation, "slot", e.slot);
  }
  void operator()(const E::FaceWeight& e) {
    record(w, "FaceWeight", "face", e.face, "weight", e.weight);
  }
  void operator()(const E::FaceStretch& e) { record(w, "FaceStretch", "face", e.face); }
  void operator()(const E::FaceSource& e) { record(w, "FaceSource", "face", e.face); }
  void operator()(const E::DuplicateFace& e) {
    record(w, "DuplicateFace", "family", e.family, "face", e.face, "weight", e.weight, "italic",
           e.italic);
  }
  void operator()(const E::StackMembers& e) {
    record(w, "StackMembers", "stack", e.stack, "members", e.members);
  }
  void operator()(const E::StackMember& e) { record(w, "StackMember", "member", e.member); }
  void operator()(const E::GenericStacks&) { record(w, "GenericStacks"); }
  void operator()(const E::TooManyStacks& e) {
    tuple(w, "TooManyStacks", static_cast<std::uint64_t>(e.stacks));
  }
  void operator()(const E::SiteTooDeep& e) {
    record(w, "SiteTooDeep", "table", e.table, "row", e.row, "depth", e.depth);
  }
  void operator()(const E::TypeCycle& e) { record(w, "TypeCycle", "ty", e.ty); }
};

}  // namespace

void write_debug(base::DebugWriter& out, const CodeError& error) {
  std::visit(CodeWriter{out}, error.value);
}

void write_debug(base::DebugWriter& out, const PlanLoadError& error) {
  std::visit(LoadWriter{out}, error.value);
}

std::string error_text(const CodeError& error) {
  std::string out;
  base::DebugWriter w(out);
  write_debug(w, error);
  return out;
}

std::string error_text(const PlanLoadError& error) {
  std::string out;
  base::DebugWriter w(out);
  write_debug(w, error);
  return out;
}

}  // namespace plan
