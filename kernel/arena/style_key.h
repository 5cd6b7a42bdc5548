#pragma once
// The canonical key bytes of one extended or visual property of a computed
// style: equal values give equal bytes and different values different bytes
// within one process, so that equal styles can share one record.

#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/style/computed.h"

namespace kernel::arena {

void append_key_text(std::string& key, std::string_view text);
void append_length_key(std::string& key, const style::StyleLength& length);
void append_color_key(std::string& key, const style::Color& color);
void append_optional_color_key(std::string& key, const style::OptionalColor& color);
void append_optional_int_key(std::string& key, const style::ZIndex& value);

// Appends any property's value bytes, by the form its value is stored in.
void append_field_key_bytes(const style::ComputedStyle& style, style::PropertyId property, std::string& key);

// Appends the property's bytes. A property of the core group, or an id past
// the table, is an internal fault: the key writer keys those itself.
void write_property_key_bytes(const style::ComputedStyle& style, style::PropertyId property,
                              std::string& key);

}  // namespace kernel::arena
