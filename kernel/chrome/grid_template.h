#pragma once
// Grid track templates (`grid_template_columns`, `grid_template_rows`) as
// typed values, their reader (installed into the style parser), and the
// admission rules a declared template must meet:
// finite, non-negative track sizes without container-relative calculation
// leaves, line names that are not CSS-wide or grid keywords, repetitions
// that hold tracks and a count, at most 10000 tracks, and at most one
// automatic repetition, whose template then holds fixed sizes only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kernel/style/calc.h"
#include "kernel/style/computed.h"
#include "kernel/style/readers.h"

namespace kernel::chrome {

struct TrackBreadth {
  enum Kind : std::uint8_t { Length, Percent, Calc, Flex, Auto, MinContent, MaxContent };
  Kind kind = Auto;
  float value = 0;  // Length (px), Percent, Flex (fr)
  style::CalcHandle calc;
};

struct TrackSize {
  // Single: `min` alone. MinMax: both. FitContent: `min` is the limit.
  enum Form : std::uint8_t { Single, MinMax, FitContent };
  Form form = Single;
  TrackBreadth min, max;
};

using LineNames = std::vector<std::string>;

struct TrackRepeat {
  enum Kind : std::uint8_t { Count, AutoFill, AutoFit };
  Kind kind = Count;
  std::uint32_t count = 0;
  std::vector<TrackSize> tracks;
  std::vector<LineNames> line_names;  // one more than the tracks
};

using TrackEntry = std::variant<TrackSize, TrackRepeat>;

struct GridTemplate {
  std::vector<TrackEntry> entries;
  std::vector<LineNames> line_names;  // one more than the entries
  std::string text;                   // the text the template was read from
};

inline constexpr std::uint64_t kMaxGridTracks = 10000;

// Reads a template: "none" (any case), or line-name lists ("[a b]") and
// entries: track sizes (a length, percentage, flexible factor "fr", auto,
// min-content, max-content, a calculation, minmax(min, max),
// fit-content(limit)) and repetitions (repeat(count | auto-fill | auto-fit,
// tracks with their line names)). None for text outside that grammar.
// Numbers are read as written: values the admission refuses (negative,
// beyond 32-bit range) are kept for it to refuse.
std::optional<GridTemplate> parse_grid_template(std::string_view text);

// The parsed template as the style parser stores it.
class GridTracksStyleValue : public style::GridTracksValue {
 public:
  explicit GridTracksStyleValue(GridTemplate t) : tracks(std::move(t)) {}
  GridTemplate tracks;
};
// Installs `parse_grid_template` as the style parser's reader of track
// lists; once per process (false when one is installed already).
bool install_grid_template_reader();
// The template a grid_template_columns or grid_template_rows field holds;
// none for the unset default.
const GridTemplate* grid_template_of(const style::Field& field);

// Every number of every track size, repetitions included, is finite.
bool grid_template_finite(const GridTemplate& t);
// The template's structure and track sizes are admitted.
bool grid_template_admitted(const GridTemplate& t);

}  // namespace kernel::chrome
