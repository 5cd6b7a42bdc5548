#pragma once
// The kernel schema's node props: keys 0 to 394, their names, how a value of
// each is stored, and which take an optional bool. The table itself lives in
// kernel/tools/node_props.txt.

#include <cstdint>
#include <optional>
#include <string_view>

// The table, and the keys by name (`kernel::node_props::key::text`).
#include "kernel/node_props/table.gen.h"

namespace kernel::node_props {

enum class PropKind : std::uint8_t { Str = 0, Bool = 1, Int = 2, Num = 3 };

// Storage keys are the prop keys themselves; kNoStorage marks a key that has
// none (a retired key, or one past the table).
inline constexpr std::uint16_t kNoStorage = 65535;
inline constexpr std::uint16_t kLastPropKey = 394;

// The storage key of `key`, or kNoStorage.
std::uint16_t prop_storage_index(std::uint16_t key);
// The kind of a storage key; a key without storage is a programming fault.
PropKind prop_kind(std::uint16_t storage_key);
// The prop's name; none for a key without storage.
std::optional<std::string_view> prop_name(std::uint16_t key);
// Whether the prop also takes an optional bool (an option holding a bool,
// none clearing the prop).
bool admits_option_bool(std::uint16_t storage_key);

}  // namespace kernel::node_props
