#include "kernel/text/monospace.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/fault.h"
#include "base/utf.h"
#include "textflow/flow.h"
#include "textflow/paragraph.h"
#include "textflow/walker.h"

namespace kernel::text {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

bool white_space_property(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

float advance_of(const TextStyle& s) { return MonospaceTextServices::kAdvance * s.font_size + s.letter_spacing; }

struct CharItem {
  float advance, start_extra, end_extra;
};

struct Item {
  enum Kind { Space, Break, Word, Box } kind;
  explicit Item(Kind k) : kind(k) {}
  float width = 0;  // space: its advance; box: its width
  std::vector<CharItem> chars;  // word
  float ascent = 0, descent = 0, start_extra = 0, end_extra = 0;  // box
};

// The runs' texts, collapsed as the white-space mode asks.
std::vector<std::string> collapsed_texts(const ParagraphRequest& r) {
  std::vector<std::string> texts;
  texts.reserve(r.runs.size());
  for (const auto& run : r.runs) texts.push_back(run.text);
  if (r.white_space == 1 || r.white_space == 4) return texts;
  std::string joined;
  std::vector<std::uint64_t> lengths;
  for (const auto& t : texts) {
    joined += t;
    lengths.push_back(t.size());
  }
  auto result = textflow::collapse_white_space(joined, lengths, r.white_space);
  if (auto* c = std::get_if<textflow::Collapsed>(&result)) return std::move(c->pieces);
  return texts;
}

}  // namespace

float MonospaceTextServices::line_height_of(const TextStyle& s) const {
  switch (s.line_height_kind) {
    case 1:
      return static_cast<float>(s.line_height_number * s.font_size);
    case 2:
      return s.line_height_length;
    default:
      return kLineHeight * s.font_size;
  }
}

float MonospaceTextServices::paragraph_line_height(const ParagraphRequest& r) const {
  float L = line_height_of(r.style);
  for (const auto& run : r.runs)
    if (!run.is_box()) L = std::max(L, line_height_of(run.style));
  return L;
}

std::optional<MonospaceLayout> MonospaceTextServices::layout(const ParagraphRequest& r) const {
  if (r.runs.empty()) return std::nullopt;
  const float L = paragraph_line_height(r);
  const float a0 = kAscent * L, d0 = (1 - kAscent) * L;

  // Items.
  const auto texts = collapsed_texts(r);
  std::vector<Item> items;
  Item word(Item::Word);
  auto close_word = [&] {
    if (!word.chars.empty()) items.push_back(std::move(word));
    word = Item(Item::Word);
  };
  for (std::size_t k = 0; k < r.runs.size(); ++k) {
    const TextRun& run = r.runs[k];
    if (run.is_box()) {
      close_word();
      Item box(Item::Box);
      box.width = run.box_width;
      const float h = run.box_height, rl = line_height_of(run.style);
      float rise = h;
      if (run.vertical_align == 1) rise = (0.5f * run.style.font_size + h) / 2;
      else if (run.vertical_align == 2) rise = kAscent * rl;
      else if (run.vertical_align == 3) rise = h - (1 - kAscent) * rl;
      box.ascent = run.box_offset + rise;
      box.descent = h - box.ascent;
      box.start_extra = run.first_start_extra;
      box.end_extra = run.last_end_extra;
      items.push_back(std::move(box));
      continue;
    }
    const std::string& t = texts[k];
    const float adv = advance_of(run.style);
    std::size_t pos = 0;
    while (pos < t.size()) {
      const bool first = pos == 0;
      const char32_t c = base::decode_utf8(t, pos);
      const bool last = pos == t.size();
      if (c == U'\n') {
        close_word();
        items.push_back(Item(Item::Break));
      } else if (white_space_property(c)) {
        close_word();
        Item sp(Item::Space);
        sp.width = adv;
        items.push_back(std::move(sp));
      } else {
        CharItem ch{adv, first ? run.first_start_extra : run.other_start_extra,
                    last ? run.last_end_extra : run.other_end_extra};
        if (first) ch.advance += run.inline_start_extra;
        if (last) ch.advance += run.inline_end_extra;
        word.chars.push_back(ch);
      }
    }
  }
  close_word();

  // Wrapping.
  const std::uint8_t ws = r.white_space > 4 ? 0 : r.white_space;
  const bool wrap_mode = ws == 0 || ws == 1 || ws == 3;
  const bool wraps = wrap_mode && (r.width_kind == 0 || r.width_kind == 2);
  float avail = 0;
  if (r.width_kind == 0) avail = std::isnan(r.width) || r.width < 0 ? 0.0f : r.width;
  const bool in_word = wraps && (r.overflow_wrap == 2 || (r.overflow_wrap == 1 && r.width_kind == 0));

  MonospaceLayout out;
  out.lines.push_back({0, a0, d0});
  bool content = false;
  float trailing = 0, last_end = 0;
  auto line = [&]() -> MonospaceLine& { return out.lines.back(); };
  auto close_line = [&] {
    line().width = line().width - trailing + last_end;
    out.lines.push_back({0, a0, d0});
    content = false;
    trailing = 0;
    last_end = 0;
  };
  auto continuation = [&] { return out.lines.size() > 1 && !content; };

  for (const Item& it : items) {
    switch (it.kind) {
      case Item::Space:
        if (content) {
          line().width += it.width;
          trailing += it.width;
        }
        break;
      case Item::Break:
        close_line();
        break;
      case Item::Word:
      case Item::Box: {
        const bool box = it.kind == Item::Box;
        float W = 0;
        if (box) W = it.width;
        else
          for (const auto& c : it.chars) W += c.advance;
        const float s = box ? it.start_extra : it.chars.front().start_extra;
        const float e = box ? it.end_extra : it.chars.back().end_extra;
        if (wraps && content && line().width + W + e > avail) close_line();
        const float lead = continuation() ? s : 0.0f;
        if (box) {
          out.anchors.push_back({out.lines.size() - 1, line().width + lead, it.ascent});
          line().ascent = std::max(line().ascent, it.ascent);
          line().descent = std::max(line().descent, it.descent);
          line().width += W + lead;
        } else if (in_word && W + e + lead > avail) {
          // Character by character, from the empty line.
          line().width += lead + it.chars[0].advance;
          for (std::size_t i = 1; i < it.chars.size(); ++i) {
            const CharItem& c = it.chars[i];
            if (line().width + c.advance + c.end_extra > avail) {
              line().width += it.chars[i - 1].end_extra;
              out.lines.push_back({0, a0, d0});
              line().width = c.start_extra + c.advance;
            } else {
              line().width += c.advance;
            }
          }
        } else {
          line().width += W + lead;
        }
        content = true;
        trailing = 0;
        last_end = e;
        break;
      }
    }
  }
  line().width -= trailing;
  base::check(!out.lines.empty(), "one line exists");

  if (r.line_clamp > 0 && r.line_clamp < out.lines.size()) out.lines.resize(r.line_clamp);
  float sum = 0;
  for (std::size_t i = 0; i < out.lines.size(); ++i) {
    sum += (out.lines[i].ascent - a0) + (out.lines[i].descent - d0);
    out.bottoms.push_back(sum + L * static_cast<float>(i + 1));
  }
  return out;
}

namespace {

struct RunSpan {
  std::uint64_t start, last, end;
  float advance, start_extra, end_extra;
};

struct FlowContext {
  const std::string* text;
  std::vector<RunSpan> spans;
};

float flow_width(void* ctx, std::uint64_t a, std::uint64_t b) {
  const auto* fc = static_cast<const FlowContext*>(ctx);
  const std::string& t = *fc->text;
  float w = 0;
  std::size_t k = 0;
  std::size_t pos = a;
  while (pos < b) {
    const std::size_t at = pos;
    base::decode_utf8(t, pos);
    while (k < fc->spans.size() && fc->spans[k].end <= at) ++k;
    if (k == fc->spans.size()) break;
    const RunSpan& s = fc->spans[k];
    w += s.advance;
    if (at == s.start) w += s.start_extra;
    if (at == s.last) w += s.end_extra;
  }
  return w;
}

}  // namespace

ParagraphMetrics MonospaceTextServices::untrimmed(const ParagraphRequest& r) const {
  ParagraphMetrics m;
  if (r.width_kind == 0 && !r.shapes.empty()) {
    if (r.runs.empty()) return m;
    const float L = paragraph_line_height(r);
    FlowContext fc;
    std::string joined;
    for (const auto& run : r.runs) {
      const std::uint64_t start = joined.size();
      joined += run.text;
      std::uint64_t last = start;
      if (!run.text.empty()) {
        std::size_t i = run.text.size() - 1;
        while (i > 0 && (static_cast<unsigned char>(run.text[i]) & 0xC0) == 0x80) --i;
        last = start + i;
      }
      fc.spans.push_back({start, last, joined.size(), advance_of(run.style), run.inline_start_extra,
                          run.inline_end_extra});
    }
    fc.text = &joined;
    const auto walk = textflow::prepare_walk(
        joined, textflow::walk_options(advance_of(r.style), r.white_space, r.overflow_wrap), {}, &fc, flow_width);
    if (!walk) return m;
    std::vector<textflow::LineFragment> frags;
    const auto outcome =
        textflow::flow_lines(*walk, r.shapes,
                             textflow::FlowParams{r.width, L, 4 * r.style.font_size, r.line_clamp, r.flow_rtl != 0},
                             frags);
    m.has_lines = frags.empty() ? 0 : 1;
    m.first_baseline = kAscent * L;
    for (const auto& f : frags) {
      const float right = f.x + f.width;
      if (!std::isnan(right)) m.width = std::max(m.width, right);
    }
    m.height = outcome.height;
    return m;
  }
  const auto lay = layout(r);
  if (!lay) return m;
  m.has_lines = 1;
  m.first_baseline = lay->lines.front().ascent;
  for (const auto& l : lay->lines)
    if (!std::isnan(l.width)) m.width = std::max(m.width, l.width);
  m.height = lay->bottoms.back();
  return m;
}

MonospaceTextServices::Trim MonospaceTextServices::trim_of(const ParagraphRequest& r,
                                                           const ParagraphMetrics& m) const {
  Trim t;
  if (r.trim == 0 || m.has_lines == 0) return t;
  const float l = paragraph_line_height(r), f = r.style.font_size;
  if (r.trim == 1 || r.trim == 3) {
    if (r.edge == 2 || r.edge == 5) t.top = m.first_baseline - 0.7f * f;
    else if (r.edge == 3 || r.edge == 6) t.top = m.first_baseline - 0.5f * f;
  }
  if ((r.trim == 2 || r.trim == 3) && r.edge >= 4 && r.edge <= 6) t.bottom = (1 - kAscent) * l;
  t.applies = std::isfinite(t.top) && std::isfinite(t.bottom);
  return t;
}

ParagraphMetrics MonospaceTextServices::measure(const ParagraphRequest& r) const {
  ParagraphMetrics m = untrimmed(r);
  const Trim t = trim_of(r, m);
  if (!t.applies) return m;
  m.first_baseline = std::max(m.first_baseline - t.top, 0.0f);
  m.height = std::max(m.height - t.top - t.bottom, 0.0f);
  return m;
}

void MonospaceTextServices::line_bottoms(const ParagraphRequest& r, std::vector<float>& out) const {
  const std::size_t first = out.size();
  if (r.runs.empty()) return;
  const ParagraphMetrics m = untrimmed(r);
  if (r.width_kind == 0 && !r.shapes.empty()) {
    const float L = paragraph_line_height(r);
    if (L > 0) {
      const double n = std::max(std::floor(static_cast<double>(m.height) / L + 0.5), 0.0);
      for (double i = 1; i <= n; ++i) out.push_back(L * static_cast<float>(i));
    }
  } else if (const auto lay = layout(r)) {
    out.insert(out.end(), lay->bottoms.begin(), lay->bottoms.end());
  }
  const Trim t = trim_of(r, m);
  if (!t.applies || out.size() == first) return;
  const float trimmed = std::max(m.height - t.top - t.bottom, 0.0f);
  for (std::size_t i = first; i < out.size(); ++i) out[i] = std::min(out[i] - t.top, trimmed);
  out.back() = trimmed;
}

void MonospaceTextServices::box_positions(const ParagraphRequest& r, std::vector<BoxPosition>& out) const {
  if (!r.shapes.empty()) return;
  const auto lay = layout(r);
  if (!lay) return;
  const Trim t = trim_of(r, untrimmed(r));
  const float top = t.applies ? t.top : 0.0f;
  for (const auto& a : lay->anchors) {
    if (a.line >= lay->lines.size()) {
      out.push_back({kNaN, kNaN});
      continue;
    }
    out.push_back({a.x, lay->bottoms[a.line] - lay->lines[a.line].descent - a.ascent - top});
  }
}

}  // namespace kernel::text
