#pragma once
// An attribute's name as debug texts write it: in upper camel case
// ("imageSource" is written ImageSource). A retired key writes nothing.

#include <string>

#include "kernel/attributes/attributes.h"

namespace kernel::attributes {

void write_attribute_debug_name(AttributeKey key, std::string& out);

}  // namespace kernel::attributes
