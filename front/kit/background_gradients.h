#pragma once
// A node's background gradients. The kit paints none itself: each gradient
// value goes to the painter the gradient product registered, and the node
// view works with the gradient objects it answers: which gradients a node
// has, whether layers can show them or they must be drawn, the order they
// are drawn in and the rectangle they are positioned in.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "front/core/batch_op.h"
#include "front/core/batch_value.h"

namespace front::kit {

using AccentColor = std::array<double, 4>;

// A gradient as the product answers it (the parts the kit calls on).
class BoxGradient {
 public:
  virtual ~BoxGradient() = default;
  // Whether a plain gradient layer can show it.
  virtual bool layerable() const = 0;
  // Whether, as a mask, it must be rasterised into an image first.
  virtual bool rasterisedMask() const = 0;
  // Draws into the caller's graphics context (opaque here).
  virtual void draw(void* context, bool dark, const core::Rect& area) const = 0;
};

using GradientPainter =
    std::function<std::shared_ptr<const BoxGradient>(const core::BatchValue& value, const AccentColor& accent)>;
using Gradients = std::vector<std::shared_ptr<const BoxGradient>>;

namespace background {

// The gradients of "background_image": each element of a list in order,
// else the whole value; none without a painter.
Gradients gradients(const core::ValueMap& style, const GradientPainter& painter, const AccentColor& accent);

// "background_attachment" is the keyword "fixed".
bool is_fixed(const core::ValueMap& style);

// The rectangle gradients are positioned in: the window's content bounds (in
// the view's coordinates) for a fixed background in a window, else the
// paint bounds less the border widths.
core::Rect positioning_area(const core::ValueMap& style, const core::Rect& paint_bounds,
                            const std::optional<core::Rect>& window_content);

// Whether the background must be drawn rather than left to layers.
bool must_draw(bool fixed, const Gradients& gradients);

// Draws the gradients last to first; nothing when the view hosts a surface
// or is hidden.
void draw(const Gradients& gradients, void* context, bool hosts_surface, bool visible, bool dark,
          const core::Rect& area);

// How a gradient serves as a node's mask: rasterised into an image mask
// (whose own mask is the mask it replaces) or shown by a plain gradient layer
// the painter configures.
struct MaskPlan {
  enum class Kind : std::uint8_t { image, layer } kind = Kind::layer;
  core::Rect frame;   // the node layer's bounds
  double scale = 2;   // the backing scale the image is rendered at
  bool dark = false;  // the appearance it is rendered for
  bool operator==(const MaskPlan&) const = default;
};
// `one_point` is one point of the view converted to backing pixels (width and
// height), none when the view is in no window: the scale is the larger of
// their magnitudes, else 2.
double backing_scale(const std::optional<std::pair<double, double>>& one_point);
MaskPlan mask_plan(const BoxGradient& gradient, const core::Rect& layer_bounds,
                   const std::optional<std::pair<double, double>>& one_point, bool dark);

// Whether a style value changes with the appearance: a light/dark colour,
// a map with "css", "dark" or "pd", or a list or map holding such a value.
bool changes_with_appearance(const core::BatchValue& value);

}  // namespace background
}  // namespace front::kit
