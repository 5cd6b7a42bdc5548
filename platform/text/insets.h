// Line insets: where each line of a paragraph starts. The first line carries
// the text indent, each hard-break paragraph its own first-line and
// continuation indents, and inline rooms at a line start push the line in.
// Right-to-left lines take their inset on the right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/paragraph.h"

namespace platform::text {

class LineInsets {
 public:
  struct Base {
    std::int64_t start = 0;
    bool rtl = false;
    bool operator==(const Base&) const = default;
  };
  struct Head {
    std::int64_t start = 0;
    std::int64_t end = 0;
    double first = 0;
    double rest = 0;
    bool operator==(const Head&) const = default;
  };
  struct SpaceEdgeStart {
    std::int64_t offset = 0;  // where the run that owns the room starts
    double room = 0;
    bool operator==(const SpaceEdgeStart& o) const { return offset == o.offset && room == o.room; }
  };
  // A run with clone edges: a line that begins inside it gets its start room.
  struct CloneSpan {
    std::size_t index = 0;  // the run's index
    std::int64_t location = 0;
    std::int64_t length = 0;
    InlineCloneEdges edges{};
    bool operator==(const CloneSpan&) const = default;
  };
  struct LineStart {
    double pen = 0;    // moves a left-to-right line right
    double inset = 0;  // narrows the line's available width
    bool operator==(const LineStart&) const = default;
  };

  double text_indent = 0;
  bool rtl = false;
  std::vector<Base> bases;  // ascending by start
  std::vector<Head> heads;  // ascending by start
  std::map<std::int64_t, double> edge_starts;
  std::map<std::int64_t, SpaceEdgeStart> space_edge_starts;
  std::set<std::int64_t> moved_space_starts;  // filled per layout
  std::map<std::int64_t, double> clone_starts;
  std::vector<CloneSpan> clone_spans;

  double head(std::int64_t offset) const;
  bool rtl_at(std::int64_t offset) const;
  LineStart line_start(std::int64_t offset) const;
  double start_room(std::int64_t offset) const;
  double clone_start(std::int64_t offset) const;
  // The clone room at the end of a line that ends at `offset` of `text`.
  double clone_end(std::int64_t offset, std::u16string_view text) const;
  std::optional<SpaceEdgeStart> moved_space_room(std::int64_t offset) const;
  std::optional<SpaceEdgeStart> moved_space_room(std::int64_t offset, std::int64_t line_start) const;

  // Whether the space-edge room at the next line start e moves to that
  // line, recording it. `content_width` gives the width of the line (p, e)
  // without its trailing white space; `snapped` is the available width as
  // the breaker compares it.
  template <typename ContentWidth>
  bool move_space_edge(std::int64_t p, std::int64_t e, std::int64_t length, bool balanced,
                       double snapped, ContentWidth&& content_width) {
    if (e >= length) return false;
    const auto it = space_edge_starts.find(e);
    if (it == space_edge_starts.end() || p >= it->second.offset) return false;
    if (!balanced && !(content_width(p, e) > snapped)) return false;
    moved_space_starts.insert(e);
    return true;
  }

  bool operator==(const LineInsets&) const = default;
};

}  // namespace platform::text
