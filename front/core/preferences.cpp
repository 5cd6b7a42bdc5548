#include "front/core/preferences.h"

namespace front::core {

std::optional<Preferences::DisplayMode> Preferences::display_mode(std::uint32_t raw) {
  if (raw > 6) return std::nullopt;
  return static_cast<DisplayMode>(raw);
}

Preferences Preferences::build(bool reduce_motion, bool reduce_transparency, std::string_view contrast, bool dark,
                               std::uint32_t preset_bits, std::string_view gamut, std::uint32_t display,
                               std::string_view screen_reader, bool full_screen) {
  std::uint32_t v = preset_bits;
  if (reduce_motion) v |= 1u << 0;
  if (reduce_transparency) v |= 1u << 1;
  v |= ((display >> 8) & 0xFF) << 11;
  if (contrast == "more" || contrast == "custom") v |= 1u << 2;
  if (contrast == "less" || contrast == "custom") v |= 1u << 3;
  if (dark) v |= 1u << 4;
  if (gamut == "p3") v |= 1u << 8;
  if (gamut == "rec2020") v |= 1u << 9;
  if (display & 1) v |= 1u << 10;
  if (display & (1u << 16)) v |= 1u << 14;
  if (screen_reader == "off") v |= 1u << 17;
  if (screen_reader == "on") v |= 1u << 18;
  if (full_screen) v |= 1u << 28;
  return Preferences{v};
}

namespace navigation_back {
std::optional<Way> way(std::optional<std::uint32_t> target, bool has_candidates, bool handles_navigate,
                       const std::function<std::optional<std::string>()>& destination) {
  if (target) return Way{Way::Kind::press, *target, {}};
  if (has_candidates) return std::nullopt;
  auto d = destination();
  if (!d || d->empty()) return std::nullopt;
  if (handles_navigate) return Way{Way::Kind::navigate, 0, *d};
  return Way{Way::Kind::pop, 0, {}};
}
}  // namespace navigation_back

std::optional<std::string> non_empty(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

}  // namespace front::core
