#pragma once
// The line walker: one paragraph of UTF-8 text prepared once (`prepare_walk`,
// which measures everything) and then cut into lines of any width, one line at
// a time (`fit_line`, which measures nothing). Widths come from the caller's
// measuring function, so the same walker serves text measured by the platform
// and the kernel's monospace text.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace textflow {

// White-space modes, the same numbers everywhere.
enum WhiteSpace : std::uint8_t { kNormal = 0, kPreWrap = 1, kNoWrap = 2, kPreLine = 3, kPre = 4 };
// Overflow-wrap modes.
enum OverflowWrap : std::uint8_t { kWrapNormal = 0, kBreakWord = 1, kAnywhere = 2 };

// Width of text[start, end); the result is sanitised (negative to 0, NaN and
// infinities to 0).
using MeasureFn = float (*)(void* context, std::uint64_t start, std::uint64_t end);

struct WalkSegment {
  std::uint64_t first_cluster = 0;
  std::uint64_t end_cluster = 0;
  std::uint64_t start = 0;
  float word_width = 0;
  float trailing_width = 0;
  std::uint8_t has_ink = 0;
  std::uint8_t hard_break = 0;
  std::uint8_t soft_hyphen = 0;
};

struct WalkCluster {
  std::uint64_t end = 0;
  double advance = 0;
  std::uint8_t is_space = 0;
};

struct TextWalk {
  std::vector<WalkSegment> segments;
  std::vector<WalkCluster> clusters;
  float hyphen_width = 0;
  std::uint8_t white_space = kNormal;
  std::uint8_t overflow_wrap = kWrapNormal;
  std::uint64_t text_len = 0;
  std::uint64_t unit_count = 0;
  std::uint64_t content_segments = 0;
};

struct WalkCursor {
  std::uint64_t offset = 0;
  std::uint64_t segment = 0;
  std::uint64_t cluster = 0;
  friend bool operator==(const WalkCursor&, const WalkCursor&) = default;
};

struct WalkLine {
  WalkCursor start;
  WalkCursor end;
  float width = 0;
  std::uint8_t hard_break = 0;
  std::uint8_t hyphen = 2;  // 0 plain, 1 ends at a soft hyphen, 2 no line
};

// Packs the walk options: hyphen width in bits 0-31, white-space mode in bits
// 32-39, overflow-wrap mode in bits 40-47.
std::uint64_t walk_options(float hyphen_width, std::uint8_t white_space, std::uint8_t overflow_wrap);

// Prepares a walk. Refuses (no value) text that is not valid UTF-8 and a
// complex-context list that is not strictly ascending inside the text.
std::optional<TextWalk> prepare_walk(std::string_view text, std::uint64_t options,
                                     std::span<const std::uint64_t> complex_breaks, void* context,
                                     MeasureFn measure);

// The checks `fit_line` makes of a cursor: its segment exists and its offset
// is that segment's start or the end of one of its clusters.
bool cursor_is_valid(const TextWalk& walk, const WalkCursor& cursor);

WalkLine fit_line(const TextWalk& walk, const WalkCursor& cursor, float available);
WalkCursor cursor_at(const TextWalk& walk, std::uint64_t segment, std::uint64_t cluster);

float measure_span(std::string_view text, std::uint64_t start, std::uint64_t end, void* context,
                   MeasureFn measure);
std::string_view trim_leading_space(std::string_view span, bool preserve, std::uint8_t white_space);

}  // namespace textflow
