#pragma once
// Small value types the host exchanges with the runtime: the packed display
// preferences, the way a back request is carried out, and the constant
// batches of calls that have no runtime entry.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace front::core {

struct Preferences {
  enum class DisplayMode : std::uint8_t {
    standalone = 0, browser, fullscreen, minimalUI, windowControlsOverlay, pictureInPicture, tabbed
  };
  static std::optional<DisplayMode> display_mode(std::uint32_t raw);

  std::uint32_t rawValue = 0;

  // `display` packs bit 0 the high-dynamic-range flag, bits 8..15 the display
  // mode, bit 16 the extra flag.
  static Preferences build(bool reduce_motion, bool reduce_transparency, std::string_view contrast, bool dark,
                           std::uint32_t preset_bits, std::string_view gamut, std::uint32_t display,
                           std::string_view screen_reader, bool full_screen);
  bool operator==(const Preferences&) const = default;
};

namespace navigation_back {
// How a back request is carried out: press the target node, ask the node's
// "navigate" handler for the destination, or pop the navigation stack.
struct Way {
  enum class Kind : std::uint8_t { press, navigate, pop } kind = Kind::pop;
  std::uint32_t target = 0;     // press
  std::string destination;      // navigate
  bool operator==(const Way&) const = default;
};

// The eligible candidate of least order (the first on ties), or none.
template <typename C>
std::optional<C> target(const std::optional<std::string>& key, const std::vector<C>& candidates,
                        const std::function<std::uint32_t(const C&)>& order,
                        const std::function<std::string(const C&)>& key_of,
                        const std::function<bool(const C&)>& accepts, const std::function<bool(const C&)>& prefers,
                        const std::function<bool(const C&)>& fallback_rejects,
                        const std::function<bool(const C&)>& excludes) {
  if (!key || key->empty()) return std::nullopt;
  std::vector<const C*> matches;
  for (const auto& c : candidates)
    if (key_of(c) == *key && accepts(c)) matches.push_back(&c);
  std::vector<const C*> preferred;
  for (auto* c : matches)
    if (prefers(*c)) preferred.push_back(c);
  if (preferred.empty())
    for (auto* c : matches)
      if (!fallback_rejects(*c)) preferred.push_back(c);
  const C* best = nullptr;
  for (auto* c : preferred) {
    if (excludes(*c)) continue;
    if (!best || order(*c) < order(*best)) best = c;
  }
  if (!best) return std::nullopt;
  return *best;
}

std::optional<Way> way(std::optional<std::uint32_t> target, bool has_candidates, bool handles_navigate,
                       const std::function<std::optional<std::string>()>& destination);
}  // namespace navigation_back

std::optional<std::string> non_empty(const std::optional<std::string>& text);

}  // namespace front::core
