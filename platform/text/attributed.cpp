#include "platform/text/attributed.h"

#include <algorithm>
#include <cmath>

#include <hb-ot.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "base/fault.h"
#include "platform/text/hb_font.h"
#include "platform/text/measure.h"

namespace platform::text {

namespace {

// Rounds to the nearest multiple of 1/scale, halves away from zero.
double round_at(double value, double scale) { return std::round(value * scale) / scale; }

double x_height(const Font& font) {
  HbFont hb(font);
  hb_position_t x = 0;
  if (hb_ot_metrics_get_position(hb.get(), HB_OT_METRICS_TAG_X_HEIGHT, &x)) return x / kHbScale;
  return font.size * 0.5;
}

const Font& run_font(FontSet& fonts, const Run& run) {
  return fonts.font(run.size, run.weight, run.family, run.italic, std::uint32_t(run.numeric),
                    std::uint32_t(run.ligatures), run.stretch, run.features, run.variations);
}

bool is_paragraph_separator(char16_t c) {
  return c == 0x0A || c == 0x0D || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85 ||
         c == 0x2029;
}

}  // namespace

std::u16string utf16_of(std::string_view utf8) {
  const auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
  return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), std::size_t(u.length()));
}

std::optional<std::size_t> AttributedText::style_index(std::size_t offset) const {
  if (styles.empty()) return std::nullopt;
  const auto it = std::upper_bound(ends.begin(), ends.end(), offset);
  if (it == ends.end()) return styles.size() - 1;
  return std::size_t(it - ends.begin());
}

const TextStyle& AttributedText::style_at(std::size_t offset) const {
  const auto i = style_index(offset);
  base::check(i.has_value(), "a style asked of text without styles");
  return styles[*i];
}

bool AttributedText::rtl_at(std::size_t offset) const {
  bool rtl = false;
  for (const auto& b : bases) {
    if (b.start > offset) break;
    rtl = b.rtl;
  }
  return rtl;
}

double AttributedText::break_room_before(std::size_t offset) const {
  if (offset == 0) return 0;
  const auto it = break_rooms.find(offset - 1);
  return it == break_rooms.end() ? 0 : it->second;
}

AttributedText AttributedText::prefix(std::size_t end) const {
  AttributedText out;
  end = std::min(end, text.size());
  out.text = text.substr(0, end);
  for (std::size_t i = 0; i < styles.size(); ++i) {
    const std::size_t start = i == 0 ? 0 : ends[i - 1];
    if (start >= end) break;
    out.styles.push_back(styles[i]);
    out.ends.push_back(std::min(ends[i], end));
  }
  out.clamp_style = clamp_style;
  for (const auto& b : bases)
    if (b.start < end || b.start == 0) out.bases.push_back(b);
  out.tab_interval = tab_interval;
  for (const auto& [at, room] : rooms)
    if (at < end) out.rooms.emplace(at, room);
  for (const auto& [at, room] : break_rooms)
    if (at < end) out.break_rooms.emplace(at, room);
  return out;
}

void AttributedText::append(std::u16string_view more, const TextStyle& style) {
  if (more.empty()) return;
  text += more;
  styles.push_back(style);
  ends.push_back(text.size());
}

void AttributedText::replace(std::size_t at, char16_t c) {
  base::check(at < text.size(), "a replaced character lies outside its text");
  text[at] = c;
}

double inline_box_ascent(const InlineBox& box, const Font& font, double scale) {
  const double s = std::isnan(scale) ? 1.0 : std::max(scale, 1.0);
  double term = box.height;
  switch (box.align) {
    case 1: term = (box.height + x_height(font)) * 0.5; break;
    case 2: term = round_at(line_metrics(font).ascent, s); break;
    case 3: term = box.height - round_at(line_metrics(font).descent, s); break;
    default: break;
  }
  return box.shift + term;
}

InlineBoxMetrics inline_box_metrics(const InlineBox& box, const Font& font, double scale) {
  const double ascent = inline_box_ascent(box, font, scale);
  const double descent = box.height - ascent;
  return {std::max(ascent, 0.0), std::max(descent, 0.0), std::max(double(box.width), 0.0)};
}

std::vector<BaseDirection> paragraph_bases(std::u16string_view text, bool rtl) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
  if (!rtl && ascii) return {{0, false}};
  std::vector<BaseDirection> out;
  std::size_t start = 0;
  auto close = [&](std::size_t end) {
    const auto stretch = text.substr(start, end - start);
    const UBiDiDirection d =
        ubidi_getBaseDirection(reinterpret_cast<const UChar*>(stretch.data()), int32_t(stretch.size()));
    out.push_back({start, d == UBIDI_NEUTRAL ? rtl : d == UBIDI_RTL});
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_paragraph_separator(text[i])) continue;
    // CR LF is one separator.
    if (text[i] == 0x0D && i + 1 < text.size() && text[i + 1] == 0x0A) ++i;
    close(i + 1);
    start = i + 1;
  }
  close(text.size());
  return out;
}

double tab_interval(const Font& font, double letter_spacing) {
  const auto adv = advances(font, u" ");
  return 8 * (letter_spacing + double(adv.empty() ? 0.0f : adv[0]));
}

double past_room(std::span<const Run> runs, std::size_t index) {
  if (index >= runs.size()) return 0;
  double past = runs[index].inline_end;
  for (std::size_t j = index + 1; j < runs.size(); ++j) {
    past += runs[j].inline_start;
    if (!runs[j].text.empty()) break;
    past += runs[j].inline_end;
  }
  return past;
}

AttributedText attributed_text(FontSet& fonts, const Spec& spec, double line_scale) {
  AttributedText out;
  std::vector<std::u16string> texts;
  texts.reserve(spec.runs.size());
  for (const auto& run : spec.runs) texts.push_back(utf16_of(run.text));
  for (std::size_t i = 0; i < spec.runs.size(); ++i) {
    const Run& run = spec.runs[i];
    TextStyle style{.font = run_font(fonts, run), .letter_spacing = run.letter_spacing};
    if (run.box) {
      style.box = inline_box_metrics(*run.box, style.font, line_scale);
      style.box_run = i;
    }
    if (!texts[i].empty() && !run.box) {
      // Characters the run's font lacks are set in a font that has them.
      std::size_t at = 0;
      for (auto& [length, font] : fonts.fallback_stretches(style.font, texts[i])) {
        TextStyle stretch = style;
        stretch.font = std::move(font);
        out.append(std::u16string_view(texts[i]).substr(at, length), stretch);
        at += length;
      }
    } else if (!texts[i].empty()) {
      out.append(texts[i], style);
    } else if (!run.box) {
      // The room after an empty run: its own end, then the starts of the
      // runs that follow up to the first with text (and the ends of the
      // empty ones passed on the way).
      out.empty_runs.push_back({out.text.size(), std::move(style), past_room(spec.runs, i)});
    }
  }
  // Inline rooms: the start room of a run after the character before it,
  // the end room after its own last character.
  std::size_t b = 0;
  for (std::size_t i = 0; i < spec.runs.size(); ++i) {
    const std::size_t n = texts[i].size();
    if (const double d = spec.runs[i].inline_start; d != 0 && b >= 1 && b - 1 < out.text.size()) {
      out.rooms[b - 1] += d;
      const char16_t c = out.text[b - 1];
      if (!U16_IS_SURROGATE(c) && !u_isUWhiteSpace(c)) out.break_rooms[b - 1] += d;
    }
    if (const double e = spec.runs[i].inline_end; e != 0 && b + n > 0) out.rooms[b + n - 1] += e;
    b += n;
  }
  std::erase_if(out.rooms, [&](const auto& entry) { return entry.first >= out.text.size(); });
  std::erase_if(out.break_rooms, [](const auto& entry) { return entry.second == 0; });
  if (spec.line_clamp >= 1 && !out.text.empty() && !spec.runs.empty()) {
    const Run& clamp = spec.strut ? *spec.strut : spec.runs.front();
    out.clamp_style = TextStyle{.font = run_font(fonts, clamp), .letter_spacing = clamp.letter_spacing};
  }
  const bool rtl = spec.direction == 1;
  out.bases = spec.natural ? paragraph_bases(out.text, rtl)
                           : std::vector<BaseDirection>{{0, rtl}};
  if (spec.preserves_white_space() && out.text.find(u'\t') != std::u16string::npos &&
      (spec.strut || !spec.runs.empty())) {
    const Run& tab_run = spec.strut ? *spec.strut : spec.runs.front();
    const double interval = tab_interval(run_font(fonts, tab_run), tab_run.letter_spacing);
    if (interval > 0) out.tab_interval = interval;
  }
  return out;
}

}  // namespace platform::text
