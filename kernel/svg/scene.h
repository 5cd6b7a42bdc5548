#pragma once
// The scene of one SVG island: the `Svg` node and its subtree turned into a
// tree of rendered items, each with its own and its total transform, its
// opacity and blending, and the ids the front end hit-tests with. The builder
// reads the arena and the running motions and never changes either.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/style/computed.h"
#include "kernel/svg/budget.h"
#include "kernel/svg/instance_keys.h"
#include "kernel/svg/transform.h"

namespace kernel::svg {

// The animated property kinds the scene reads from running motions.
enum class MotionKind : std::uint8_t {
  Translate = 0,
  Scale = 1,
  Rotate = 2,
  Opacity = 3,
  DashOffset = 5,
  Color = 7,
  Fill = 9,
  Stroke = 10,
  Visibility = 27,
};

// How the scene reads running motions; the host implements it over the
// motion engine. Every answer is for the node's slot and generation.
class MotionSampler {
 public:
  virtual ~MotionSampler() = default;
  // The current value of the node's running motion of the kind; none when
  // no such motion runs.
  virtual std::optional<std::array<double, 4>> current_value(std::uint32_t slot, std::uint32_t generation,
                                                             MotionKind kind) const = 0;
  // The node's animated transform list composed into one matrix.
  virtual std::optional<Transform2D> animated_transform(std::uint32_t slot, std::uint32_t generation) const = 0;
};

// A sampler with no running motions.
class NoMotion final : public MotionSampler {
 public:
  std::optional<std::array<double, 4>> current_value(std::uint32_t, std::uint32_t, MotionKind) const override {
    return std::nullopt;
  }
  std::optional<Transform2D> animated_transform(std::uint32_t, std::uint32_t) const override { return std::nullopt; }
};

// A motion value counts only when all four numbers are finite.
std::optional<std::array<double, 4>> finite_motion(const MotionSampler& motion, std::uint32_t slot,
                                                   std::uint32_t generation, MotionKind kind);

struct SceneItem;

struct GroupContent {
  std::vector<SceneItem> children;
};
struct ViewportContent {
  std::vector<SceneItem> children;
  SceneRect rect;
  std::optional<Transform2D> view_box;  // none: nothing of the viewport is drawn
  bool clips = false;
};
using SceneContent = std::variant<GroupContent, ViewportContent>;

inline constexpr std::uint8_t kNoCursor = 255;

struct SceneItem {
  SceneContent content;
  ElementTransform transform;  // present false: the element has none
  std::uint64_t instance_key = 0;
  std::uint32_t slot = 0, generation = 0;
  Transform2D world;  // the parent's world × the element's own transform
  std::uint32_t external_id = 0;
  float opacity = 1;  // 0..1
  std::uint8_t isolation = 0;
  bool is_copy = false;  // a `use` copy, or a root item of a marker or pattern tile
  std::uint8_t cursor = kNoCursor;
  std::uint8_t blend = 0;
};

struct Scene {
  std::vector<SceneItem> items;
  SceneRect rect;
  std::optional<std::string_view> note;  // the last diagnostic recorded
  std::optional<Transform2D> view_box;   // none: nothing is drawn
  bool clips = false;
  std::optional<SvgBudgetError> error;  // none: built in full
};

inline constexpr std::string_view kForeignObjectNote =
    "`foreignObject` renders on the web only (KDR 1055.000 D13): on this host, position a box over the `svg` instead";

// The state threaded through one scene build.
struct SceneBuilder {
  SceneBuilder(arena::Arena& a, const MotionSampler& m, bool dark) : arena(a), motion(m), dark_appearance(dark) {}

  InstanceKeys keys;  // its instance stack is the chain of copies being expanded
  // Only read; id references fill the arena's resolution memo.
  arena::Arena& arena;
  const MotionSampler& motion;
  std::optional<std::string_view> note;
  SvgBudget limits;
  bool dark_appearance = false;

  bool failed() const { return limits.error.has_value(); }
};

// The scene of one `Svg` node laid out at `rect`.
Scene build_svg_scene(arena::Arena& arena, arena::NodeHandle svg, SceneRect rect, const MotionSampler& motion,
                      bool dark_appearance);

// The style the `Svg` node passes to its children: its own with every
// inherited property resolved, the visibility it inherits (running
// visibility motions included), and its running motions laid over.
style::StyleRecord scene_root_style(const SceneBuilder& b, std::uint32_t svg_slot);

// The items of the node's children in child order.
std::vector<SceneItem> build_child_items(SceneBuilder& b, std::uint32_t parent_slot,
                                         const style::StyleRecord& parent_style, const Transform2D& parent_world,
                                         float viewport_width, float viewport_height);

// One element's item, or none (not rendered, hidden by `display`, or a
// limit passed).
std::optional<SceneItem> build_scene_item(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& parent_style,
                                          const Transform2D& parent_world, float viewport_width,
                                          float viewport_height);

// Copies nested deeper than this are refused.
inline constexpr std::size_t kMaxCopyDepth = 16;

// The element a `use` copies: its "href" is "#" and an id; none when the id
// names nothing, a copy being expanded, or the `use` itself or one of its
// ancestors, or when copies are already nested too deep.
std::optional<std::uint32_t> resolve_use_target(SceneBuilder& b, std::uint32_t use_slot);

// An element's own x, y, width and height against the viewport: positions
// default to 0, sizes to the viewport's; a negative or NaN size becomes 0.
SceneRect viewport_rect(const style::StyleRecord& style, float viewport_width, float viewport_height);
// Where a `use` places the viewport it copies: positions of both summed,
// sizes from the `use`, else the copied element, else the viewport.
SceneRect use_viewport_placement(const style::StyleRecord& use_style, const style::StyleRecord& target_style,
                                 float viewport_width, float viewport_height);

// A nested `svg`: its children under its view box placed at its rectangle.
ViewportContent build_nested_viewport(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& style,
                                      const Transform2D& parent_world, float viewport_width, float viewport_height);
// A `use` copy; none when its reference does not resolve.
std::optional<SceneContent> build_use_instance(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& style,
                                               const Transform2D& parent_world, float viewport_width,
                                               float viewport_height);

// Lays the values of the element's running motions over its style: dash
// offset and visibility.
void apply_motion_overlay(const SceneBuilder& b, std::uint32_t slot, style::StyleRecord& style);

// A stable text of the scene, one item a line, for tests and diagnostics.
std::string describe_scene(const Scene& scene);

}  // namespace kernel::svg
