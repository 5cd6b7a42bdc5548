#pragma once
// An SVG element's style as the scene sees it: derived again from the node's
// own style and the style its SVG parent passes down (for the content of a
// copy, the copy's), with the inherited properties the element does not
// declare taken from that parent and a relative font weight resolved. The
// arena is never changed: the result is a private copy sharing its blocks.

#include <cstdint>
#include <string_view>

#include "kernel/arena/node.h"
#include "kernel/style/computed.h"

namespace kernel::svg {

// An element's computed keyword, the keyword's byte in the property's table
// and its computed number.
std::string_view keyword_of(const kernel::style::StyleRecord& s, kernel::style::PropertyId p);
std::uint8_t keyword_byte(const kernel::style::StyleRecord& s, kernel::style::PropertyId p);
float number_of(const kernel::style::StyleRecord& s, kernel::style::PropertyId p);

// The properties an SVG element inherits from its SVG parent.
const kernel::style::PropertySet& svg_inherited_properties();

kernel::style::StyleRecord derive_svg_style(const kernel::style::StyleRecord& node_style,
                                            const arena::AttributeList& attributes,
                                            const kernel::style::StyleRecord& parent);

}  // namespace kernel::svg
