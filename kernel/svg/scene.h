#pragma once
// The scene of one SVG island: the `Svg` node and its subtree turned into a
// tree of rendered items, each with its own and its total transform, its
// opacity and blending, and the ids the front end hit-tests with. The builder
// reads the arena and the running motions and never changes either.

#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/arena/text_runs.h"
#include "kernel/style/computed.h"
#include "kernel/svg/budget.h"
#include "kernel/svg/gradient.h"
#include "kernel/svg/instance_keys.h"
#include "kernel/svg/transform.h"
#include "motion/filter.h"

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
  Radius = 6,
  CentreX = 11,
  CentreY = 12,
  X = 13,
  Y = 14,
  RadiusX = 15,
  RadiusY = 16,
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
  // The node's animated filter list; none when no filter motion runs.
  virtual std::optional<std::vector<motion::FilterItem>> animated_filter(std::uint32_t, std::uint32_t) const {
    return std::nullopt;
  }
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

// The one path a basic shape is drawn, clipped and measured as, in its user
// space; a circle also as itself, so the front end can draw it exactly.
struct ShapeOutline {
  kernel::chrome::Path commands;
  struct Circle {
    float cx = 0, cy = 0, r = 0;
    friend bool operator==(const Circle&, const Circle&) = default;
  };
  std::optional<Circle> circle;
};
struct SceneItem;

// A gradient paint server as the front end draws it.
struct GradientStop {
  style::Color color;
  float offset = 0;   // 0..1, never below the previous stop's
  float opacity = 1;  // 0..1
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};
enum class GradientKind : std::uint32_t { Linear = 0, Radial = 1 };
struct GradientServer {
  std::vector<GradientStop> stops;  // at least two
  // Gradient space to the element's user space: the bounding-box mapping
  // after the gradient's own transform.
  Transform2D transform;
  GradientKind kind = GradientKind::Linear;
  // Linear: x1, y1, x2, y2 (the rest unused); radial: cx, cy, r, fx, fy, fr.
  std::array<float, 6> geometry{};
  SpreadMethod spread = SpreadMethod::Pad;
};

// A pattern expanded for one painted element: one root item holding the
// pattern's content, the tile rectangle in the element's user space, and
// the pattern's own transform.
struct PatternTile {
  std::vector<SceneItem> content;
  SceneRect rect;
  Transform2D transform;
};

// A fill or stroke ready to paint: a colour with an opacity, a gradient or
// a pattern (each carrying the element's current colour), or nothing.
struct ResolvedPaint {
  std::shared_ptr<const GradientServer> server;
  std::shared_ptr<const PatternTile> pattern;
  float opacity = 1;                  // 0..1
  std::optional<style::Color> color;  // none: paints nothing
  bool paints() const { return color.has_value(); }
};

// A shape: its outline, its paints and stroke geometry, and the flags the
// renderer needs, all from the element's derived style.
struct ShapeContent {
  ShapeOutline outline;
  std::vector<SceneItem> markers;  // marker copies at the outline's vertices
  std::vector<float> dashes;       // scaled, even length; empty: a solid stroke
  ResolvedPaint fill, stroke;      // a stroke whose width is not above 0 paints nothing
  float stroke_width = 1;
  float miter_limit = 4;  // at least 1
  float dash_offset = 0;  // scaled like the dashes
  float dash_scale = 1;   // the path's length over `pathLength`, when that applies
  bool has_fill = true, has_stroke = false;  // the declared paints are not none
  bool visible = true;
  std::uint8_t fill_rule = 0, vector_effect = 0, stroke_linecap = 0, stroke_linejoin = 0;
  std::uint8_t pointer_events = 0, cursor = 0;
  std::array<std::uint8_t, 3> paint_order{0, 1, 2};
};

// A styled run of SVG text: its characters after white-space collapsing
// (empty for a run that only shifts), the shifts before it, and what it is
// drawn with, all from the element's derived style.
struct TextRun {
  std::string text;  // UTF-8
  float dx = 0, dy = 0;
  arena::TextStyle style;
  ResolvedPaint fill, stroke;  // a stroke whose width is not above 0 paints nothing
  std::uint32_t node = 0;      // the external id of the `text` or `tspan` it comes from
  float stroke_width = 1;      // at least 0
  float stroke_miterlimit = 4; // at least 1
  bool has_fill = true, has_stroke = false;  // the declared paints are not none
  bool visible = true;
  std::uint8_t stroke_linecap = 0, stroke_linejoin = 0, pointer_events = 0, cursor = 0;
};
struct TextChunk {
  std::vector<TextRun> runs;
  std::optional<float> x, y;
  std::uint8_t text_anchor = 0;
  std::uint8_t dominant_baseline = 0;
};
struct TextContent {
  std::vector<TextChunk> chunks;
};

struct GroupContent {
  std::vector<SceneItem> children;
};
struct ViewportContent {
  std::vector<SceneItem> children;
  SceneRect rect;
  std::optional<Transform2D> view_box;  // none: nothing of the viewport is drawn
  bool clips = false;
};
using SceneContent = std::variant<GroupContent, ViewportContent, ShapeContent, TextContent>;

inline constexpr std::uint8_t kNoCursor = 255;

// An element's clip: outlines in its user space, each with its clip rule,
// and the clip the `clipPath` element itself carries. No shapes: a clip
// that covers nothing.
struct ClipShape {
  kernel::chrome::Path path;
  std::uint8_t clip_rule = 0;  // 0 nonzero, 1 evenodd
};
struct SceneClip {
  std::vector<ClipShape> shapes;
  std::shared_ptr<const SceneClip> nested;
};

inline constexpr std::string_view kBasicShapeClipNote =
    "basic-shape clip-path on SVG elements is not implemented on native hosts; use a surrounding box or url(#id); "
    "ignoring this clip value";
// `clipPath` elements clipped by further `clipPath` elements, at most this deep.
inline constexpr int kMaxClipDepth = 9;

struct SceneMask;
struct SceneFilter;

struct SceneItem {
  SceneContent content;
  ElementTransform transform;  // present false: the element has none
  std::uint64_t instance_key = 0;
  std::uint32_t slot = 0, generation = 0;
  Transform2D world;  // the parent's world × the element's own transform
  std::shared_ptr<const SceneClip> clip;  // none: unclipped
  std::shared_ptr<const SceneMask> mask;  // none: unmasked
  std::shared_ptr<const SceneFilter> filter;  // none: unfiltered
  std::uint32_t external_id = 0;
  float opacity = 1;  // 0..1
  std::uint8_t isolation = 0;
  bool is_copy = false;  // a `use` copy, or a root item of a marker or pattern tile
  std::uint8_t cursor = kNoCursor;
  std::uint8_t blend = 0;
};

// An element's mask: the mask's content drawn offscreen over the region (in
// the masked element's user space); its luminance, or its alpha, scales the
// element. The empty mask (no content, an empty region) lets nothing show.
struct SceneMask {
  std::vector<SceneItem> content;  // one item holding the mask's children, or none
  SceneRect region;
  bool luminance = true;
};
// The bit that keeps a masked element's entry on the instance stack apart
// from the ids of copies.
inline constexpr std::uint64_t kMaskedElementBit = std::uint64_t{1} << 44;
// The same for the element a pattern tile is expanded for.
inline constexpr std::uint64_t kPatternElementBit = std::uint64_t{1} << 45;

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

struct SceneBuilder;

// The SVG text layout: fills the runs of the first chunk from the text
// element's characters and `tspan` children and appends further chunks.
class SvgTextLayout {
 public:
  virtual ~SvgTextLayout() = default;
  virtual void lay_out(SceneBuilder& b, std::uint32_t text_slot, const style::StyleRecord& style,
                       float viewport_width, float viewport_height, std::vector<TextChunk>& chunks) const = 0;
};

// Elements nested deeper than this (groups, viewports, copies and their
// content together) are not drawn; the scene notes it.
inline constexpr std::uint32_t kMaxSceneDepth = 256;
inline constexpr std::string_view kTooDeepNote = "the SVG nests deeper than 256 levels; deeper elements are not drawn";

// The state threaded through one scene build.
struct SceneBuilder {
  SceneBuilder(arena::Arena& a, const MotionSampler& m, bool dark) : arena(a), motion(m), dark_appearance(dark) {}

  InstanceKeys keys;  // its instance stack is the chain of copies being expanded
  // Only read; id references fill the arena's resolution memo.
  arena::Arena& arena;
  const MotionSampler& motion;
  struct BoxKey {
    std::uint64_t instance_key = 0;
    std::uint32_t viewport_width_bits = 0, viewport_height_bits = 0;
    friend bool operator==(const BoxKey&, const BoxKey&) = default;
  };
  struct BoxKeyHash {
    std::size_t operator()(const BoxKey& k) const {
      return std::hash<std::uint64_t>()(k.instance_key * 0x9E3779B97F4A7C15ull ^
                                        (std::uint64_t{k.viewport_width_bits} << 32 | k.viewport_height_bits));
    }
  };
  // Object bounding boxes already computed, "none" answers included.
  std::unordered_map<BoxKey, std::optional<SceneRect>, BoxKeyHash> boxes;
  std::optional<std::string_view> note;
  SvgBudget limits;
  bool dark_appearance = false;
  std::uint32_t depth = 0;  // elements being built, outermost included
  // A layout of the host's own; without one the builder walks the text
  // itself (`walk_svg_text`).
  const SvgTextLayout* text_layout = nullptr;

  bool failed() const { return limits.error.has_value(); }
};

// The scene of one `Svg` node laid out at `rect`.
Scene build_svg_scene(arena::Arena& arena, arena::NodeHandle svg, SceneRect rect, const MotionSampler& motion,
                      bool dark_appearance, const SvgTextLayout* text_layout = nullptr);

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

// A length property against its percentage basis; none for auto and for a
// value the scene cannot resolve.
std::optional<float> resolve_svg_length(const style::StyleRecord& style, style::PropertyId property, float basis);

// The shape's outline with the geometry its running motions give it; none
// when there is nothing to draw or the element budget is passed (its
// commands are charged).
std::optional<ShapeOutline> shape_outline(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& style,
                                          float viewport_width, float viewport_height);
// The circle as four cubic quarters; none unless r > 0.
std::optional<kernel::chrome::Path> circle_path(float cx, float cy, float r);
// The `d` text the path is drawn from.
std::optional<std::string_view> path_data_source(const SceneBuilder& b, std::uint32_t slot);
// `rx` and `ry`, each none for auto.
std::pair<std::optional<float>, std::optional<float>> corner_radii(const style::StyleRecord& style,
                                                                   float viewport_width, float viewport_height);

// The element's own transform as one matrix; none when it has none.
std::optional<Transform2D> own_transform_matrix(const SceneBuilder& b, std::uint32_t slot,
                                                const style::StyleRecord& style, float viewport_width,
                                                float viewport_height);

// The box that "objectBoundingBox" units are fractions of, in the element's
// user space: a shape's path bounds, the union of a group's children, a
// viewport's rectangle, a `use` copy's. Remembered per instance and
// viewport size; none when there is no box or the budget is passed.
std::optional<SceneRect> object_bounding_box(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& style,
                                             float viewport_width, float viewport_height);

// Whether the style holds a `clip_path` value at all.
bool has_clip_path(const style::StyleRecord& style);
// The clip of the element's stored `clip_path`, against its bounding box;
// none leaves it unclipped. `depth` is 0 for the element itself.
std::optional<SceneClip> build_clip(SceneBuilder& b, std::uint32_t slot, const std::optional<SceneRect>& box,
                                    float viewport_width, float viewport_height, int depth);

// The `mask` element the style names, if any.
std::optional<std::string_view> mask_reference(const style::StyleRecord& style);
// The mask of the element's stored `svg_mask`; none leaves it unmasked.
std::optional<SceneMask> build_mask(SceneBuilder& b, std::uint32_t slot, const std::optional<SceneRect>& box,
                                    float viewport_width, float viewport_height, const Transform2D& element_world);

// A vertex of a shape's outline where a marker may stand, with the
// directions (degrees) the path arrives and leaves in.
struct MarkerVertex {
  std::optional<float> in_angle, out_angle;
  float x = 0, y = 0;
};
// The vertices of an outline whose segments end at the given command
// counts (one source command may make several outline commands).
std::vector<MarkerVertex> marker_vertices(const kernel::chrome::Path& path, const std::vector<std::size_t>& ends);
// The angle (degrees) an "orient" text gives at a vertex.
float marker_angle(std::string_view orient, const MarkerVertex& vertex, bool first);
// The marker copies of a shape, one per vertex that takes a marker.
std::vector<SceneItem> build_markers(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& style,
                                     const kernel::chrome::Path& path, float viewport_width, float viewport_height,
                                     const Transform2D& shape_world);

// The value when the node's own style declares the property.
template <class T>
std::optional<T> own_declared_value(const style::StyleRecord& record, style::PropertyId property, T value) {
  if (!record.declared.has(property)) return std::nullopt;
  return value;
}
// A copy of the record sharing its style blocks.
inline style::StyleRecord clone_style_record(const style::StyleRecord& record) { return record; }

// A px, percentage or percentage-plus-px length against its percentage
// basis; none for other lengths and for what does not come out finite.
std::optional<float> resolve_against(const style::StyleLength& length, float basis);

// A position written as a number (as it is), an absolute length or a
// percentage of the basis; none for anything else.
std::optional<float> svg_position_value(std::string_view text, float basis);
// The same with 0 for what does not read.
float svg_position_text(std::string_view text, float basis);

// The chunks of a text element, tidied: a trailing space of each chunk's
// last text dropped, empty unshifted runs and then empty chunks removed.
// None when the budget was passed while laying it out.
std::optional<std::vector<TextChunk>> build_text_content(SceneBuilder& b, std::uint32_t slot,
                                                         const style::StyleRecord& style, float viewport_width,
                                                         float viewport_height);
// Appends the runs and chunks of a `text` element (root) or `tspan`, whose
// derived style is given, to the chunk list, recursing into `tspan`
// children; charges the budget for the children it visits. The space state
// carries collapsed white space across the runs of the element.
void walk_svg_text(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& style, float viewport_width,
                   float viewport_height, std::vector<TextChunk>& chunks, bool& space_state, bool root);
// The characters of every run: the bytes that do not continue a UTF-8
// sequence.
std::uint64_t count_text_chars(const std::vector<TextChunk>& chunks);

// Lays the values of the element's running motions over its style: the
// colour, fill and stroke and the dash offset it declares or its transitions
// name, its animated filter list, and visibility.
void apply_motion_overlay(const SceneBuilder& b, std::uint32_t slot, style::StyleRecord& style);

// A path as compact path data text ("M0,0 L1,0 Z").
std::string describe_path(const kernel::chrome::Path& path);

// A stable text of the scene, one item a line, for tests and diagnostics.
std::string describe_scene(const Scene& scene);

}  // namespace kernel::svg
