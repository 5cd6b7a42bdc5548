#include "front/core/view_change.h"

#include <bit>

namespace front::core {

std::uint32_t ViewChange::presence_mask() const {
  std::uint32_t m = 0;
  if (screen) m |= 1u << 0;
  if (insets) m |= 1u << 1;
  if (regions) m |= 1u << 2;
  if (size) m |= 1u << 3;
  if (segments) m |= 1u << 4;
  if (keyboard) m |= 1u << 5;
  if (!blocks.empty()) m |= 1u << 6;
  if (aspectFit) m |= 1u << 7;
  if (windowMode) m |= 1u << 8;
  return m;
}

std::vector<std::uint8_t> ViewChange::message() const {
  std::vector<std::uint32_t> words;
  auto f = [&](double d) { words.push_back(std::bit_cast<std::uint32_t>(static_cast<float>(d))); };
  auto rect = [&](const ViewRect& r) {
    // Normalised: a negative width or height is folded into the origin.
    double x = r.width < 0 ? r.x + r.width : r.x, w = r.width < 0 ? -r.width : r.width;
    double y = r.height < 0 ? r.y + r.height : r.y, h = r.height < 0 ? -r.height : r.height;
    f(x);
    f(y);
    f(w);
    f(h);
  };
  words.push_back(presence_mask());
  Size s = screen && *screen ? **screen : Size{};
  Insets in = insets.value_or(Insets{});
  Size v = size.value_or(Size{});
  for (double d : {s.width, s.height, in.top, in.right, in.bottom, in.left, v.width, v.height}) f(d);
  const std::vector<double>* region_values = regions && *regions ? &**regions : nullptr;
  words.push_back(region_values ? static_cast<std::uint32_t>(region_values->size()) : 0);
  if (region_values)
    for (double d : *region_values) f(d);
  if (segments) {
    words.push_back(static_cast<std::uint32_t>(segments->size()));
    for (const auto& r : *segments) rect(r);
  }
  if (keyboard) f(*keyboard);
  if (aspectFit) rect(aspectFit->value_or(ViewRect{}));
  if (windowMode) words.push_back(*windowMode);
  std::vector<std::uint8_t> out;
  out.reserve(words.size() * 4 + blocks.size());
  for (std::uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  out.insert(out.end(), blocks.begin(), blocks.end());
  return out;
}

}  // namespace front::core
