#include "kernel/node_props/node_props.h"

#include "base/fault.h"
#include "kernel/node_props/table.gen.h"

namespace kernel::node_props {

static_assert(gen::kPropKeyCount == kLastPropKey + 1);

std::uint16_t prop_storage_index(std::uint16_t key) {
  if (key >= gen::kPropKeyCount || !gen::kPropRows[key].live) return kNoStorage;
  return key;
}

PropKind prop_kind(std::uint16_t storage_key) {
  base::check(prop_storage_index(storage_key) != kNoStorage, "prop kind of a key without storage");
  return static_cast<PropKind>(gen::kPropRows[storage_key].kind);
}

std::optional<std::string_view> prop_name(std::uint16_t key) {
  if (prop_storage_index(key) == kNoStorage) return std::nullopt;
  return gen::kPropRows[key].name;
}

bool admits_option_bool(std::uint16_t storage_key) {
  return prop_storage_index(storage_key) != kNoStorage && gen::kPropRows[storage_key].optbool;
}

}  // namespace kernel::node_props
