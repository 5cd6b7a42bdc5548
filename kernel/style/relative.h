#pragma once
// Relative lengths read from text, and declared values resolved again to
// pixels when their context (root font size, font size, viewport, container,
// hairline) is known.

#include <optional>
#include <string_view>

#include "kernel/style/resolve.h"
#include "kernel/style/value.h"

namespace kernel::style {

std::optional<RelativeLength> parse_relative_length(std::string_view text);
std::optional<StyleLength> parse_relative_unit_length(std::string_view text);
std::optional<float> parse_cell_length(std::string_view text);

struct RelativeContext {
  float root_size = 16;
  float font_size = 16;
  float hairline = 1;
};
float relative_unit_factor(RelativeLength::Kind kind, std::uint8_t payload, const ResolveEnv& env,
                           const RelativeContext& cx);
float resolve_declared_length(const DeclaredValue& value, PropertyId property,
                              const ResolveEnv& env, const RelativeContext& cx);

}  // namespace kernel::style
