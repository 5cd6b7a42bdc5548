#include "kernel/arena/colors.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <tuple>

#include "color/color.h"
#include "kernel/style/color_text.h"
#include "kernel/style/named_colors.h"
#include "kernel/style/schema.gen.h"
#include "kernel/style/wide.h"

namespace kernel::arena {

namespace {

using Key = std::tuple<std::uint8_t, std::uint16_t, bool>;

struct HostColors {
  std::shared_mutex lock;
  std::map<Key, Rgba> map;
};
HostColors& host_colors() {
  static HostColors* h = new HostColors;
  return *h;
}

constexpr std::uint8_t kRoleCount = 44;

std::optional<style::Color> theme_entry(std::uint8_t role) {
  auto roles = style::current_session_roles();
  for (const auto& [r, c] : roles->overrides)
    if (r == role) return c;
  return std::nullopt;
}

std::uint8_t byte_of(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}
// One side of a wide colour as 8-bit sRGB, converted from its space and
// clipped into the sRGB gamut.
std::optional<Rgba> record_rgba(const style::ColorRecord& r) {
  std::uint8_t a = static_cast<std::uint8_t>(std::min(std::lround(r.alpha * 255.0), 255L));
  if (r.kind == style::ColorRecord::Plain)
    return (Rgba{r.r} << 24) | (Rgba{r.g} << 16) | (Rgba{r.b} << 8) | a;
  if (r.kind != style::ColorRecord::Wide) return std::nullopt;
  color::Rgba8 c = color::color_to_srgb8(style::absolute_of(r));
  return (Rgba{c.r} << 24) | (Rgba{c.g} << 16) | (Rgba{c.b} << 8) | a;
}

}  // namespace

void set_host_colors(const std::vector<HostColorEntry>& entries) {
  HostColors& h = host_colors();
  std::unique_lock lock(h.lock);
  for (const HostColorEntry& e : entries)
    h.map[{static_cast<std::uint8_t>(e.kind), e.index, e.dark}] = e.rgba;
  style::advance_appearance_counter();
}

void clear_host_colors() {
  HostColors& h = host_colors();
  std::unique_lock lock(h.lock);
  h.map.clear();
  style::advance_appearance_counter();
}

std::uint8_t accent_role() {
  static const std::uint8_t role = style::parse_accent_color_keyword("AccentColor").value_or(255);
  return role;
}

bool is_tint_role(std::uint8_t role) {
  if (role == accent_role()) return true;
  if (role >= kRoleCount) return false;
  return style::kColorRoles[role].ios_name.starts_with("@tint") &&
         (role == 2 || role == 11 || role == 19 || role == 43);
}

std::optional<style::Color> theme_color_override(const style::Color& color) {
  if (color.kind != style::ColorKind::Role) return std::nullopt;
  auto r = static_cast<std::uint8_t>(color.index);
  std::uint8_t accent = accent_role();
  if (r != accent && is_tint_role(r) && theme_entry(accent)) r = accent;
  auto entry = theme_entry(r);
  if (!entry) return std::nullopt;
  if (entry->kind == style::ColorKind::Role) {
    auto t = static_cast<std::uint8_t>(entry->index);
    if (t == r) return std::nullopt;
    if (is_tint_role(t)) {
      if (r == accent) return std::nullopt;
      auto a = theme_entry(accent);
      if (a && !(a->kind == style::ColorKind::Role && is_tint_role(static_cast<std::uint8_t>(a->index))))
        return a;
      return style::Color::role(t);
    }
    // One step inside the theme.
    if (auto next = theme_entry(t); next && next->kind != style::ColorKind::Role) return next;
  }
  return entry;
}

std::optional<Rgba> host_color_lookup(const style::Color& color, bool dark) {
  std::uint8_t kind;
  if (color.kind == style::ColorKind::Role)
    kind = static_cast<std::uint8_t>(HostColorKind::Role);
  else if (color.kind == style::ColorKind::Named)
    kind = static_cast<std::uint8_t>(HostColorKind::Named);
  else
    return std::nullopt;
  HostColors& h = host_colors();
  std::shared_lock lock(h.lock);
  auto it = h.map.find({kind, color.index, dark});
  if (it == h.map.end()) return std::nullopt;
  return it->second;
}

ColorPair color_pair_of(const style::Color& color) {
  switch (color.kind) {
    case style::ColorKind::Rgba:
      return {0, color.rgba, color.rgba};
    case style::ColorKind::LightDark:
      return {1, color.rgba, color.dark};
    case style::ColorKind::Role: {
      std::uint16_t index = color.index;
      if (auto t = theme_entry(static_cast<std::uint8_t>(index))) {
        if (t->kind != style::ColorKind::Role) return color_pair_of(*t);
        index = t->index;
      }
      if (index >= kRoleCount) return {0, 0, 0};
      return {1, style::kColorRoles[index].light, style::kColorRoles[index].dark};
    }
    case style::ColorKind::Named: {
      auto entry = style::named_color_entry(color.index);
      if (!entry) return {0, 0, 0};
      return color_pair_of(entry->fallback);
    }
    case style::ColorKind::Wide: {
      auto entry = style::wide_color_entry(color.index);
      if (!entry) return {0, 0, 0};
      auto light = record_rgba(entry->light);
      if (!light) return {0, 0, 0};
      if (!entry->dark_wide && entry->dark.kind == entry->light.kind &&
          entry->dark.r == entry->light.r && entry->dark.g == entry->light.g &&
          entry->dark.b == entry->light.b && entry->dark.alpha == entry->light.alpha &&
          entry->dark.components[0] == entry->light.components[0])
        return {0, *light, *light};
      auto dark = record_rgba(entry->dark);
      return {1, *light, dark.value_or(*light)};
    }
    case style::ColorKind::LinearRgb: {
      Rgba out = 0;
      for (int i = 0; i < 3; ++i) {
        double c = color.linear[static_cast<std::size_t>(i)] / 2048.0;
        out |= Rgba{byte_of(color::srgb_encode(c))} << (24 - 8 * i);
      }
      return {0, out | color.alpha, out | color.alpha};
    }
    default:
      return {2, 0, 0};
  }
}

Rgba resolve_color_rgba(const style::Color& color, bool dark) {
  style::Color c = color;
  // A theme that maps roles onto each other is followed a bounded number of
  // steps; a cyclic theme ends as the built-in value.
  for (int step = 0; step < kRoleCount; ++step) {
    auto next = theme_color_override(c);
    if (!next) break;
    c = *next;
  }
  if (auto host = host_color_lookup(c, dark)) return *host;
  ColorPair p = color_pair_of(c);
  if (p.kind == 1) return dark ? p.second : p.first;
  if (p.kind == 0) return p.first;
  return 0;
}

}  // namespace kernel::arena
