#include "platform/text/insets.h"

#include <algorithm>

namespace platform::text {

double LineInsets::head(std::int64_t a) const {
  const auto it = std::upper_bound(heads.begin(), heads.end(), a,
                                   [](std::int64_t v, const Head& h) { return v < h.start; });
  if (it == heads.begin()) return 0;
  const Head& h = *(it - 1);
  if (a >= h.end) return 0;
  return a == h.start ? h.first : h.rest;
}

bool LineInsets::rtl_at(std::int64_t a) const {
  const auto it = std::upper_bound(bases.begin(), bases.end(), a,
                                   [](std::int64_t v, const Base& b) { return v < b.start; });
  if (it == bases.begin()) return rtl;
  return (it - 1)->rtl;
}

double LineInsets::clone_start(std::int64_t a) const {
  const auto it = clone_starts.find(a);
  if (it != clone_starts.end()) return it->second;
  if (a <= 0) return 0;
  for (const CloneSpan& span : clone_spans)
    if (span.location <= a && a < span.location + span.length)
      return a == span.location ? span.edges.join_start : span.edges.start;
  return 0;
}

double LineInsets::clone_end(std::int64_t a, std::u16string_view text) const {
  const auto length = std::int64_t(text.size());
  if (clone_spans.empty() || a <= 0 || a >= length) return 0;
  // A line ending in a hard break ends before it.
  const char16_t before = text[std::size_t(a - 1)];
  if (before == 0x0A || before == 0x0D || before == 0x2028 || before == 0x2029) {
    if (a == 1) return 0;
    --a;
  }
  for (const CloneSpan& span : clone_spans)
    if (span.location < a && a <= span.location + span.length)
      return a == span.location + span.length ? span.edges.join_end : span.edges.end;
  return 0;
}

LineInsets::LineStart LineInsets::line_start(std::int64_t a) const {
  double inset = 0;
  if (a == 0) {
    inset = text_indent + head(0);
  } else {
    double moved = 0;
    if (moved_space_starts.contains(a))
      if (const auto it = space_edge_starts.find(a); it != space_edge_starts.end())
        moved = it->second.room;
    const auto edge = edge_starts.find(a);
    inset = moved + (edge == edge_starts.end() ? 0 : edge->second) + clone_start(a) + head(a);
  }
  return {rtl_at(a) ? 0 : inset, inset};
}

double LineInsets::start_room(std::int64_t x) const {
  const auto edge = edge_starts.find(x);
  double room = edge == edge_starts.end() ? 0 : edge->second;
  for (const auto& [at, entry] : space_edge_starts)
    if (entry.offset == x) room += entry.room;
  return room;
}

std::optional<LineInsets::SpaceEdgeStart> LineInsets::moved_space_room(std::int64_t a) const {
  if (!moved_space_starts.contains(a)) return std::nullopt;
  const auto it = space_edge_starts.find(a);
  if (it == space_edge_starts.end()) return std::nullopt;
  return it->second;
}

std::optional<LineInsets::SpaceEdgeStart> LineInsets::moved_space_room(std::int64_t a,
                                                                       std::int64_t p) const {
  auto room = moved_space_room(a);
  if (room && p < room->offset) return room;
  return std::nullopt;
}

}  // namespace platform::text
