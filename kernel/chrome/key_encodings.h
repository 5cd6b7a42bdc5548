// Binary encodings of the style interning key for the value kinds that are
// not single keyword bytes: colours, optional colours, line height, z-index,
// floats and float pairs, easings, transition lists and the grid
// properties. All little-endian; the key is never decoded, so what matters is
// that equal values give equal bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/style/computed.h"
#include "motion/animation_text.h"
#include "motion/transition_text.h"

namespace kernel::chrome {

// A u32 byte length, then the bytes.
void write_text_bin(std::string& buf, std::string_view text);
// A kind byte and its payload; a table handle without an entry is written as
// transparent (kind 0, value 0).
void write_color_bin(std::string& buf, const style::Color& color);
void write_optional_color_bin(std::string& buf, const std::optional<style::Color>& color);
void write_line_height_bin(std::string& buf, const style::LineHeight& height);
// Kind 1: an integer follows; any other kind is auto.
void write_z_index_bin(std::string& buf, std::uint8_t kind, std::int32_t value);
void write_f32_bin(std::string& buf, float value);
void write_f32_pair_bin(std::string& buf, float first, float second);
// Codes: linear 0 to ease-in-out 4, cubic-bezier 5, steps 6, spring 7,
// linear() stop list 8.
void write_easing_bin(std::string& buf, const motion::Timing& easing);
// The transition's property code: all 0, a property p of the motion table
// p + 1, the border-colour group 36 (apart from every other code).
std::uint8_t transition_key_code(std::uint8_t property);
void write_transitions_bin(std::string& buf, const motion::TransitionList& transitions);
// One of grid_auto_flow, justify_items (keyword bytes), the two templates
// (their text as stored) and grid_column, grid_row (placement text); the
// defaults when the property is not one of them held by the style.
void write_grid_property_bin(std::string& buf, const style::ComputedStyle& style, style::PropertyId property);

// An animation list in full: timing, keyframes and each keyframe's values,
// for `animation`, `exit_animation` and the view-transition animations.
void write_animations_bin(std::string& buf, const motion::AnimationList& animations);

}  // namespace kernel::chrome
