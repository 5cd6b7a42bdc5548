#pragma once
// The building blocks of the scene's SVG text walk: the
// collapsing of white space across the runs of one chunk, the bolder-text
// weight step, the first item of a position list, and the measurement of a
// run's advance, an interface that the host's text engine implements (a
// fixed-advance stand-in serves tests and font-free builds).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kernel::svg {

// Each tab, line feed, carriage return or space becomes one space, written
// only while `space_state` is clear (which it then sets); any other
// character is copied and clears it. The state carries across the runs of a
// chunk: a new chunk starts with it set.
std::string collapse_svg_text(std::string_view text, bool& space_state);

// The weight the bolder-text setting steps a weight to (400 → 600, 700 → 900).
int step_text_weight(int weight);

// The first non-empty item of a position list (items separated by white
// space or commas).
std::optional<std::string_view> first_position_item(std::string_view list);

struct SvgTextMetrics {
  float font_size = 16;
  int weight = 400;
};

class SvgTextMeasurer {
 public:
  virtual ~SvgTextMeasurer() = default;
  // The advance of the text set in the given metrics, in user units; none
  // when the text cannot be measured.
  virtual std::optional<float> advance(std::string_view text, const SvgTextMetrics& metrics) const = 0;
};

// Every character advances by a fixed fraction of the font size; invalid
// UTF-8 is refused.
class FixedAdvanceMeasurer final : public SvgTextMeasurer {
 public:
  explicit FixedAdvanceMeasurer(float em_fraction = 0.6f) : em_fraction_(em_fraction) {}
  std::optional<float> advance(std::string_view text, const SvgTextMetrics& metrics) const override;

 private:
  float em_fraction_;
};

}  // namespace kernel::svg
