#include "textflow/walker.h"

#include <bit>
#include <cmath>
#include <limits>

#include "base/utf.h"
#include "textflow/linebreak.h"
#include "textflow/shape.h"

namespace textflow {
namespace {

constexpr double kFloatMax = 3.4028234663852886e38;
constexpr double kSlack = 0.005;

std::uint8_t mode_of(std::uint8_t ws) { return ws > kPre ? std::uint8_t{kNormal} : ws; }
bool preserving(std::uint8_t ws) { return ws == kPreWrap || ws == kPre; }
bool keeps_newlines(std::uint8_t ws) { return ws == kPreWrap || ws == kPreLine || ws == kPre; }
bool no_wrap(std::uint8_t ws) { return ws == kNoWrap || ws == kPre; }

bool collapsible(char c, std::uint8_t ws) {
  if (c == '\n') return ws != kPreLine;
  return c == '\t' || c == '\r' || c == ' ';
}
bool preserved_space(char c) { return c == '\t' || c == '\f' || c == '\r' || c == ' '; }

float sanitise(float v) {
  if (!std::isfinite(v)) return 0;
  return v < 0 ? 0 : v;
}

float clamp_sum(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<float>(std::max(-kFloatMax, std::min(kFloatMax, v)));
}

float call(void* ctx, MeasureFn m, std::uint64_t a, std::uint64_t b) { return sanitise(m(ctx, a, b)); }

// Start of the character that ends at `end` (valid UTF-8, end > 0).
std::size_t char_start_before(std::string_view s, std::size_t end) {
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

char32_t char_at(std::string_view s, std::size_t pos) { return base::decode_utf8(s, pos); }

bool ends_with_cp(std::string_view s, std::size_t start, std::size_t end, char32_t cp) {
  if (end <= start) return false;
  return char_at(s, char_start_before(s, end)) == cp;
}

}  // namespace

std::uint64_t walk_options(float hyphen_width, std::uint8_t white_space, std::uint8_t overflow_wrap) {
  return std::uint64_t{std::bit_cast<std::uint32_t>(hyphen_width)} |
         (std::uint64_t{white_space} << 32) | (std::uint64_t{overflow_wrap} << 40);
}

float measure_span(std::string_view text, std::uint64_t start, std::uint64_t end, void* ctx,
                   MeasureFn measure) {
  if (end <= start) return 0;
  const std::string_view span = text.substr(start, end - start);
  if (span.find_first_of("\f\r") == std::string_view::npos) return call(ctx, measure, start, end);
  double sum = 0;
  std::uint64_t piece = start;
  for (std::uint64_t i = start; i <= end; ++i) {
    if (i == end || text[i] == '\f' || text[i] == '\r') {
      if (i > piece) sum += call(ctx, measure, piece, i);
      piece = i + 1;
    }
  }
  return clamp_sum(sum);
}

std::string_view trim_leading_space(std::string_view span, bool preserve, std::uint8_t ws) {
  while (!span.empty() && (preserve ? preserved_space(span.front()) : collapsible(span.front(), ws)))
    span.remove_prefix(1);
  return span;
}

std::optional<TextWalk> prepare_walk(std::string_view text, std::uint64_t options,
                                     std::span<const std::uint64_t> complex_breaks, void* ctx,
                                     MeasureFn measure) {
  if (!base::is_valid_utf8(text) || measure == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < complex_breaks.size(); ++i)
    if (complex_breaks[i] > text.size() || (i > 0 && complex_breaks[i] <= complex_breaks[i - 1]))
      return std::nullopt;

  TextWalk w;
  w.hyphen_width = sanitise(std::bit_cast<float>(static_cast<std::uint32_t>(options)));
  w.white_space = mode_of(static_cast<std::uint8_t>(options >> 32));
  w.overflow_wrap = static_cast<std::uint8_t>(options >> 40);
  if (no_wrap(w.white_space)) w.overflow_wrap = kWrapNormal;
  w.text_len = text.size();
  const std::uint8_t ws = w.white_space;
  const bool pres = preserving(ws);

  const auto breaks = break_opportunities(text, complex_breaks, pres);
  auto is_ws_at = [&](std::size_t pos) { return pos < text.size() && collapsible(text[pos], ws); };

  std::uint64_t prev = 0;
  for (std::uint64_t b : breaks) {
    if (b == prev) continue;
    if (splits_cluster(text, b)) continue;
    if (!pres && b > 0 && is_ws_at(b) && collapsible(text[b - 1], ws)) continue;

    WalkSegment seg;
    seg.start = prev;
    seg.hard_break = keeps_newlines(ws) && text[b - 1] == '\n';
    std::size_t content_end = b;
    if (keeps_newlines(ws))
      while (content_end > prev && text[content_end - 1] == '\n') --content_end;
    std::size_t word_end = content_end;
    while (word_end > prev &&
           (pres ? preserved_space(text[word_end - 1]) : collapsible(text[word_end - 1], ws)))
      --word_end;
    std::size_t visible_end = word_end;
    while (visible_end > prev) {
      const std::size_t s = char_start_before(text, visible_end);
      const char32_t cp = char_at(text, s);
      if (cp != 0x200B && cp != 0x00AD) break;
      visible_end = s;
    }
    seg.soft_hyphen = content_end - prev >= 2 && ends_with_cp(text, prev, content_end, 0x00AD) &&
                      !seg.hard_break && b < text.size();

    std::size_t word_start = prev;
    if (pres) {
      seg.word_width = visible_end > prev ? measure_span(text, prev, visible_end, ctx, measure) : 0;
      seg.trailing_width = content_end > word_end ? measure_span(text, word_end, content_end, ctx, measure) : 0;
    } else {
      while (word_start < visible_end && collapsible(text[word_start], ws)) ++word_start;
      if (word_start < visible_end) {
        bool doubled = false;
        for (std::size_t i = word_start + 1; i < visible_end; ++i)
          if (collapsible(text[i], ws) && collapsible(text[i - 1], ws)) doubled = true;
        if (!doubled) {
          seg.word_width = call(ctx, measure, word_start, visible_end);
        } else {
          double sum = 0;
          std::size_t i = word_start;
          while (i < visible_end) {
            std::size_t j = i;
            if (collapsible(text[i], ws)) {
              sum += call(ctx, measure, i, i + 1);
              while (j < visible_end && collapsible(text[j], ws)) ++j;
            } else {
              while (j < visible_end && !collapsible(text[j], ws)) ++j;
              sum += call(ctx, measure, i, j);
            }
            i = j;
          }
          seg.word_width = clamp_sum(sum);
        }
      }
      if (content_end > word_end) seg.trailing_width = call(ctx, measure, word_end, word_end + 1);
    }

    // Clusters of the visible word, for splitting overflowing words.
    seg.first_cluster = seg.end_cluster = w.clusters.size();
    if (w.overflow_wrap != kWrapNormal && word_start < visible_end) {
      struct Piece {
        std::size_t start, end;
        bool space, only_ff_cr;
      };
      std::vector<Piece> pieces;
      std::size_t i = word_start;
      char32_t last_cp = 0;
      int ri_count = 0;
      while (i < visible_end) {
        std::size_t pos = i;
        const char32_t cp = base::decode_utf8(text, pos);
        const bool is_sp = cp == U' ' || cp == U'\t';
        bool joins = false;
        if (!pieces.empty()) {
          const bool ri = cp >= 0x1F1E6 && cp <= 0x1F1FF;
          const bool last_ri = last_cp >= 0x1F1E6 && last_cp <= 0x1F1FF;
          if (ri && last_ri) joins = ri_count % 2 == 1;
          else if (is_sp && (last_cp == U' ' || last_cp == U'\t') && pieces.back().space) joins = true;
          else if (!ri) joins = continues_cluster(cp, last_cp);
        }
        const bool ff_cr = cp == U'\f' || cp == U'\r';
        if (joins) {
          pieces.back().end = pos;
          pieces.back().space = pieces.back().space && is_sp;
          pieces.back().only_ff_cr = pieces.back().only_ff_cr && ff_cr;
        } else {
          pieces.push_back({i, pos, is_sp, ff_cr});
        }
        ri_count = (cp >= 0x1F1E6 && cp <= 0x1F1FF) ? ri_count + 1 : 0;
        last_cp = cp;
        i = pos;
      }
      if (pres) {
        // Form feeds and carriage returns alone join the next cluster (or the
        // one before, at the end of the word).
        std::vector<Piece> merged;
        bool carry = false;
        std::size_t carry_start = 0;
        for (const auto& p : pieces) {
          if (p.only_ff_cr) {
            if (!carry) carry_start = p.start;
            carry = true;
            continue;
          }
          Piece q = p;
          if (carry) {
            q.start = carry_start;
            q.space = false;
            carry = false;
          }
          merged.push_back(q);
        }
        if (carry) {
          if (merged.empty()) merged.push_back({carry_start, visible_end, false, true});
          else merged.back().end = visible_end;
        }
        pieces = std::move(merged);
      }
      double advance = 0;
      for (const auto& p : pieces) {
        double width;
        if (pieces.size() == 1) width = seg.word_width;
        else if (pres) width = measure_span(text, p.start, p.end, ctx, measure);
        else if (p.space) width = call(ctx, measure, p.start, p.start + 1);
        else width = call(ctx, measure, p.start, p.end);
        advance += width;
        w.clusters.push_back({p.end, advance, static_cast<std::uint8_t>(p.space)});
      }
      seg.end_cluster = w.clusters.size();
    }

    if (word_start < visible_end) {
      seg.has_ink = 1;
    } else {
      bool zwsp = false;
      for (std::size_t i = prev; i < word_end;) {
        std::size_t pos = i;
        if (base::decode_utf8(text, pos) == 0x200B) zwsp = true;
        i = pos;
      }
      bool other = false;
      if (pres)
        for (std::size_t i = prev; i < content_end; ++i)
          if (text[i] != '\f' && text[i] != '\r') other = true;
      seg.has_ink = zwsp || other;
    }

    w.unit_count += std::max<std::uint64_t>(seg.end_cluster - seg.first_cluster, 1);
    w.segments.push_back(seg);
    if (seg.has_ink || seg.hard_break) w.content_segments = w.segments.size();
    prev = b;
  }
  return w;
}

WalkCursor cursor_at(const TextWalk& w, std::uint64_t segment, std::uint64_t cluster) {
  WalkCursor c{0, segment, cluster};
  if (segment >= w.segments.size()) {
    c.offset = w.text_len;
  } else if (cluster > 0) {
    const std::uint64_t at = w.segments[segment].first_cluster + cluster - 1;
    c.offset = at < w.clusters.size() ? w.clusters[at].end : w.text_len;
  } else {
    c.offset = w.segments[segment].start;
  }
  return c;
}

bool cursor_is_valid(const TextWalk& w, const WalkCursor& C) {
  if (C.segment >= w.segments.size()) return false;
  const WalkSegment& first = w.segments[C.segment];
  const std::uint64_t count = first.end_cluster - first.first_cluster;
  if (C.cluster > count) return false;
  if (C.cluster > 0)
    return C.cluster < count && w.clusters[first.first_cluster + C.cluster - 1].end == C.offset;
  return first.start == C.offset;
}

WalkLine fit_line(const TextWalk& w, const WalkCursor& C, float available) {
  WalkLine none;
  none.start = none.end = C;
  none.hyphen = 2;
  if (!cursor_is_valid(w, C)) return none;
  const std::uint8_t ws = w.white_space;
  double L;
  if (no_wrap(ws)) L = std::numeric_limits<double>::infinity();
  else if (std::isnan(available)) L = kSlack;
  else L = std::max(double{available}, 0.0) + kSlack;

  struct Candidate {
    WalkCursor end;
    double width;
    std::uint8_t hyphen;
  };
  std::optional<Candidate> F, E;
  double P = 0;
  bool ink = false;
  std::uint64_t split_from = C.cluster;  // first remaining cluster of the first segment

  auto line = [&](WalkCursor end, double width, std::uint8_t hard, std::uint8_t hyphen) {
    WalkLine l;
    l.start = C;
    l.end = end;
    l.width = clamp_sum(width);
    l.hard_break = hard;
    l.hyphen = hyphen;
    return l;
  };

  for (std::uint64_t i = C.segment; i < w.segments.size(); ++i) {
    const WalkSegment& S = w.segments[i];
    const std::uint64_t count = S.end_cluster - S.first_cluster;
    double N;
    std::uint64_t from = 0;
    if (i == C.segment && C.cluster > 0) {
      from = C.cluster;
      if (!preserving(ws))
        while (from < count && w.clusters[S.first_cluster + from].is_space) ++from;
      const double last = w.clusters[S.first_cluster + count - 1].advance;
      const double before = w.clusters[S.first_cluster + from - 1].advance;
      N = last - before;
      split_from = from;
    } else {
      N = S.word_width;
    }
    const WalkCursor next = cursor_at(w, i + 1, 0);
    P += N;
    const double hyphen_extra = S.soft_hyphen ? w.hyphen_width : 0.0;
    if (P > L && (ink || S.has_ink)) {
      // Overflow at S.
      if (F) return line(F->end, F->width, 0, F->hyphen);
      if (E) return line(E->end, E->width, 0, E->hyphen);
      if (w.overflow_wrap != kWrapNormal && count > 0) {
        const std::uint64_t k = i == C.segment ? split_from : 0;
        if (k < count) {
          const double base = k > 0 ? w.clusters[S.first_cluster + k - 1].advance : 0.0;
          std::uint64_t taken = k + 1;  // the first cluster is always taken
          double width = w.clusters[S.first_cluster + k].advance - base;
          while (taken < count) {
            const WalkCluster& cl = w.clusters[S.first_cluster + taken];
            if (cl.is_space) {
              ++taken;
              continue;
            }
            if (cl.advance - base > L) break;
            width = cl.advance - base;
            ++taken;
          }
          if (taken < count) return line(cursor_at(w, i, taken), width, 0, 0);
          return line(next, width + hyphen_extra, S.hard_break, S.soft_hyphen);
        }
      }
      return line(next, P + hyphen_extra, S.hard_break, S.soft_hyphen);
    }
    if (P <= L) ink = ink || S.has_ink;
    const double end_width = P + (ws == kPre ? S.trailing_width : 0.0);
    if (S.hard_break) return line(next, end_width, 1, 0);
    if (i + 1 == w.segments.size()) {
      if (ink) return line(next, end_width, 0, 0);
      return none;
    }
    if (ink) {
      const double W = P + hyphen_extra;
      Candidate cand{next, W, S.soft_hyphen};
      E = cand;
      if (W <= L) F = cand;
      P += S.trailing_width;
    }
  }
  return none;
}

}  // namespace textflow
