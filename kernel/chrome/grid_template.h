#pragma once
// Grid track templates (`grid_template_columns`, `grid_template_rows`) as
// typed values, and the admission rules a declared template must meet:
// finite, non-negative track sizes without container-relative calculation
// leaves, line names that are not CSS-wide or grid keywords, repetitions
// that hold tracks and a count, at most 10000 tracks, and at most one
// automatic repetition, whose template then holds fixed sizes only.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kernel/style/calc.h"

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

// Every number of every track size, repetitions included, is finite.
bool grid_template_finite(const GridTemplate& t);
// The template's structure and track sizes are admitted.
bool grid_template_admitted(const GridTemplate& t);

}  // namespace kernel::chrome
