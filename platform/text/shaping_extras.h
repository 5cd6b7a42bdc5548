// Paragraph-level services around the layout: the text box trim, the line
// insets of a spec, balanced lines, and the widest word of a text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/breaking.h"
#include "platform/text/insets.h"
#include "platform/text/lines.h"

namespace platform::text {

// ---- Text box trim ----------------------------------------------------------------

struct TrimAmounts {
  double top = 0;
  double bottom = 0;
  bool operator==(const TrimAmounts&) const = default;
};
// The font edges the trim goes to.
struct TrimEdges {
  double ascent = 0;
  double cap_height = 0;
  double x_height = 0;
  double descent = 0;
};
TrimEdges trim_edges(const Font& font);

// `trim`: 0 none, 1 top, 2 bottom, 3 both; `over`: 2 x-height, 1 cap
// height, else ascent; `under`: 1 the baseline, else the descent.
TrimAmounts text_box_trim_amounts(int trim, int over, int under, const TrimEdges& edges,
                                  double first_baseline, double last_baseline, double height);
void apply_text_box_trim(const TrimAmounts& amounts, std::vector<double>& baselines,
                         std::vector<double>& line_bottoms, double& height);
// Trims a laid-out paragraph's values by its spec; answers the top amount.
double trim_text_box(FontSet& fonts, const Spec& spec, std::size_t lines,
                     std::vector<double>& baselines, std::vector<double>& line_bottoms,
                     double& height, double top);

// ---- Line insets of a spec --------------------------------------------------------------

LineInsets line_insets(const Spec& spec);

// ---- Balanced lines -----------------------------------------------------------------------

struct BalancedLines {
  std::vector<std::int64_t> lengths;  // the first lines, up to the first hard break
  double widest = 0;                  // the widest greedy line's extent
};
// Lines as even as possible, keeping the greedy line count (2 to 6 lines);
// none when the paragraph should break greedily.
std::optional<BalancedLines> balanced_lines(const Typesetter& ts, const Spec& spec,
                                            const LineInsets& insets, const LineBreakPlan& plan,
                                            double width);

// ---- Words ---------------------------------------------------------------------------------

// The word of a text that needs the most width ("nowrap" and "pre" keep the
// whole text); the first of equally wide words.
std::optional<std::string> widest_word(const std::optional<std::string>& text,
                                       const std::optional<std::string>& white_space,
                                       const std::function<double(std::string_view)>& measure);

std::vector<Segment> region_segments(std::u16string_view text, std::span<const std::int64_t> breaks,
                                     const ContentTest& counts_as_content);

}  // namespace platform::text
