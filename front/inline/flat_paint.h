#pragma once
// The flat paint of a box: at most a background colour, rounded corners and
// outer shadows. Worked out once when a create or style operation arrives,
// so that such boxes are painted straight from the record; a style that
// needs anything more yields none and the box goes to the full painter.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "front/core/batch_value.h"

namespace front::inline_text {

// A fill colour in the extended sRGB space, components on 0 to 1.
struct FillColor {
  double red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const FillColor&) const = default;
};

// Turns a colour value into components (0 to 255) for one appearance.
using FlatColorResolver =
    std::function<std::optional<std::vector<double>>(const core::BatchValue&, bool dark)>;

struct FlatPaint {
  std::optional<std::vector<double>> light;
  std::optional<std::vector<double>> dark;
  std::shared_ptr<const FillColor> light_fill;
  // The same object as `light_fill` when the appearances agree.
  std::shared_ptr<const FillColor> dark_fill;
  std::array<double, 4> radii{};  // top left, top right, bottom right, bottom left
  bool hidden = false;
  std::optional<core::BatchValue> shadow;
  bool positioned = false;
  bool clips = false;
  bool shadow_paired = false;

  // None when the style needs the full painter.
  static std::optional<FlatPaint> from_style(const core::ValueMap& style,
                                             const FlatColorResolver& resolve);
  // Components on 0 to 255 to a fill; none when absent or not visible.
  static std::shared_ptr<const FillColor> fill(const std::optional<std::vector<double>>& components);

  // The derived fills and the shadow pairing take no part.
  bool operator==(const FlatPaint& other) const;
};

// The style keys that never stop a flat paint.
bool is_paint_neutral_key(std::string_view key);

}  // namespace front::inline_text
