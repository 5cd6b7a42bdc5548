#pragma once
// Readers of single properties: named safe-area lengths, the safe area's
// aspect fit, the lift shape, the decoration thickness, the vertical anchors,
// and the flag and switch properties of the safe area, margins and lists.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/style/computed.h"

namespace kernel::style {

std::optional<SafeAreaProperties> parse_safe_area_properties(std::string_view text);
std::optional<AspectFit> parse_safe_area_aspect_fit(std::string_view text);
// A refusal carries a reason, or an empty one.
std::expected<LiftShape, std::string_view> parse_lift_shape(std::string_view text);
std::optional<DecorationThickness> parse_decoration_thickness(std::string_view text);
std::optional<std::uint8_t> parse_anchor_edge(std::string_view text);
// The flag and switch properties; nothing for the other properties.
bool is_flag_or_switch_property(PropertyId p);
std::optional<std::uint32_t> parse_flag_or_switch(PropertyId p, std::string_view text);

void write_safe_area_properties(std::string& out, const SafeAreaProperties& v);
void write_aspect_fit(std::string& out, const AspectFit& v);
void write_lift_shape(std::string& out, const LiftShape& v);
void write_decoration_thickness(std::string& out, const DecorationThickness& v);
void write_anchor_edge(std::string& out, std::uint32_t v);
void write_flags(std::string& out, PropertyId p, std::uint32_t bits);

}  // namespace kernel::style
