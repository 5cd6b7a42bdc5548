#pragma once
// Paint of SVG shapes and text: `fill` and `stroke` turned into nothing, a
// colour, a gradient (its `href` templates followed, its stops gathered, its
// geometry resolved) or an expanded pattern tile; and the shape content of
// the scene, with its dashes and the budget charges of paints, patterns and
// dashing.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "kernel/svg/scene.h"

namespace kernel::svg {

// What resolving a gradient reference gives.
struct SolidPaint {
  style::Color color;
  float opacity = 1;
};
struct PaintsNothing {};
struct NotAGradient {};  // the paint's fallback applies
using GradientOutcome = std::variant<GradientServer, SolidPaint, PaintsNothing, NotAGradient>;

// Template chains hold at most this many gradients or patterns.
inline constexpr std::size_t kMaxTemplateChain = 16;

// The gradient `reference` names from the referring element; `box` is the
// element's object bounding box (none for text).
GradientOutcome resolve_gradient(arena::Arena& arena, std::uint32_t referrer, std::string_view reference,
                                 const std::optional<SceneRect>& box, float viewport_width, float viewport_height);
// The attribute of the first slot of the chain that carries it.
std::optional<std::string_view> gradient_chain_attribute(const arena::Arena& arena,
                                                         const std::vector<std::uint32_t>& chain,
                                                         arena::AttributeKey key);

// The radial geometry lengths of a node's computed style, or of the default
// style when the node has none.
style::StyleLength gradient_cx_value(const style::StyleRecord* style);
style::StyleLength gradient_cy_value(const style::StyleRecord* style);
style::StyleLength gradient_r_value(const style::StyleRecord* style);

// A pattern reference resolved for one painted element.
struct NoPattern {};     // not a pattern (or one with an empty tile): the paint server decides
struct EmptyPattern {};  // a pattern that yields nothing
using PatternSlot = std::variant<NoPattern, EmptyPattern, PatternTile>;

struct PaintContext {
  arena::Arena& arena;
  SvgBudget& budget;
  const style::StyleRecord& style;  // the element's derived style
  std::uint32_t referrer = 0;       // the element's external id
  bool hidden = false;              // the element paints nothing
  std::optional<SceneRect> box;     // its object bounding box
  float viewport_width = 0, viewport_height = 0;
  float stroke_outset = 0;  // how far a stroke reaches past the box
  Transform2D transform;    // its total transform
};

// A shape's fill (`stroking` false) or stroke.
ResolvedPaint resolve_shape_paint(const PaintContext& context, const style::Paint& paint, PatternSlot pattern,
                                  bool stroking, float opacity);
// A run of text's fill or stroke: no patterns, no bounding-box gradients, no
// surface charge.
ResolvedPaint resolve_text_paint(const PaintContext& context, const style::Paint& paint, float opacity);
// Whether the declared `fill` and `stroke` paint at all, and the stroke and
// pointer keywords of the element's style, as shapes and text runs carry them.
void take_paint_flags(ShapeContent& shape, const style::StyleRecord& s, const style::Paint& fill,
                      const style::Paint& stroke);
void take_paint_flags(TextRun& run, const style::StyleRecord& s, const style::Paint& fill, const style::Paint& stroke);

// The pattern a paint references, expanded for the element whose world
// transform and path bounds are given.
PatternSlot resolve_pattern_slot(SceneBuilder& b, std::uint32_t slot, const style::Paint& paint,
                                 const std::optional<SceneRect>& box, float viewport_width, float viewport_height,
                                 const Transform2D& world);

// The shape content of a basic shape element; none when it has no geometry
// or a limit is passed.
std::optional<ShapeContent> build_scene_shape(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& style,
                                              float viewport_width, float viewport_height, const Transform2D& world);

// A paint as compact text ("#ff0000ff@0.5", "linear[...]", "pattern[...]",
// "none"), for tests and diagnostics.
std::string describe_paint(const ResolvedPaint& paint);

}  // namespace kernel::svg
