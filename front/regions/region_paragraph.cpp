#include "front/regions/region_paragraph.h"

#include <algorithm>

namespace front::regions {

std::optional<std::string> RegionTextSource::href_at(std::int64_t index) const {
  for (const auto& run : runs) {
    const std::int64_t end = run.range.location + run.range.length;
    if (run.range.length <= 0 || end <= index || run.range.location >= index + 1) continue;
    if (run.hidden || run.href.empty()) return std::nullopt;
    return run.href;
  }
  return std::nullopt;
}

std::optional<std::size_t> RegionParagraph::line_at_y(double y, bool last_on_baseline) const {
  if (lines.empty()) return std::nullopt;
  const auto ending_above = static_cast<std::size_t>(
      std::upper_bound(lineBottoms.begin(), lineBottoms.end(), y) - lineBottoms.begin());
  std::size_t line = std::min(ending_above, lines.size() - 1);
  if (last_on_baseline)
    while (line + 1 < lines.size() && line + 1 < baselines.size() && baselines[line + 1] == baselines[line]) ++line;
  return line;
}

std::optional<std::size_t> RegionParagraph::line_at(double x, double y) const {
  const auto found = line_at_y(y, false);
  if (!found || !flowed || *found >= baselines.size()) return found;
  std::size_t first = *found;
  const double baseline = baselines[first];
  while (first > 0 && baselines[first - 1] == baseline) --first;
  std::size_t best = first;
  double best_distance = 0;
  for (std::size_t i = first; i < lines.size() && i < baselines.size() && baselines[i] == baseline; ++i) {
    const auto& line = lines[i];
    const double distance =
        std::max(0.0, std::max(line.flushOffset - x, x - line.flushOffset - line.typographicWidth));
    if (i == first || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

std::int64_t RegionParagraph::source_index(std::int64_t layout_index) const {
  const std::int64_t count = source ? source->utf16Count : 0;
  if (layout_index == -1) return count;
  const auto before = std::lower_bound(inserted.begin(), inserted.end(), layout_index) - inserted.begin();
  return std::clamp<std::int64_t>(layout_index - before, 0, count);
}

std::optional<std::string> RegionParagraph::link_at(std::int64_t index, double x, double y,
                                                    const RegionRect& rect) const {
  if (!(x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height)) return std::nullopt;
  const auto line = line_at(x - rect.x, y - rect.y);
  if (!line || !source) return std::nullopt;
  const double start = rect.x + lines[*line].flushOffset;
  if (x < start || x > start + lines[*line].typographicWidth) return std::nullopt;
  return source->href_at(index);
}

}  // namespace front::regions
