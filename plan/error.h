#pragma once
// Why a plan image was refused. Every failure of reading or validating a plan
// is one of these values; its text is the structural debug form
// (`Truncated { needed: 4, available: 0 }`, `TrailingBytes(1)`, `BadMagic`),
// which tools and logs show as it is, so the names and field order matter.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/debug_text.h"

namespace plan {

// The three kinds of region of a view tree (the `kind` of a `regions` row).
enum class RegionKind : std::uint8_t { When = 0, Match = 1, Each = 2 };

std::string_view region_kind_name(RegionKind kind);

// Why one code slice of the plan was refused by the code checks.
struct CodeError {
  struct Empty {
    bool operator==(const Empty&) const = default;
  };
  struct Truncated {
    std::uint64_t pc;
    bool operator==(const Truncated&) const = default;
  };
  struct UnknownOpcode {
    std::uint64_t pc;
    std::uint8_t byte;
    bool operator==(const UnknownOpcode&) const = default;
  };
  struct NonFinite {
    std::uint64_t pc;
    bool operator==(const NonFinite&) const = default;
  };
  struct BadIndex {
    std::uint64_t pc;
    std::string table;  // a table name, or "strings"
    std::uint32_t index;
    bool operator==(const BadIndex&) const = default;
  };
  struct BadEnum {
    std::uint64_t pc;
    std::string name;
    std::uint8_t value;
    bool operator==(const BadEnum&) const = default;
  };
  struct NoReturn {
    bool operator==(const NoReturn&) const = default;
  };
  struct EarlyReturn {
    std::uint64_t pc;
    bool operator==(const EarlyReturn&) const = default;
  };
  struct BadJump {
    std::uint64_t pc;
    std::uint32_t target;
    bool operator==(const BadJump&) const = default;
  };
  struct FnOrder {
    std::uint64_t pc;
    std::uint32_t callee;
    bool operator==(const FnOrder&) const = default;
  };
  struct FnEntries {
    std::uint64_t pc;
    bool operator==(const FnEntries&) const = default;
  };
  struct FnDepth {
    std::uint64_t pc;
    bool operator==(const FnDepth&) const = default;
  };
  struct LocalOverflow {
    std::uint64_t pc;
    bool operator==(const LocalOverflow&) const = default;
  };
  struct ExpandedOverflow {
    std::uint64_t pc;
    bool operator==(const ExpandedOverflow&) const = default;
  };

  // In this order: the index of a variant is its code.
  using Variant = std::variant<Empty, Truncated, UnknownOpcode, NonFinite, BadIndex, BadEnum,
                               NoReturn, EarlyReturn, BadJump, FnOrder, FnEntries, FnDepth,
                               LocalOverflow, ExpandedOverflow>;
  Variant value;

  template <typename T>
  requires std::is_constructible_v<Variant, T&&> CodeError(T&& v)
      : value(std::forward<T>(v)) {}  // NOLINT: implicit on purpose

  std::size_t code() const { return value.index(); }
  template <typename T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
  bool operator==(const CodeError&) const = default;
};

struct PlanLoadError {
  struct Truncated {
    std::size_t needed;
    std::size_t available;
    bool operator==(const Truncated&) const = default;
  };
  struct BadMagic {
    bool operator==(const BadMagic&) const = default;
  };
  struct DeriveOrder {
    std::uint32_t row;
    std::uint32_t dependency;
    bool operator==(const DeriveOrder&) const = default;
  };
  struct FnValue {
    std::uint32_t row;
    bool operator==(const FnValue&) const = default;
  };
  struct FnExpandedSize {
    std::string table;
    std::uint32_t row;
    std::string field;
    bool operator==(const FnExpandedSize&) const = default;
  };
  struct FnUnreached {
    std::uint32_t row;
    bool operator==(const FnUnreached&) const = default;
  };
  struct WrongEntry {
    bool operator==(const WrongEntry&) const = default;
  };
  struct WrongSurface {
    std::string plan;
    std::string host;
    bool operator==(const WrongSurface&) const = default;
  };
  struct UnsupportedVersion {
    std::uint32_t word;
    bool operator==(const UnsupportedVersion&) const = default;
  };
  struct EventRecordFieldsVersion {
    bool operator==(const EventRecordFieldsVersion&) const = default;
  };
  struct FormatDigestMismatch {
    std::uint64_t expected;
    std::uint64_t actual;
    bool operator==(const FormatDigestMismatch&) const = default;
  };
  struct BadCount {
    std::string table;
    std::size_t count;
    bool operator==(const BadCount&) const = default;
  };
  struct BadUtf8 {
    bool operator==(const BadUtf8&) const = default;
  };
  struct TrailingBytes {
    std::size_t bytes;
    bool operator==(const TrailingBytes&) const = default;
  };
  struct UnknownEnum {
    std::string table;
    std::string field;
    std::uint8_t value;
    bool operator==(const UnknownEnum&) const = default;
  };
  struct BadReference {
    std::string table;
    std::uint32_t row;
    std::string field;
    bool operator==(const BadReference&) const = default;
  };
  struct BadCode {
    std::string table;
    std::uint32_t row;
    std::string field;
    CodeError error;
    bool operator==(const BadCode&) const = default;
  };
  struct UnknownValueTag {
    std::uint8_t tag;
    bool operator==(const UnknownValueTag&) const = default;
  };
  struct NonFiniteValue {
    bool operator==(const NonFiniteValue&) const = default;
  };
  struct ValueTooDeep {
    bool operator==(const ValueTooDeep&) const = default;
  };
  struct RegionArms {
    std::uint32_t region;
    RegionKind kind;
    std::uint32_t arms;
    bool operator==(const RegionArms&) const = default;
  };
  struct ArmOwner {
    std::uint32_t arm;
    bool operator==(const ArmOwner&) const = default;
  };
  struct TimerWait {
    std::uint32_t timer;
    bool operator==(const TimerWait&) const = default;
  };
  struct ZeroInterval {
    std::uint32_t timer;
    bool operator==(const ZeroInterval&) const = default;
  };
  struct FrameTimer {
    std::uint32_t timer;
    bool operator==(const FrameTimer&) const = default;
  };
  struct TimerDelay {
    std::uint32_t timer;
    bool operator==(const TimerDelay&) const = default;
  };
  struct MutationSlotOwned {
    std::uint32_t mutation;
    std::uint32_t slot;
    bool operator==(const MutationSlotOwned&) const = default;
  };
  struct MutationSlotType {
    std::uint32_t mutation;
    std::uint32_t slot;
    bool operator==(const MutationSlotType&) const = default;
  };
  struct FaceWeight {
    std::uint32_t face;
    std::uint16_t weight;
    bool operator==(const FaceWeight&) const = default;
  };
  struct FaceStretch {
    std::uint32_t face;
    bool operator==(const FaceStretch&) const = default;
  };
  struct FaceSource {
    std::uint32_t face;
    bool operator==(const FaceSource&) const = default;
  };
  struct DuplicateFace {
    std::uint32_t family;
    std::uint32_t face;
    std::uint16_t weight;
    bool italic;
    bool operator==(const DuplicateFace&) const = default;
  };
  struct StackMembers {
    std::uint32_t stack;
    std::uint32_t members;
    bool operator==(const StackMembers&) const = default;
  };
  struct StackMember {
    std::uint32_t member;
    bool operator==(const StackMember&) const = default;
  };
  struct GenericStacks {
    bool operator==(const GenericStacks&) const = default;
  };
  struct TooManyStacks {
    std::size_t stacks;
    bool operator==(const TooManyStacks&) const = default;
  };
  struct SiteTooDeep {
    std::string table;
    std::uint32_t row;
    std::optional<std::size_t> depth;
    bool operator==(const SiteTooDeep&) const = default;
  };
  struct TypeCycle {
    std::uint32_t ty;
    bool operator==(const TypeCycle&) const = default;
  };

  // In this order: the index of a variant is its number.
  using Variant =
      std::variant<Truncated, BadMagic, DeriveOrder, FnValue, FnExpandedSize, FnUnreached,
                   WrongEntry, WrongSurface, UnsupportedVersion, EventRecordFieldsVersion,
                   FormatDigestMismatch, BadCount, BadUtf8, TrailingBytes, UnknownEnum,
                   BadReference, BadCode, UnknownValueTag, NonFiniteValue, ValueTooDeep, RegionArms,
                   ArmOwner, TimerWait, ZeroInterval, FrameTimer, TimerDelay, MutationSlotOwned,
                   MutationSlotType, FaceWeight, FaceStretch, FaceSource, DuplicateFace,
                   StackMembers, StackMember, GenericStacks, TooManyStacks, SiteTooDeep, TypeCycle>;
  Variant value;

  template <typename T>
  requires std::is_constructible_v<Variant, T&&> PlanLoadError(T&& v)
      : value(std::forward<T>(v)) {}  // NOLINT: implicit on purpose

  std::size_t number() const { return value.index(); }
  template <typename T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
  bool operator==(const PlanLoadError&) const = default;
};

// The structural debug form, written into an enclosing debug record.
void write_debug(base::DebugWriter& out, const CodeError& error);
void write_debug(base::DebugWriter& out, const PlanLoadError& error);

// The structural debug form as a text of its own.
std::string error_text(const CodeError& error);
std::string error_text(const PlanLoadError& error);

}  // namespace plan
