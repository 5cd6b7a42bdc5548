#include "kernel/attributes/attributes.h"

#include "base/fault.h"
#include "kernel/attributes/table.gen.h"

namespace kernel::attributes {

static_assert(gen::kAttributeKeyCount == kLastAttributeKey + 1);

std::uint16_t attribute_storage_index(AttributeKey key) {
  if (key >= gen::kAttributeKeyCount || !gen::kAttributeRows[key].live) return kNoStorage;
  return key;
}

AttributeKind attribute_kind(std::uint16_t storage_key) {
  base::check(attribute_storage_index(storage_key) != kNoStorage,
              "attribute kind of a key without storage");
  return static_cast<AttributeKind>(gen::kAttributeRows[storage_key].kind);
}

std::optional<std::string_view> attribute_name(AttributeKey key) {
  if (attribute_storage_index(key) == kNoStorage) return std::nullopt;
  return gen::kAttributeRows[key].name;
}

bool admits_option_bool(std::uint16_t storage_key) {
  return attribute_storage_index(storage_key) != kNoStorage &&
         gen::kAttributeRows[storage_key].optbool;
}

}  // namespace kernel::attributes
