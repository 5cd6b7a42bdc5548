#include "kernel/chrome/node/control_content.h"

#include <limits>

#include "kernel/arena/controls.h"
#include "kernel/style/schema.gen.h"

namespace kernel::chrome {

namespace prop = kernel::style::prop;
using arena::Arena;
using arena::NodeKind;

namespace {
constexpr std::uint8_t kDisplayNone = 3;
}

bool hidden_within_pressable(const Arena& a, std::uint32_t slot) {
  for (std::optional<std::uint32_t> n = slot; n; n = a.parent_of(*n)) {
    if (*n != slot) {
      if (a.kind_of(*n) == NodeKind::Pressable) return false;
      if (a.kind_of(*n) == NodeKind::Control &&
          arena::input_control_kind(NodeKind::Control, a.attributes_of(*n)) == arena::ControlKind::Button)
        return false;
    }
    const style::StyleRecord& r = a.style_of(*n);
    if (r.declared.has(prop::visibility)) return arena::computed_keyword(r, prop::visibility) != 0;
  }
  return false;
}

bool counts_as_control_content(const Arena& a, std::uint32_t slot) {
  if (arena::computed_keyword(a.style_of(slot), prop::display) == kDisplayNone) return false;
  NodeKind k = a.kind_of(slot);
  if (k != NodeKind::Text && k != NodeKind::Image) return true;
  return !hidden_within_pressable(a, slot);
}

BoundsRect transformed_bounds(const BoundsRect& r, const AffineTransform& t) {
  double a = t.a, b = t.b, c = t.c, d = t.d, tx = t.tx, ty = t.ty;
  double min_x = std::numeric_limits<double>::max(), min_y = min_x;
  double max_x = -min_x, max_y = -min_x;
  for (auto [x, y] : {std::pair{r.x, r.y}, std::pair{r.x + r.width, r.y}, std::pair{r.x, r.y + r.height},
                      std::pair{r.x + r.width, r.y + r.height}}) {
    double mx = a * x + c * y + tx, my = b * x + d * y + ty;
    // Comparisons that a NaN never passes leave the bounds as they were.
    if (mx < min_x) min_x = mx;
    if (mx > max_x) max_x = mx;
    if (my < min_y) min_y = my;
    if (my > max_y) max_y = my;
  }
  return {min_x, min_y, max_x - min_x, max_y - min_y};
}

}  // namespace kernel::chrome
