#pragma once
// Style colours resolved to one 32-bit RGBA (0xRRGGBBAA) for the light or
// the dark appearance: the session theme's overrides first, then the
// platform colours the host reported, then the built-in values.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/style/color.h"

namespace kernel::arena {

using Rgba = std::uint32_t;

// The process-wide map of the platform colours the host resolved, keyed by
// (system role or named colour, index, appearance). The host call writes it;
// colour resolution reads it.
enum class HostColorKind : std::uint8_t { Role = 0, Named = 1 };
struct HostColorEntry {
  HostColorKind kind = HostColorKind::Role;
  std::uint16_t index = 0;
  bool dark = false;
  Rgba rgba = 0;
};
void set_host_colors(const std::vector<HostColorEntry>& entries);
void clear_host_colors();

std::optional<style::Color> theme_color_override(const style::Color& color);
std::optional<Rgba> host_color_lookup(const style::Color& color, bool dark);
struct ColorPair {
  std::uint8_t kind = 2;  // 0 one colour, 1 light and dark, other: unresolvable
  Rgba first = 0, second = 0;
};
ColorPair color_pair_of(const style::Color& color);
Rgba resolve_color_rgba(const style::Color& color, bool dark);

// The role "AccentColor" names (6).
std::uint8_t accent_role();
bool is_tint_role(std::uint8_t role);

}  // namespace kernel::arena
