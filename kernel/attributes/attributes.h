#pragma once
// Node attributes: the kernel schema's attribute keys 0 to 394, their names,
// how a value of each is stored, and which take an optional bool. The table
// itself lives in kernel/tools/attributes.txt. (The runtime calls them node
// props; in the kernel "prop" is a style property.)

#include <cstdint>
#include <optional>
#include <string_view>

// The table, and the keys by name (`kernel::attributes::key::text`).
#include "kernel/attributes/table.gen.h"

namespace kernel::attributes {

using AttributeKey = std::uint16_t;

enum class AttributeKind : std::uint8_t { Str = 0, Bool = 1, Int = 2, Num = 3 };

// Storage keys are the attribute keys themselves; kNoStorage marks a key that
// has none (a retired key, or one past the table).
inline constexpr std::uint16_t kNoStorage = 65535;
inline constexpr AttributeKey kLastAttributeKey = 394;

// The storage key of `key`, or kNoStorage.
std::uint16_t attribute_storage_index(AttributeKey key);
// The kind of a storage key; a key without storage is a programming fault.
AttributeKind attribute_kind(std::uint16_t storage_key);
// The attribute's name; none for a key without storage.
std::optional<std::string_view> attribute_name(AttributeKey key);
// Whether the attribute also takes an optional bool (an option holding a
// bool, none clearing the attribute).
bool admits_option_bool(std::uint16_t storage_key);

}  // namespace kernel::attributes
