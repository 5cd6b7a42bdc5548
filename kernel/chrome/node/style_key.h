#pragma once
// The key under which the shared style store keeps one copy of each
// distinct style: two property sets, then the value bytes of every property
// of the first set, then the style's relative values.

#include <string>

#include "kernel/style/computed.h"

namespace kernel::chrome {

void write_property_set(std::string& out, const style::PropertySet& set);
// Values are read from `override_style` for the properties it declares,
// else from `base`.
void write_style_key(const style::StyleRecord& base, const style::PropertySet& set,
                     const style::PropertySet& second, const style::StyleRecord& override_style,
                     std::string& out);
void write_relative_values(const style::DeclarationList& declarations, std::string& out);

}  // namespace kernel::chrome
