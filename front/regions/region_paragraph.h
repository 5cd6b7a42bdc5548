#pragma once
// The geometry of one laid-out region paragraph, shared by the workers that
// make it and the main thread that reads it through artifacts. It never
// changes after it is made, so any thread reads it without locks. Positions
// count UTF-16 units; a layout index counts the soft hyphens layout inserted,
// a source index does not. Coordinates are points from the paragraph's
// top-left corner, y growing downwards.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace front::regions {

struct RegionRange {
  std::int64_t location = 0;
  std::int64_t length = 0;
};

struct RegionTextRun {
  std::string text;
  RegionRange range;  // in the joined text
  bool hidden = false;
  std::string href;   // empty when the run links nowhere
};

// The captured text of a paragraph, as far as its geometry reads it.
struct RegionTextSource {
  std::vector<RegionTextRun> runs;
  std::int64_t utf16Count = 0;

  // The link of the run at a UTF-16 index; none for a hidden run or no link.
  std::optional<std::string> href_at(std::int64_t index) const;
};

struct RegionRect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct RegionLine {
  RegionRange range;  // layout indices
  RegionRect ink;
  double ascent = 0, descent = 0, leading = 0;
  double typographicWidth = 0;
  double flushOffset = 0;  // x of the line's start in the paragraph
};

struct RegionParagraph {
  std::shared_ptr<const RegionTextSource> source;
  std::string sourceSHA256;
  std::vector<RegionLine> lines;
  std::vector<double> baselines;    // lines of one row share a value
  std::vector<double> lineBottoms;  // not decreasing
  double width = 0, height = 0, offeredWidth = 0;
  bool flowed = false;              // flowed around shapes: a row may hold several lines
  double flowLineHeight = 0;
  std::vector<std::int64_t> inserted;  // layout indices of inserted soft hyphens, ascending
  bool shapedOnMainThread = false;

  // The line at a height: a y on a line's bottom belongs to the next line,
  // above the first gives the first, below the last the last. With
  // `last_on_baseline`, the last line of that line's row.
  std::optional<std::size_t> line_at_y(double y, bool last_on_baseline) const;
  // The line of the row at y nearest to x (the earlier one on a tie).
  std::optional<std::size_t> line_at(double x, double y) const;
  // The source index a layout index stands for; -1 means the end of the text.
  std::int64_t source_index(std::int64_t layout_index) const;
  // The link under a point of `rect` (the paragraph's place in the caller's
  // coordinates), looked up at `index`; none off the line's text.
  std::optional<std::string> link_at(std::int64_t index, double x, double y, const RegionRect& rect) const;
};

}  // namespace front::regions
