#pragma once
// What the virtual machine reads of a loaded plan: the code region, the
// encoded constant values, the string table and the rows of the tables that
// instructions index. It is made once per plan from the plan's tables and
// borrows from them; the plan must outlive it.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "plan/value.h"

namespace runner {

struct CodeSpan {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
};

// The arm that owns a row, when one does.
struct OwnerArm {
  bool owned = false;
  std::uint32_t arm = 0;
};

struct FnInfo {
  CodeSpan code;
  std::uint16_t arity = 0;
  bool has_body = true;
};

struct SlotInfo {
  OwnerArm owner;
  std::string_view name;
  bool persist = false;
  std::uint32_t type = 0;
};

struct DeriveInfo {
  OwnerArm owner;
  std::optional<CodeSpan> body;
  bool on_demand = false;
  bool cached = false;
  std::string_view name;
};

struct ResourceInfo {
  OwnerArm owner;
  std::string_view name;
};

struct MutationInfo {
  OwnerArm owner;
  std::uint32_t slot = 0;
  std::string_view name;
};

enum class TypeKind : std::uint8_t { Number, Bool, Text, Unit, Option, List, Record };

struct TypeInfo {
  TypeKind kind = TypeKind::Unit;
  std::uint32_t literal_start = 0, literal_count = 0;  // texts: into `fields`
  std::uint32_t field_start = 0, field_count = 0;      // records: into `fields`
  std::optional<std::uint32_t> element;                // options and lists
};

struct FieldInfo {
  std::string_view name;  // the literal's text or the field's name
  std::uint32_t type = 0;
};

struct RouteInfo {
  std::string_view name;
  std::string_view pattern;
};

struct VmPlan {
  std::span<const std::uint8_t> code;    // the one code region
  std::span<const std::uint8_t> values;  // the encoded constant values
  std::vector<std::string_view> strings;
  std::vector<FnInfo> fns;
  std::vector<SlotInfo> slots;
  std::vector<DeriveInfo> derives;
  std::vector<ResourceInfo> resources;
  std::vector<MutationInfo> mutations;
  std::vector<TypeInfo> types;
  std::vector<FieldInfo> fields;
  std::vector<std::uint32_t> arm_regions;  // the region that owns each arm
  std::vector<RouteInfo> routes;
  // The translated texts: a message pattern by locale and key (the fallback
  // rule of the plan's locale tables), or none.
  std::function<std::optional<std::string_view>(std::string_view locale, std::string_view key)>
      lookup_message;
  // The value decoder over a span of `values`: the value, or none when the
  // bytes do not decode to exactly one value.
  std::function<std::optional<plan::Value>(std::span<const std::uint8_t>)> decode_value;

  std::optional<std::string_view> plan_string(std::uint64_t id) const {
    if (id >= strings.size()) return std::nullopt;
    return strings[id];
  }
  std::optional<std::uint32_t> arm_region(const OwnerArm& owner) const {
    if (!owner.owned || owner.arm >= arm_regions.size()) return std::nullopt;
    return arm_regions[owner.arm];
  }
};

}  // namespace runner
