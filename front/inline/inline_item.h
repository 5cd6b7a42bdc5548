#pragma once
// An inline item of a text node (a span, a link or an inline box) as the
// presenter keeps it: its run for the light appearance built once from the
// decoded record, and everything needed to give its run for either
// appearance. Also the small records runs carry for enclosing items: hit
// slop, outer backgrounds, and the corner radii resolved against a basis.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "front/core/batch_value.h"
#include "front/core/inline_text.h"
#include "front/inline/inline_records.h"
#include "front/inline/text_values.h"
#include "platform/text/line.h"
#include "platform/text/paragraph.h"

namespace front::inline_text {

// How far an item's hit area reaches past its text on each side.
struct InlineHitSlop {
  double top = 0, right = 0, bottom = 0, left = 0;
  platform::text::Rect outset(const platform::text::Rect& r) const {
    return {r.x - left, r.y - top, r.width + left + right, r.height + top + bottom};
  }
  bool operator==(const InlineHitSlop&) const = default;
  void hash(TextHasher& h) const;
};

// The background of an enclosing item that a run inside it paints as well.
struct OuterBackground {
  std::vector<InlineOpacity> opacity;
  Color color;
  std::uint32_t box = 0;
  std::vector<core::InlineRadius> radii;
  double before = 0, after = 0, above = 0, below = 0;
  std::optional<InlineBorder> border;
  bool clone = false;
  bool operator==(const OuterBackground&) const = default;
  void hash(TextHasher& h) const;
};

void hash_radius(TextHasher& h, const core::InlineRadius& r);
void hash_opacity(TextHasher& h, const InlineOpacity& o);
void hash_border(TextHasher& h, const InlineBorder& b);
bool radius_is_zero(const core::InlineRadius& r);
// px + basis × pct / 100, or the calculation's value; never negative or NaN.
double resolved_radius(const core::InlineRadius& r, double basis);

// One piece "box start end joinStart joinEnd" of the prop
// "inlineCloneReaches"; the prop joins pieces with ";".
std::optional<InlineCloneReach> parse_clone_reach(std::string_view piece);
std::vector<InlineCloneReach> parse_clone_reaches(std::string_view text);

// The run of an item: what lays it out and what paints it.
struct InlineRun {
  platform::text::Run layout;
  TextPaintInline paint;
  bool operator==(const InlineRun&) const = default;
};

// Colour resolution for one appearance: a style colour value to components,
// and the platform's text colour (none falls back to black or white).
struct AppearanceColors {
  core::ColorChannels style;
  std::function<std::optional<std::vector<double>>(bool dark)> text_color;
};

struct InlineItem {
  std::uint32_t id = 0;
  std::uint32_t parent = 0;
  std::map<std::string, std::string> props;
  InlineRun light_run;
  std::optional<std::vector<double>> dark_color;
  std::optional<std::vector<double>> dark_background;
  std::optional<core::BatchValue> color_ref;
  std::optional<core::BatchValue> background_ref;
  std::array<std::optional<core::BatchValue>, 4> border_colors;
  bool fixed_ink = false;
  core::RunPaintRows paint;
  bool has_scheme_color = false;
  std::set<std::string> handlers;
  bool paints = false;
  double opacity = 1;
  bool selects_all = false;
  bool outline_none = false;
  bool box_shown = true;
  InlineHitSlop hit_slop;
  std::optional<bool> pointer_events;
  TextRange range{};  // set by the owner when it composes its text

  // Builds the item from its decoded record.
  static InlineItem build(const core::InlineText& record);
  // The item's run for one appearance.
  InlineRun resolved_paint(bool dark, const AppearanceColors& colors) const;
};

}  // namespace front::inline_text
