// The attributed text of a paragraph: the joined text of its runs with the
// attributes that change layout (font, letter spacing, inline boxes), the
// paragraph base directions, the clamp style and the tab interval. Every
// later step (lines, insets, glyphs, painting) works from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/fonts.h"
#include "platform/text/paragraph.h"

namespace platform::text {

// An inline box as the line sees it: above and below the baseline, and wide.
struct InlineBoxMetrics {
  double ascent = 0;
  double descent = 0;
  double width = 0;
  bool operator==(const InlineBoxMetrics&) const = default;
};

// The attributes of one stretch of text.
struct TextStyle {
  Font font;
  double letter_spacing = 0;
  double baseline_offset = 0;
  std::optional<InlineBoxMetrics> box{};
  std::optional<std::size_t> box_run{};  // the run index of an inline box
  bool truncation = false;             // an ellipsis made by truncation
};

// A run without characters and without a box: where it would stand, and the
// inline room between that point and the next character.
struct EmptyRun {
  std::size_t offset = 0;
  TextStyle attributes;
  double past = 0;
};

struct BaseDirection {
  std::size_t start = 0;
  bool rtl = false;
  bool operator==(const BaseDirection&) const = default;
};

class AttributedText {
 public:
  std::u16string text;
  // Style stretches: `styles[i]` covers [ends[i - 1], ends[i]).
  std::vector<TextStyle> styles;
  std::vector<std::size_t> ends;
  std::optional<TextStyle> clamp_style;
  std::vector<BaseDirection> bases;
  std::optional<double> tab_interval;
  std::vector<EmptyRun> empty_runs;
  // The rooms of inline elements: extra advance after the character whose
  // last UTF-16 unit is at the key.
  std::map<std::size_t, double> rooms;
  // The start rooms that follow a character other than white space, by that
  // character: at a line's end they hang past it.
  std::map<std::size_t, double> break_rooms;
  double break_room_before(std::size_t offset) const;

  std::size_t size() const { return text.size(); }
  // The stretch holding `offset` (the last one past the end); none when empty.
  std::optional<std::size_t> style_index(std::size_t offset) const;
  const TextStyle& style_at(std::size_t offset) const;
  bool rtl_at(std::size_t offset) const;

  // The text up to `end` with its attributes.
  AttributedText prefix(std::size_t end) const;
  void append(std::u16string_view more, const TextStyle& style);
  // Replaces one UTF-16 unit, keeping its attributes.
  void replace(std::size_t at, char16_t c);
};

std::u16string utf16_of(std::string_view utf8);

// The inline box of a run in its font: `align` 1 centres on the x-height,
// 2 sits on the font ascent, 3 hangs from the font descent, anything else
// stands on the baseline; rounded at max(scale, 1).
InlineBoxMetrics inline_box_metrics(const InlineBox& box, const Font& font, double scale);
// How far the box's top edge lies above the baseline by that rule (negative
// when the box is lowered past it).
double inline_box_ascent(const InlineBox& box, const Font& font, double scale);

// The paragraph bases of a text: a new paragraph after every paragraph
// separator, each taking the direction of its first strong character, else
// `rtl`.
std::vector<BaseDirection> paragraph_bases(std::u16string_view text, bool rtl);

// The room that follows run `index`: its end room, then the start rooms of
// the runs after it up to the first with text (and the end rooms of the
// empty ones passed on the way).
double past_room(std::span<const Run> runs, std::size_t index);

// The default tab interval: eight spaces of the font plus letter spacing.
double tab_interval(const Font& font, double letter_spacing);

// Builds the attributed text of a paragraph. `line_scale` is the backing
// scale used for inline box rounding.
AttributedText attributed_text(FontSet& fonts, const Spec& spec, double line_scale = 1);

}  // namespace platform::text
