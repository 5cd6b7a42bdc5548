#include "platform/text/breaking.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "base/fault.h"
#include "platform/text/measure.h"

namespace platform::text {

namespace {

constexpr char16_t kSoftHyphen = 0x00AD;
constexpr char16_t kZeroWidthSpace = 0x200B;
constexpr char16_t kWordJoiner = 0x2060;
constexpr char16_t kNoBreakSpace = 0x00A0;

// ICU's iterators are costly to make: one of each kind per thread, given
// new text for every use (each use finishes before the next begins).
icu::BreakIterator& iterator(bool lines, std::u16string_view text, icu::UnicodeString& holder) {
  thread_local std::unique_ptr<icu::BreakIterator> line_iterator, character_iterator;
  auto& it = lines ? line_iterator : character_iterator;
  if (!it) {
    UErrorCode status = U_ZERO_ERROR;
    it.reset(lines ? icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status)
                   : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    base::check(U_SUCCESS(status) && it != nullptr, "ICU has no break iterator");
  }
  holder.setTo(false, text.data(), int32_t(text.size()));
  it->setText(holder);
  return *it;
}

bool preceded_by_soft_hyphen(std::u16string_view text, std::int64_t b) {
  return b > 0 && b < std::int64_t(text.size()) && text[std::size_t(b - 1)] == kSoftHyphen;
}

}  // namespace

bool is_line_terminator(char16_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool is_break_white_space(char16_t c) {
  return c == 0x09 || c == 0x20 || c == 0x1680 || (c >= 0x2000 && c <= 0x2006) ||
         (c >= 0x2008 && c <= 0x200A) || c == 0x205F || c == 0x3000;
}

// ---- Typesetter ------------------------------------------------------------------

Typesetter::Typesetter(const AttributedText& text) : text_(&text) {
  const std::size_t n = text.size();
  advances_.assign(n, 0.0);
  std::size_t start = 0;
  for (std::size_t s = 0; s < text.styles.size(); ++s) {
    const std::size_t end = text.ends[s];
    const TextStyle& style = text.styles[s];
    if (style.box) {
      if (end > start) {
        advances_[start] = style.box->width + style.letter_spacing;
        for (auto it = text.rooms.lower_bound(start); it != text.rooms.end() && it->first < end; ++it)
          advances_[start] += it->second;
      }
    } else if (end > start) {
      // Shaped in its directions (right-to-left text joins differently).
      const Line line = make_line(text, start, end - start);
      for (const auto& run : line.runs)
        for (std::size_t g = 0; g < run.glyphs.size(); ++g) advances_[run.clusters[g]] += run.advances[g];
    }
    start = end;
  }
  prefix_.assign(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) prefix_[i + 1] = prefix_[i] + advances_[i];
  icu::UnicodeString holder;
  auto& chars = iterator(false, text.text, holder);
  clusters_.push_back(0);
  for (int32_t b = chars.next(); b != icu::BreakIterator::DONE; b = chars.next())
    clusters_.push_back(std::size_t(b));
  if (clusters_.back() != n) clusters_.push_back(n);
  auto& lines = iterator(true, text.text, holder);
  for (int32_t b = lines.next(); b != icu::BreakIterator::DONE; b = lines.next()) {
    const int32_t rule = lines.getRuleStatus();
    opportunities_.push_back(std::size_t(b));
    hard_.push_back(rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT);
  }
}

double Typesetter::width(std::size_t a, std::size_t n) const {
  base::check(a + n <= size(), "a measured range lies outside its text");
  return prefix_[a + n] - prefix_[a];
}

std::size_t Typesetter::composed_length(std::size_t a) const {
  if (a >= size()) return 0;
  const auto it = std::upper_bound(clusters_.begin(), clusters_.end(), a);
  return (it == clusters_.end() ? size() : *it) - a;
}

std::size_t Typesetter::suggest_cluster_break(std::size_t a, double w) const {
  std::size_t fit = a;
  for (auto it = std::upper_bound(clusters_.begin(), clusters_.end(), a); it != clusters_.end();
       ++it) {
    if (prefix_[*it] - prefix_[a] > w + 1e-9) break;
    fit = *it;
    bool terminator = false;
    for (std::size_t i = *(it - 1); i < *it; ++i) terminator = terminator || is_line_terminator(text_->text[i]);
    if (terminator) break;
  }
  return fit - a;
}

std::size_t Typesetter::suggest_line_break(std::size_t a, double w) const {
  const std::size_t n = size();
  if (a >= n) return 0;
  std::size_t chosen = a;
  for (auto it = std::upper_bound(opportunities_.begin(), opportunities_.end(), a);
       it != opportunities_.end(); ++it) {
    std::size_t content = *it;
    while (content > a && is_trailing_white_space(text_->text[content - 1])) --content;
    if (prefix_[content] - prefix_[a] > w + 1e-9) break;
    chosen = *it;
    if (hard_[std::size_t(it - opportunities_.begin())]) break;
  }
  if (chosen > a) return chosen - a;
  const std::size_t clusters = suggest_cluster_break(a, w);
  return clusters > 0 ? clusters : composed_length(a);
}

// ---- Plan building ------------------------------------------------------------------

std::vector<std::int64_t> break_boundaries(std::u16string_view text) {
  if (text.empty()) return {0};
  std::vector<std::int64_t> out;
  icu::UnicodeString holder;
  auto& it = iterator(true, text, holder);
  for (int32_t b = it.next(); b != icu::BreakIterator::DONE; b = it.next())
    if (b > 0 && (out.empty() || b > out.back())) out.push_back(b);
  if (out.empty() || out.back() != std::int64_t(text.size())) out.push_back(std::int64_t(text.size()));
  return out;
}

double snap_width(double x) {
  if (!(x > 0) || !std::isfinite(x)) return x;
  const float single = float(x);
  if (!std::isfinite(single)) return x;
  const double m = std::round(x * 64) / 64;
  const double ulp = double(std::nextafter(single, std::numeric_limits<float>::infinity())) - double(single);
  const double tolerance = std::fpclassify(single) == FP_SUBNORMAL ? std::ldexp(1.0, -150) : ulp / 2;
  if (std::fabs(m - x) <= tolerance && x <= m) return m;
  return x;
}

ContentTest zero_width_space_test(const LineInsets& insets) {
  return [insets](std::size_t i) {
    const auto at = std::int64_t(i);
    return (i == 0 && insets.text_indent != 0) || insets.start_room(at) != 0 ||
           insets.start_room(at + 1) != 0 || insets.clone_start(at) != 0;
  };
}

ContentEnds find_content_ends(std::u16string_view text, std::span<const std::int64_t> boundaries,
                              const ContentTest& counts_as_content, bool no_break) {
  const std::size_t n = text.size();
  ContentEnds out;
  std::vector<std::int64_t> q(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    const bool white = is_break_white_space(c) ||
                       (c == kZeroWidthSpace && !(counts_as_content && counts_as_content(i))) ||
                       (no_break && c == kNoBreakSpace);
    q[i + 1] = white ? q[i] : std::int64_t(i + 1);
    if (is_line_terminator(c)) {
      if (c == 0x0D && i + 1 < n && text[i + 1] == 0x0A) {
        q[i + 2] = std::int64_t(i + 2);
        out.hard.push_back(std::int64_t(i + 2));
        ++i;
        continue;
      }
      out.hard.push_back(std::int64_t(i + 1));
    }
  }
  for (const std::int64_t b : boundaries) {
    std::int64_t d = std::min<std::int64_t>(std::int64_t(n), b);
    if (d >= 1 && is_line_terminator(text[std::size_t(d - 1)])) {
      if (d == 1)
        d = 0;
      else if (text[std::size_t(d - 1)] == 0x0A && text[std::size_t(d - 2)] == 0x0D)
        d -= 2;
      else
        d -= 1;
    }
    out.content.push_back(q[std::size_t(std::max<std::int64_t>(d, 0))]);
  }
  return out;
}

void LineBreakPlan::fill(std::u16string_view text, std::span<const std::int64_t> emergency,
                         bool text_kit_mode, const ContentTest& counts_as_content) {
  const auto ends = find_content_ends(text, boundaries, counts_as_content, text_kit_mode);
  content_ends = ends.content;
  hard_ends = ends.hard;
  if (!emergency.empty()) {
    std::vector<std::int64_t> removed;
    for (auto e : emergency) removed.push_back(e + 1);
    std::sort(removed.begin(), removed.end());
    ordinary.clear();
    for (auto b : boundaries)
      if (!std::binary_search(removed.begin(), removed.end(), b)) ordinary.push_back(b);
    ordinary_content = find_content_ends(text, ordinary, counts_as_content, false).content;
  }
  text_kit = text_kit_mode;
  if (!text_kit) return;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == kNoBreakSpace && (i + 1 == text.size() || text[i + 1] != kNoBreakSpace))
      no_break_ends.push_back(std::int64_t(i + 1));
  no_break_content = find_content_ends(text, no_break_ends, counts_as_content, true).content;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == kSoftHyphen) soft_hyphens.push_back(std::int64_t(i));
}

void LineBreakPlan::advance(std::int64_t p) {
  auto move = [p](const std::vector<std::int64_t>& list, std::size_t& cursor) {
    while (cursor < list.size() && list[cursor] <= p) ++cursor;
  };
  move(boundaries, boundary_index);
  move(ordinary, ordinary_index);
  move(no_break_ends, no_break_index);
  move(hard_ends, hard_index);
}

// ---- Queries ------------------------------------------------------------------------

std::int64_t LineBreakPlan::cluster_fit(const Typesetter& ts, std::int64_t a, double w,
                                        std::int64_t room) const {
  const auto c = std::int64_t(ts.suggest_cluster_break(std::size_t(a), snap_width(w)));
  std::int64_t r = std::min(room, c);
  if (text_kit && c < room) {
    const std::u16string& text = ts.text().text;
    while (r < room) {
      const char16_t u = text[std::size_t(a + r)];
      if (u != kSoftHyphen && u != kZeroWidthSpace && u != kWordJoiner) break;
      ++r;
    }
  }
  return r;
}

std::int64_t LineBreakPlan::suggest_break(const Typesetter& ts, std::int64_t a, bool anywhere,
                                          std::int64_t n, double w, double layout_width) const {
  const std::u16string& text = ts.text().text;
  if (boundaries.empty()) return std::int64_t(ts.suggest_line_break(std::size_t(a), w));
  if (!(layout_width > 0)) {
    const auto r = std::int64_t(ts.suggest_line_break(std::size_t(a), w));
    if (anywhere) return r;
    for (std::size_t i = boundary_index; i < boundaries.size(); ++i)
      if (boundaries[i] >= a + r) return boundaries[i] - a;
    return r;
  }
  const std::int64_t h = hard_index < hard_ends.size() ? hard_ends[hard_index] : n;
  const std::int64_t room = h - a;
  const std::int64_t r = cluster_fit(ts, a, w, room);
  const std::int64_t o = a + r;
  // Walks a list from its cursor while entries fit; the last one passed.
  auto walk = [&](const std::vector<std::int64_t>& list, const std::vector<std::int64_t>& content,
                  std::size_t from, bool skip_soft) -> std::optional<std::int64_t> {
    std::optional<std::int64_t> last;
    for (std::size_t i = from; i < list.size() && list[i] - a <= room && content[i] <= o; ++i)
      if (!(skip_soft && list[i] < n && preceded_by_soft_hyphen(text, list[i]))) last = list[i];
    return last;
  };
  if (!ordinary.empty())
    if (auto last = walk(ordinary, ordinary_content, ordinary_index, false)) return *last - a;
  if (text_kit) {
    if (auto last = walk(boundaries, content_ends, boundary_index, true); last && *last > a)
      return *last - a;
    if (auto last = walk(no_break_ends, no_break_content, no_break_index, false)) return *last - a;
    if (!anywhere && boundary_index < boundaries.size()) {
      for (std::size_t i = boundary_index; i < boundaries.size(); ++i)
        if (!(boundaries[i] < n && preceded_by_soft_hyphen(text, boundaries[i])))
          return std::min(room, boundaries[i] - a);
      return room;
    }
  } else {
    std::size_t from = boundary_index;
    while (from < boundaries.size() && boundaries[from] <= a) ++from;
    if (auto last = walk(boundaries, content_ends, from, false)) return *last - a;
    if (!anywhere && from < boundaries.size()) return std::min(room, boundaries[from] - a);
  }
  if (r > 0) return r;
  if (a >= std::int64_t(ts.size())) return 0;
  return std::int64_t(ts.composed_length(std::size_t(a)));
}

std::optional<std::int64_t> LineBreakPlan::hyphenation_break(const Typesetter& ts, std::int64_t a,
                                                             double w) const {
  if (!text_kit || soft_hyphens.empty() || !(w > 0) || !std::isfinite(w)) return std::nullopt;
  const std::u16string& text = ts.text().text;
  const auto n = std::int64_t(text.size());
  std::int64_t limit = hard_index < hard_ends.size() ? hard_ends[hard_index] : n;
  const std::int64_t l = a + cluster_fit(ts, a, w, limit - a);
  if (l >= limit) return std::nullopt;
  std::int64_t s = a;
  for (std::size_t i = boundary_index; i < boundaries.size(); ++i) {
    const std::int64_t b = boundaries[i];
    if (preceded_by_soft_hyphen(text, b)) continue;
    if (b <= l) {
      s = b;
    } else {
      limit = std::min(limit, b);
      break;
    }
  }
  std::vector<std::int64_t> candidates;
  for (auto it = std::lower_bound(soft_hyphens.begin(), soft_hyphens.end(), s);
       it != soft_hyphens.end() && *it < l; ++it)
    candidates.push_back(*it + 1);
  if (candidates.empty()) return std::nullopt;
  std::sort(candidates.rbegin(), candidates.rend());
  for (const std::int64_t e : candidates) {
    if (!(a < e && e <= l)) continue;
    const Line line = line_for_range(ts.text(), std::size_t(a), std::size_t(e - a));
    if (line.width <= w + 1e-9) return e - a;
  }
  return std::nullopt;
}

std::int64_t LineBreakPlan::next_line_length(const Typesetter& ts, std::int64_t start,
                                             bool anywhere, std::int64_t end,
                                             const LineInsets& insets, double width,
                                             double layout_width) {
  const std::u16string& text = ts.text().text;
  advance(start);
  std::int64_t l = 0;
  if (text_kit) {
    // A line always has room for its first grapheme cluster.
    std::int64_t i = start;
    while (i < end && (text[std::size_t(i)] == kWordJoiner || text[std::size_t(i)] == kZeroWidthSpace)) ++i;
    if (i < end && !is_line_terminator(text[std::size_t(i)])) {
      const std::size_t k = ts.composed_length(std::size_t(i));
      width = std::max(width, std::ceil(ts.line(std::size_t(i), k).width));
    }
    if (auto h = hyphenation_break(ts, start, width))
      l = *h;
    else
      l = suggest_break(ts, start, anywhere, end, width, layout_width);
  } else {
    l = suggest_break(ts, start, anywhere, end, width, layout_width);
    while (l > 0 && start + l < end && std::isfinite(width) &&
           text[std::size_t(start + l - 1)] == kSoftHyphen) {
      const Line hyphenated = line_for_range(ts.text(), std::size_t(start), std::size_t(l));
      if (hyphenated.width <= width + 1e-9) break;
      const auto it = std::lower_bound(boundaries.begin(), boundaries.end(), start + l);
      if (it != boundaries.begin() && *(it - 1) > start) {
        l = *(it - 1) - start;
        continue;
      }
      const double plain = ts.line(std::size_t(start), std::size_t(l)).width;
      l = suggest_break(ts, start, anywhere, end, width - (hyphenated.width - plain), layout_width);
      break;
    }
  }
  // A word ending at an inline element's space edge may still take the line.
  const std::int64_t h = hard_index < hard_ends.size() ? hard_ends[hard_index] : end;
  if (end > 0 && !boundaries.empty()) {
    const auto it = std::upper_bound(boundaries.begin(), boundaries.end(), start + l);
    if (it != boundaries.end() && *it <= h) {
      const std::int64_t v = *it;
      const auto edge = insets.space_edge_starts.find(v);
      if (const double room = ts.text().break_room_before(std::size_t(v)); room != 0) {
        // The room before the next element hangs past the line's end.
        const Line line = ts.line(std::size_t(start), std::size_t(v - start));
        if (snap_width(width) >= line.width - room) l = v - start;
      } else if (edge != insets.space_edge_starts.end() && edge->second.offset > start) {
        const Line line = ts.line(std::size_t(start), std::size_t(v - start));
        const double candidate = line.width - line.trailing_whitespace - edge->second.room;
        if (snap_width(width) >= candidate) l = v - start;
      }
    }
  }
  // A line that ends inside a cloned decoration leaves room for its end.
  if (!insets.clone_spans.empty() && std::isfinite(width) && layout_width > 0 && l > 0) {
    const double r = insets.clone_end(start + l, text);
    if (r > 0) {
      const Line line = ts.line(std::size_t(start), std::size_t(l));
      const double room = ts.text().break_room_before(std::size_t(start + l));
      if (snap_width(width) < r + line.width - line.trailing_whitespace - room) {
        const double narrower = std::max(width - r, 0.0);
        const std::int64_t k = suggest_break(ts, start, anywhere, end, narrower, layout_width);
        if (k > 0 && k < l) l = k;
      }
    }
  }
  return l;
}

// ---- Segments -------------------------------------------------------------------------

std::vector<Segment> trimmed_segments(std::u16string_view text,
                                      std::span<const std::int64_t> boundaries,
                                      const ContentTest& counts, std::int64_t base) {
  auto white = [](char16_t c) { return is_break_white_space(c) || is_line_terminator(c); };
  auto counts_at = [&](std::int64_t i) { return counts && counts(std::size_t(i)); };
  std::vector<Segment> out;
  std::int64_t slice_start = 0;
  for (const std::int64_t slice_end_raw : boundaries) {
    const std::int64_t slice_end = std::min<std::int64_t>(slice_end_raw, std::int64_t(text.size()));
    if (slice_end <= slice_start) continue;
    std::int64_t u = slice_end - 1;
    while (u >= slice_start && white(text[std::size_t(u)])) --u;
    if (u < slice_start) {
      slice_start = slice_end;
      continue;
    }
    std::int64_t content_end = u + 1;
    if (text[std::size_t(u)] == kZeroWidthSpace) {
      std::int64_t z = u;
      while (z >= slice_start && text[std::size_t(z)] == kZeroWidthSpace && !counts_at(z)) --z;
      // z is the unit before the quiet zero width spaces.
      if (z >= slice_start && is_break_white_space(text[std::size_t(z)]) && !counts_at(z)) {
        std::int64_t k = z;
        while (k >= slice_start && is_break_white_space(text[std::size_t(k)]) && !counts_at(k)) --k;
        content_end = k < slice_start ? u + 1 : k + 1;
      }
    }
    std::int64_t s = slice_start;
    while (s < content_end && white(text[std::size_t(s)])) ++s;
    const bool soft = content_end == slice_end && text[std::size_t(content_end - 1)] == kSoftHyphen;
    if (content_end > s) out.push_back({base + s, content_end - s, soft});
    slice_start = slice_end;
  }
  return out;
}

std::vector<std::string> unbreakable_words(std::u16string_view text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  const auto boundaries = break_boundaries(text);
  for (const auto& seg : trimmed_segments(text, boundaries, nullptr)) {
    std::u16string word(text.substr(std::size_t(seg.start), std::size_t(seg.length)));
    if (seg.soft_hyphen) word.back() = u'-';
    std::string utf8;
    icu::UnicodeString(false, word.data(), int32_t(word.size())).toUTF8String(utf8);
    out.push_back(std::move(utf8));
  }
  return out;
}

}  // namespace platform::text
