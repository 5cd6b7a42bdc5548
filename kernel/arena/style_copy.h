#pragma once
// Copies of chosen properties between computed styles (values block by
// block, declarations, the declared set), one property forced to a number,
// and the equality of computed values.

#include "kernel/style/computed.h"
#include "kernel/style/parser.h"

namespace kernel::arena {

// The properties held by each block, as masks.
const style::PropertySet& core_group();
const style::PropertySet& extended_group();
const style::PropertySet& visual_group();

// Copies the values of `set` from `source` into `target`, their
// declarations, and adds `set` to the target's declared set. An empty set
// changes nothing. A side block that neither style has stays unallocated.
void copy_set_properties(style::StyleRecord& target, const style::StyleRecord& source,
                         const style::PropertySet& set);
void replace_declarations_in_set(style::StyleRecord& target, const style::DeclarationList& source,
                                 const style::PropertySet& set);
// Forces the property to the number as if it had been written (line_height
// as px); false when it does not parse or is already in force.
bool override_property_number(style::StyleRecord& target, style::PropertyId property, float value);

// By IEEE equality (NaN never equal), calc() lengths by the identity of
// their shared expression.
bool computed_value_equal(const style::StyleValue& a, const style::StyleValue& b);

}  // namespace kernel::arena
