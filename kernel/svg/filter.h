#pragma once
// Filters on scene items. An element's `filter` list becomes one flat list of
// primitives (the model the host lowering reads, `svg_filter`) and one filter
// region: CSS filter functions append a fixed small set of primitives each,
// url(#id) entries append the primitives of the filter element they name.
// Primitives read their inputs by index into the same list, so the chain is
// one graph evaluated in list order. Every list read from attribute text is
// bounded; what is skipped is still charged to the scene's budget.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/chrome/filter_text.h"
#include "kernel/svg/scene.h"
#include "svg-filter/filter.h"

namespace kernel::svg {

// One element's filter: its primitives in evaluation order (the last one is
// the result) and the region outside which everything is transparent, in the
// element's user space. No primitives and an empty region: the filter failed
// and the element shows nothing.
struct SceneFilter {
  std::vector<svg_filter::FilterPrimitive> primitives;
  SceneRect region;
};

// A list holds at most this many primitives (indices 0 to 4095).
inline constexpr std::size_t kMaxFilterPrimitives = 4096;
// A subregion at least this wide is unbounded: it becomes the filter region.
inline constexpr float kUnboundedWidth = 1000000;

// The working state while one element's filter list is lowered.
struct FilterBuild {
  std::vector<svg_filter::FilterPrimitive> primitives;
  std::optional<SceneRect> region;  // what the entries have covered so far
  bool overflowed = false;          // a push was refused: the list was full
  // Appends unless the list is full (then sets `overflowed`); false when
  // refused.
  bool push(svg_filter::FilterPrimitive p);
};

// Appends the primitives of one CSS filter function and grows the region.
// `current_rgba` is the element's current colour (0xRRGGBBAA); `dark` picks
// the dark side of an explicit drop-shadow colour. A url entry does nothing.
void lower_filter_function(FilterBuild& build, const kernel::chrome::FilterFunction& function,
                           const std::optional<SceneRect>& bounds, std::uint32_t current_rgba, bool dark);

// Number lists of filter attributes: split at white space and commas; tokens
// that do not read, or are not finite as 32-bit floats, are skipped.
std::vector<float> parse_number_list(std::string_view text);
// At most `bound` numbers; every further number charges one unit to the
// budget, and passing its limit fails the list.
std::optional<std::vector<float>> parse_bounded_number_list(std::string_view text, std::size_t bound,
                                                            SvgBudget& budget);
float first_number_or(std::optional<std::string_view> text, float fallback);
// "R" 0, "G" 1, "B" 2; anything else (and no attribute) 3.
std::uint8_t channel_selector(std::optional<std::string_view> text);
// One number n gives (n, n), two or more the first two, none (3, 3).
std::pair<float, float> convolve_order(std::optional<std::string_view> text);
std::array<float, 20> hue_rotate_matrix(float degrees);
std::array<float, 20> saturate_matrix(float amount);

// Appends the primitives of a filter element and answers its region; none
// when it has no usable region or yields no primitive (primitives may have
// been appended all the same). `visited` counts the primitive children gone
// through, for the charge of what an overflow skips.
std::optional<SceneRect> lower_filter_element(SceneBuilder& b, std::uint32_t filter_slot,
                                              const std::optional<SceneRect>& bounds, float viewport_width,
                                              float viewport_height, FilterBuild& build, std::uint32_t& visited);

// The element's filter: none when its `filter` list is empty; the empty
// filter when the list fails (a reference that names no filter element, an
// empty region, an overflowed list, a limit passed). Bounds are grown by
// `outset` on every side first.
std::optional<SceneFilter> build_filter_chain(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& style,
                                              const std::optional<SceneRect>& bounds, float viewport_width,
                                              float viewport_height, float outset);

// Charges the offscreen surfaces and pixel steps of a filter drawn under the
// linear part (a, b, c, d) of the element's total transform; false when a
// limit is or becomes passed.
bool check_filter_limits(SvgBudget& budget, const SceneFilter& filter, float a, float b, float c, float d);

// Charges the primitive children of a filter element after the first `skip`
// of them, with their value lists, as if they had been lowered; false when
// the budget is passed.
bool charge_skipped_filter(SceneBuilder& b, std::uint32_t filter_slot, std::uint32_t skip);

// What one primitive costs the element budget, in units.
std::uint64_t primitive_cost(const svg_filter::FilterPrimitive& p);

// A stable text of a filter, one primitive a line, for tests and diagnostics.
std::string describe_filter(const SceneFilter& filter, int depth);

}  // namespace kernel::svg
