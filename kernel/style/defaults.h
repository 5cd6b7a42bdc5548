#pragma once
// Named defaults: "-loram-" and a name stands for a whole declaration value
// that differs by platform design.

#include <optional>
#include <string_view>
#include <variant>

#include "kernel/style/schema.gen.h"
#include "kernel/style/text_style.h"
#include "kernel/style/value.h"

namespace kernel::style {

const NamedDefaultRow* find_named_default(std::string_view name);
const DefaultValue& default_value_for_variant(const NamedDefaultRow& row, DesignVariant variant);
// The input the parser reads in place of the declaration, or no value.
std::optional<StyleInput> default_to_raw_value(PropertyId property, const DefaultValue& value);

struct NoNamedDefault {};
struct NamedDefaultNoValue {};
using NamedDefaultResult = std::variant<NoNamedDefault, NamedDefaultNoValue, StyleInput>;
NamedDefaultResult resolve_named_default(PropertyId property, const StyleInput& input);

}  // namespace kernel::style
