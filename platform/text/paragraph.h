// Paragraph descriptions decoded from the runtime's measurement request:
// runs with their font settings, the paragraph's own settings, and the map
// from rewritten text back to the text that was sent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/text/fonts.h"
#include "platform/text/variations.h"

namespace platform::text {

// The fixed-layout records exchanged with the runtime (little-endian).
inline constexpr std::size_t kRunRecordBytes = 288;
inline constexpr std::size_t kMeasureRequestBytes = 464;

// The answer of a measurement; the zero answer is (0, 0, -1).
struct LoramMetrics {
  float width = 0;
  float height = 0;
  float baseline = -1;
  bool operator==(const LoramMetrics&) const = default;
};

struct InlineBox {
  float width = 0;
  float height = 0;
  std::uint8_t align = 0;
  float shift = 0;
  bool operator==(const InlineBox&) const = default;
};

struct InlineCloneEdges {
  double start = 0, end = 0, join_start = 0, join_end = 0;
  bool operator==(const InlineCloneEdges&) const = default;
};

// One stretch of a paragraph with one style (the fields the measurement
// reads; paint fields belong to the presentation).
struct Run {
  std::string text{};
  double size = 16;
  int weight = 400;
  int family = 0;
  bool italic = false;
  std::optional<double> line_height{};
  double letter_spacing = 0;
  int numeric = 0;
  int ligatures = 0;
  double stretch = 100;
  std::vector<FontAxis> variations{};
  std::vector<FontFeature> features{};
  std::optional<InlineBox> box{};
  double inline_start = 0;
  double inline_end = 0;
  InlineCloneEdges clone_edges{};
  bool operator==(const Run& other) const;
};

// A collapse edit: at `utf16` in the rewritten text, `removed` source units
// have been removed so far.
struct CollapseEdit {
  std::int64_t utf16 = 0;
  std::int64_t removed = 0;
};

struct SourceMap {
  std::vector<CollapseEdit> edits;
  std::vector<std::int64_t> inserted;
  std::int64_t source_index(std::int64_t display) const;
  std::int64_t display_index(std::int64_t source) const;
  // Any two maps compare equal: a spec is the same paragraph whatever its map.
  bool operator==(const SourceMap&) const { return true; }
};

struct Spec {
  std::vector<Run> runs;
  int align = 0;
  int line_clamp = 0;
  std::vector<double> color{0, 0, 0, 255};
  int overflow_wrap = 0;
  int direction = 0;
  bool natural = false;
  int white_space = 0;
  std::optional<Run> strut;
  bool ellipsis = false;
  SourceMap source;
  double text_indent = 0;
  int hyphens = 0;
  std::vector<std::int64_t> emergency_breaks;
  std::string language;
  int text_box_trim = 0;
  int text_box_over = 0;
  int text_box_under = 0;
  bool balance = false;
  bool text_kit_lines = false;
  bool antialiased = false;
  bool operator==(const Spec&) const = default;
  bool preserves_white_space() const { return white_space == 1 || white_space == 4; }
};

// A run record (288 bytes) to a run.
Run run_from_record(const std::uint8_t* record);

struct SpecDecoding {
  Spec spec;
  // The request asked for markup that nothing here expands and markup
  // expansion is required: the spec has no runs.
  bool refused_markup = false;
};
// A measurement request (464 bytes) to a spec. Without a presentation layer
// markup is not expanded and the plain runs stay.
SpecDecoding spec_from_request(const std::uint8_t* request, bool requires_markdown_expansion);

}  // namespace platform::text
