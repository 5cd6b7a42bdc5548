#include "platform/text/shaping_extras.h"

#include <algorithm>
#include <cmath>

#include <hb-ot.h>

#include "platform/text/hb_font.h"
#include "platform/text/measure.h"
#include "textflow/paragraph.h"

namespace platform::text {

namespace {

constexpr std::size_t kMostBalancedLines = 6;
constexpr double kTolerance = 1.0 / 64;

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

// ---- Text box trim ----------------------------------------------------------------

TrimEdges trim_edges(const Font& font) {
  HbFont hb(font);
  const LineMetrics m = line_metrics(font);
  TrimEdges edges{m.ascent, NAN, NAN, m.descent};
  // From the font's tables, else from the ink of "H" and "x" (older tables
  // carry no cap height or x-height).
  auto ink_top = [&](hb_codepoint_t c) {
    hb_codepoint_t glyph = 0;
    hb_glyph_extents_t e{};
    if (hb_font_get_nominal_glyph(hb.get(), c, &glyph) && hb_font_get_glyph_extents(hb.get(), glyph, &e))
      return e.y_bearing / kHbScale;
    return double(NAN);
  };
  hb_position_t v = 0;
  edges.cap_height = hb_ot_metrics_get_position(hb.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &v) && v > 0
                         ? v / kHbScale
                         : ink_top('H');
  edges.x_height = hb_ot_metrics_get_position(hb.get(), HB_OT_METRICS_TAG_X_HEIGHT, &v) && v > 0
                       ? v / kHbScale
                       : ink_top('x');
  return edges;
}

TrimAmounts text_box_trim_amounts(int trim, int over, int under, const TrimEdges& e,
                                  double first_baseline, double last_baseline, double height) {
  TrimAmounts out;
  if (trim == 1 || trim == 3) {
    const double edge = over == 2 ? e.x_height : over == 1 ? e.cap_height : e.ascent;
    out.top = finite_or_zero(first_baseline - edge);
  }
  if (trim == 2 || trim == 3) out.bottom = finite_or_zero(height - last_baseline - (under == 1 ? 0 : e.descent));
  return out;
}

void apply_text_box_trim(const TrimAmounts& a, std::vector<double>& baselines,
                         std::vector<double>& bottoms, double& height) {
  for (auto& b : baselines) b -= a.top;
  height = std::max(height - a.top - a.bottom, 0.0);
  for (auto& b : bottoms) b = std::min(height, b - a.top);
  if (!bottoms.empty()) bottoms.back() = height;
}

double trim_text_box(FontSet& fonts, const Spec& spec, std::size_t lines,
                     std::vector<double>& baselines, std::vector<double>& bottoms, double& height,
                     double top) {
  if (spec.text_box_trim == 0 || lines == 0 || baselines.empty()) return 0;
  const Run* run = spec.strut ? &*spec.strut : spec.runs.empty() ? nullptr : &spec.runs.front();
  if (run == nullptr) return 0;
  const Font& font = fonts.font(run->size, run->weight, run->family, run->italic,
                                std::uint32_t(run->numeric), std::uint32_t(run->ligatures),
                                run->stretch, run->features, run->variations);
  auto amounts = text_box_trim_amounts(spec.text_box_trim, spec.text_box_over, spec.text_box_under,
                                       trim_edges(font), baselines.front() - top,
                                       baselines.back(), height);
  apply_text_box_trim(amounts, baselines, bottoms, height);
  return amounts.top;
}

// ---- Line insets of a spec --------------------------------------------------------------

LineInsets line_insets(const Spec& spec) {
  LineInsets insets;
  insets.text_indent = (spec.runs.empty() ? 0 : spec.runs.front().inline_start) + spec.text_indent;
  insets.rtl = spec.direction == 1;
  std::u16string text;
  std::vector<std::int64_t> starts;
  for (const auto& run : spec.runs) {
    starts.push_back(std::int64_t(text.size()));
    text += utf16_of(run.text);
  }
  if (spec.natural)
    for (const auto& b : paragraph_bases(text, insets.rtl))
      insets.bases.push_back({std::int64_t(b.start), b.rtl});
  // Start rooms of runs after the first: where a line may begin at the run
  // (or past the breakable spaces it begins with), the line is pushed in.
  const auto size = std::int64_t(text.size());
  for (std::size_t i = 1; i < spec.runs.size(); ++i) {
    const double room = spec.runs[i].inline_start;
    const std::int64_t c = starts[i];
    if (room == 0 || c <= 0) continue;
    std::int64_t j = c;
    while (j < size && is_break_white_space(text[std::size_t(j)])) ++j;
    if (j > c && j < size) {
      auto [entry, fresh] = insets.space_edge_starts.try_emplace(j, LineInsets::SpaceEdgeStart{c, 0});
      entry->second.room += room;
    } else {
      insets.edge_starts[c] += room;
    }
  }
  for (std::size_t i = 0; i < spec.runs.size(); ++i) {
    const InlineCloneEdges& e = spec.runs[i].clone_edges;
    const auto length = std::int64_t(utf16_of(spec.runs[i].text).size());
    if (length > 0 && e != InlineCloneEdges{}) insets.clone_spans.push_back({i, starts[i], length, e});
  }
  return insets;
}

// ---- Balanced lines -----------------------------------------------------------------------

std::optional<std::vector<std::int64_t>> host_balanced_lines(const Typesetter& ts, const Spec& spec,
                                                            const LineInsets& insets,
                                                            const LineBreakPlan& plan, std::int64_t E,
                                                            std::size_t n, double w) {
  const std::u16string& text = ts.text().text;
  if (E < 1 || std::u16string_view(text).substr(0, std::size_t(E)).find(u'\t') != std::u16string_view::npos)
    return std::nullopt;
  const bool ordinary = !plan.ordinary.empty();
  const auto& positions = ordinary ? plan.ordinary : plan.boundaries;
  const auto& contents = ordinary ? plan.ordinary_content : plan.content_ends;
  std::vector<textflow::BreakCandidate> candidates;
  std::vector<std::int64_t> at;
  double continuation = 0;
  for (std::size_t i = 0; i < positions.size() && i < contents.size(); ++i) {
    const std::int64_t p = positions[i];
    if (p > E) continue;
    const std::int64_t c = contents[i];
    double D = ts.width(0, std::size_t(std::min(E, c)));
    double B = ts.width(0, std::size_t(p));
    bool hyphen = false;
    if (p < E) {
      if (p == c && p > 0 && text[std::size_t(p - 1)] == u'\u00AD') {
        const Line dash = line_for_range(ts.text(), std::size_t(p - 1), 1);
        D += dash.width - ts.width(std::size_t(p - 1), 1);
        hyphen = true;
      }
      const auto edge = insets.edge_starts.find(p);
      const double room = edge == insets.edge_starts.end() ? 0 : edge->second;
      B -= room;
      continuation = insets.line_start(p).inset - room;
    }
    candidates.push_back({float(D), float(B), hyphen});
    at.push_back(p);
  }
  if (candidates.empty() || at.back() != E || at.front() >= E) return std::nullopt;
  const Run* size_run = spec.strut ? &*spec.strut : spec.runs.empty() ? nullptr : &spec.runs.front();
  const textflow::BalanceParams params{spec.align == 3, std::uint32_t(n), float(w - continuation),
                                       float(insets.line_start(0).inset - continuation),
                                       float(size_run ? size_run->size : 0)};
  const auto chosen = textflow::balance_breaks(candidates, params);
  if (!chosen || chosen->empty()) return std::nullopt;
  std::vector<std::int64_t> lengths;
  std::int64_t last = 0;
  for (const std::size_t index : *chosen) {
    if (index >= at.size() || at[index] <= last) return std::nullopt;
    lengths.push_back(at[index] - last);
    last = at[index];
  }
  if (E <= last) return std::nullopt;
  lengths.push_back(E - last);
  return lengths;
}

std::optional<BalancedLines> balanced_lines(const Typesetter& ts, const Spec& spec,
                                            const LineInsets& insets_in, const LineBreakPlan& plan_in,
                                            double w) {
  if (!(w > 0) || !std::isfinite(w)) return std::nullopt;
  const AttributedText& text = ts.text();
  const auto T = std::int64_t(ts.size());
  const std::int64_t E = plan_in.hard_ends.empty() ? T : plan_in.hard_ends.front();
  const auto& allowed = plan_in.ordinary.empty() ? plan_in.boundaries : plan_in.ordinary;
  auto extent = [&](const LineInsets& insets, std::int64_t p, std::int64_t q) {
    const Line line = line_for_range(text, std::size_t(p), std::size_t(q - p));
    double x = line.width - hanging_trailing_width(line, text, spec.white_space,
                                                   w - insets.line_start(p).inset, insets);
    if (const auto moved = insets.moved_space_room(q, p)) x -= moved->room;
    return x;
  };
  struct Pass {
    std::vector<std::int64_t> lengths;
    double sum = 0;
    double widest = 0;
  };
  auto greedy = [&](double width) -> std::optional<Pass> {
    LineBreakPlan plan = plan_in;
    plan.boundary_index = plan.hard_index = plan.ordinary_index = plan.no_break_index = 0;
    LineInsets insets = insets_in;
    Pass pass;
    std::int64_t p = 0;
    for (std::size_t k = 0; k < kMostBalancedLines; ++k) {
      const double inset = insets.line_start(p).inset;
      const double available = width - inset;
      std::int64_t l = plan.next_line_length(ts, p, spec.overflow_wrap != 0, T, insets, available, w);
      if (l < 1) l = T - p;
      const std::int64_t q = p + l;
      insets.move_space_edge(p, q, T, false, snap_width(available), [&](std::int64_t a, std::int64_t b) {
        const Line line = ts.line(std::size_t(a), std::size_t(b - a));
        return line.width - line.trailing_whitespace;
      });
      const double x = extent(insets, p, q);
      if (x > available + kTolerance) return std::nullopt;
      if (q < E && !std::binary_search(allowed.begin(), allowed.end(), q)) return std::nullopt;
      pass.lengths.push_back(l);
      pass.sum += x + inset;
      pass.widest = std::max(pass.widest, inset + x);
      if (q >= E) return pass;
      p = q;
    }
    return std::nullopt;
  };
  const auto first = greedy(w);
  if (!first) return std::nullopt;
  const std::size_t n = first->lengths.size();
  if (n < 2) return std::nullopt;
  // Balanced lines must each fit the full width.
  auto check = [&](const std::vector<std::int64_t>& lengths) {
    LineInsets insets = insets_in;
    std::int64_t p = 0;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
      const std::int64_t q = p + lengths[k];
      if (k + 1 < lengths.size())
        insets.move_space_edge(p, q, T, true, 0, [](auto, auto) { return 0.0; });
      if (extent(insets, p, q) > w - insets.line_start(p).inset + kTolerance) return false;
      p = q;
    }
    return true;
  };
  // The text-flow library's balancer over the plan's break candidates.
  if (auto host = host_balanced_lines(ts, spec, insets_in, plan_in, E, n, w); host && check(*host))
    return BalancedLines{*host, first->widest};
  if (!plan_in.hard_ends.empty()) return std::nullopt;
  // Bisect the width in 1/64-point units down to a one-point interval.
  const double top = std::floor(w * 64);
  double upper = top;
  double lower = std::round(std::floor(std::floor(std::max(first->sum, 0.0) * 64) / double(n)) * 0.8);
  if (!(lower + 64 < upper)) return std::nullopt;
  while (lower + 64 < upper) {
    const double mid = std::floor((upper + lower) / 2);
    const auto trial = greedy(mid / 64);
    if (trial && trial->lengths.size() <= n)
      upper = mid;
    else
      lower = mid;
  }
  if (upper == top) return std::nullopt;
  const auto lines = greedy(upper / 64);
  if (!lines || !check(lines->lengths)) return std::nullopt;
  return BalancedLines{lines->lengths, first->widest};
}

// ---- Words ---------------------------------------------------------------------------------

std::optional<std::string> widest_word(const std::optional<std::string>& text,
                                       const std::optional<std::string>& white_space,
                                       const std::function<double(std::string_view)>& measure) {
  if (!text) return std::nullopt;
  if (white_space && (*white_space == "nowrap" || *white_space == "pre")) return *text;
  std::string best;
  double widest = -1;
  for (auto& word : unbreakable_words(utf16_of(*text))) {
    const double w = measure(word);
    if (w > widest) {
      widest = w;
      best = std::move(word);
    }
  }
  return best;
}

std::vector<Segment> region_segments(std::u16string_view text, std::span<const std::int64_t> breaks,
                                     const ContentTest& counts_as_content) {
  if (text.empty() || breaks.empty()) return {};
  return trimmed_segments(text, breaks, counts_as_content);
}

}  // namespace platform::text
