#include "textflow/paragraph.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/utf.h"
#include "textflow/unicode.h"
#include "textflow/walker.h"

namespace textflow {

// ---------------------------------------------------------------------------
// Balanced breaking.

std::optional<std::vector<std::size_t>> balance_breaks(std::span<const BreakCandidate> cand,
                                                       const BalanceParams& p) {
  const std::size_t count = cand.size();
  if (!(std::isfinite(p.width) && p.width > 0) || p.target_lines < 2 || p.target_lines > 6 || count < 4)
    return std::nullopt;
  if (count > kMaxBalanceCandidates) return std::nullopt;
  auto floor64 = [](float v) { return std::floor(64.0f * v) / 64.0f; };
  auto ceil64 = [](float v) { return std::ceil(64.0f * v) / 64.0f; };
  const float W = floor64(p.width);
  const float room_first = std::max(W - floor64(p.indent), 0.0f) + 1.0f / 64.0f;
  const float room = W + 1.0f / 64.0f;

  std::vector<float> pen(count, 0.0f);
  for (std::size_t i = 0; i + 1 < count; ++i)
    if (cand[i].hyphen) pen[i] = p.scale * W * (p.pretty ? 0.5f : 2.0f);
  std::size_t i = count - 2;
  pen[i] += 10000.0f;
  while (cand[i].hyphen && i > 0) {
    --i;
    pen[i] += 10000.0f;
  }
  const float line_penalty = p.pretty ? 0.0f : 4.0f * p.scale * W;

  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::vector<float> cost(count + 1, kInf);
  std::vector<std::size_t> prev(count + 1, 0), lines(count + 1, 0);
  cost[0] = 0;
  std::size_t lo = 0;
  for (std::size_t k = 1; k <= count; ++k) {
    const float e = ceil64(cand[k - 1].end);
    float best = kInf, last = 0;
    std::size_t best_j = 0;
    for (std::size_t j = lo; j < k; ++j) {
      if (j == 1) last = 0;
      if (cost[j] + last >= best) continue;
      const float s = j == 0 ? 0.0f : ceil64(cand[j - 1].next_start);
      const float r = j == 0 ? room_first : room;
      const float slack = r - (e - s);
      if (slack < 0) {
        lo = j + 1;
        continue;
      }
      last = slack * slack;
      const float total = cost[j] + last;
      if (total <= best) {
        best = total;
        best_j = j;
      }
    }
    cost[k] = best + pen[k - 1] + line_penalty;
    prev[k] = best_j;
    lines[k] = lines[best_j] + 1;
  }
  if (!std::isfinite(cost[count]) || lines[count] != p.target_lines) return std::nullopt;
  std::vector<std::size_t> out;
  for (std::size_t j = prev[count]; j != 0; j = prev[j]) out.push_back(j - 1);
  std::reverse(out.begin(), out.end());
  return out;
}

// ---------------------------------------------------------------------------
// White-space collapse.

namespace {

bool is_white(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool needs_collapse(std::string_view t, std::uint8_t mode) {
  if (t.empty()) return false;
  if (t.front() == ' ' || t.back() == ' ') return true;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    const char before = i > 0 ? t[i - 1] : '\0';
    if (mode == kPreLine) {
      if (c == '\t' || c == '\r') return true;
      if (c == ' ' && (before == ' ' || before == '\n')) return true;
      if (c == '\n' && before == ' ') return true;
    } else {
      if (c == '\t' || c == '\n' || c == '\r') return true;
      if (c == ' ' && before == ' ') return true;
    }
  }
  return false;
}

}  // namespace

void CollapseState::append(std::string& piece, std::string_view ch) {
  piece += ch;
  output_byte += ch.size();
  output_utf16 += ch.size() == 4 ? 2 : 1;
}

void extend_text_run(CollapseState& s, std::uint64_t n) {
  if (n == 0) return;
  s.removed += n;
  if (!s.map.empty() && s.map.back().output_byte == s.output_byte) {
    s.map.back().removed = s.removed;
    return;
  }
  s.map.push_back({s.output_byte, s.output_utf16, s.removed});
}

void push_forced_breaks(CollapseState& s, std::span<const PendingSpace> run, std::vector<std::string>& pieces) {
  for (const auto& ch : run) {
    if (ch.ch == '\n') s.append(pieces[ch.piece], "\n");
    else extend_text_run(s, 1);
  }
}

CollapseResult collapse_white_space(std::string_view text, std::span<const std::uint64_t> lengths,
                                    std::uint8_t mode) {
  if (!base::is_valid_utf8(text)) return CollapseFailed{};
  std::uint64_t covered = 0;
  for (std::uint64_t len : lengths) {
    if (len > text.size() - covered) return CollapseFailed{};
    covered += len;
    if (covered < text.size() && (static_cast<unsigned char>(text[covered]) & 0xC0) == 0x80)
      return CollapseFailed{};
  }
  if (lengths.empty() || covered != text.size() || mode == kPreWrap || mode == kPre) return CollapseUnchanged{};
  if (mode != kNoWrap && mode != kPreLine) mode = kNormal;
  if (!needs_collapse(text, mode)) return CollapseUnchanged{};

  Collapsed out;
  out.pieces.resize(lengths.size());
  CollapseState state;
  std::vector<PendingSpace> run;
  bool kept_any = false;
  char32_t last_kept = 0;

  auto flush_run = [&](std::optional<char32_t> after) {
    if (run.empty()) return;
    bool has_lf = false;
    for (const auto& c : run) has_lf = has_lf || c.ch == '\n';
    if (!after) {  // a run at the end of the text
      if (mode == kPreLine) push_forced_breaks(state, run, out.pieces);
      else extend_text_run(state, run.size());
    } else if (has_lf && mode == kPreLine) {
      push_forced_breaks(state, run, out.pieces);
    } else {
      bool remove = !kept_any;
      if (has_lf && (last_kept == 0x200B || *after == 0x200B)) remove = true;
      if (remove) {
        extend_text_run(state, run.size());
      } else {
        state.append(out.pieces[run.front().piece], " ");
        extend_text_run(state, run.size() - 1);
      }
    }
    run.clear();
  };

  std::size_t piece = 0;
  std::uint64_t piece_end = lengths.empty() ? 0 : lengths[0];
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos >= piece_end && piece + 1 < lengths.size()) piece_end += lengths[++piece];
    const std::size_t start = pos;
    if (is_white(text[pos])) {
      run.push_back({text[pos], piece});
      ++pos;
      continue;
    }
    const char32_t cp = base::decode_utf8(text, pos);
    flush_run(cp);
    state.append(out.pieces[piece], text.substr(start, pos - start));
    kept_any = true;
    last_kept = cp;
  }
  flush_run(std::nullopt);
  out.map = std::move(state.map);
  return out;
}

// ---------------------------------------------------------------------------
// Paragraph directions (rules P1 to P3 of the bidirectional algorithm).

std::vector<std::uint8_t> paragraph_directions(std::string_view raw, bool default_rtl) {
  std::string fixed;
  std::string_view text = raw;
  if (!base::is_valid_utf8(raw)) {
    fixed = base::sanitize_utf8(raw);
    text = fixed;
  }
  const std::uint8_t fallback = default_rtl ? 1 : 0;
  std::vector<std::uint8_t> out;
  std::optional<std::uint8_t> found;
  std::uint32_t depth = 0;
  char32_t prev = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = base::decode_utf8(text, pos);
    const BidiGroup g = bidi_group(cp);
    if (g == BidiGroup::B) {
      if (!(cp == U'\n' && prev == U'\r')) {
        out.push_back(found.value_or(fallback));
        found.reset();
        depth = 0;
      }
    } else if (g == BidiGroup::LRI || g == BidiGroup::RLI || g == BidiGroup::FSI) {
      ++depth;
    } else if (g == BidiGroup::PDI) {
      if (depth > 0) --depth;
    } else if (depth == 0 && !found) {
      if (g == BidiGroup::L) found = 0;
      else if (g == BidiGroup::R || g == BidiGroup::AL) found = 1;
    }
    prev = cp;
  }
  out.push_back(found.value_or(fallback));
  return out;
}

}  // namespace textflow
