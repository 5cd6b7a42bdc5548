// Line breaking: the typesetter's width questions over a paragraph's
// attributed text, the paragraph's line-break plan (break opportunities,
// where the content before each ends, hard breaks, emergency breaks, and in
// the platform-compatible mode no-break-space runs and soft hyphens), and
// the line breaker that picks where each line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/attributed.h"
#include "platform/text/insets.h"
#include "platform/text/line.h"

namespace platform::text {

// Width questions over one attributed text: each UTF-16 unit's advance in
// its style, shaped once.
class Typesetter {
 public:
  explicit Typesetter(const AttributedText& text);

  const AttributedText& text() const { return *text_; }
  std::size_t size() const { return text_->size(); }
  // The typographic width of [a, a + n).
  double width(std::size_t a, std::size_t n) const;
  Line line(std::size_t a, std::size_t n) const { return make_line(*text_, a, n); }
  // How many units from `a` fit in `w`, whole grapheme clusters only (0
  // when not even the first fits).
  std::size_t suggest_cluster_break(std::size_t a, double w) const;
  // How many units from `a` make a line within `w`, ending at a break
  // opportunity (trailing white space hangs) or, when no opportunity fits,
  // at the clusters that fit; at least one cluster, never past a hard break.
  std::size_t suggest_line_break(std::size_t a, double w) const;
  // The length of the grapheme cluster at `a`.
  std::size_t composed_length(std::size_t a) const;

 private:
  const AttributedText* text_;
  std::vector<double> advances_;
  std::vector<double> prefix_;          // prefix sums of the advances
  std::vector<std::size_t> clusters_;   // grapheme cluster boundaries
  std::vector<std::size_t> opportunities_;
  std::vector<bool> hard_;
};

// Break opportunities of a text: ascending, ending with its length; the
// empty text has the single opportunity 0.
std::vector<std::int64_t> break_boundaries(std::u16string_view text);

// The width snap: a width a float-noise short of a multiple of 1/64 snaps up
// to it; nothing snaps down.
double snap_width(double x);

using ContentTest = std::function<bool(std::size_t)>;

// Whether the zero width space at an index counts as content, by the
// paragraph's insets.
ContentTest zero_width_space_test(const LineInsets& insets);

bool is_line_terminator(char16_t c);
bool is_break_white_space(char16_t c);

struct ContentEnds {
  std::vector<std::int64_t> content;  // one per boundary
  std::vector<std::int64_t> hard;     // after each hard break
};
ContentEnds find_content_ends(std::u16string_view text, std::span<const std::int64_t> boundaries,
                              const ContentTest& counts_as_content, bool no_break);

struct LineBreakPlan {
  std::vector<std::int64_t> boundaries;
  std::vector<std::int64_t> content_ends;
  std::vector<std::int64_t> hard_ends;
  std::size_t boundary_index = 0;
  std::size_t hard_index = 0;
  std::vector<std::int64_t> ordinary;
  std::vector<std::int64_t> ordinary_content;
  std::size_t ordinary_index = 0;
  std::vector<std::int64_t> no_break_ends;
  std::vector<std::int64_t> no_break_content;
  std::size_t no_break_index = 0;
  bool text_kit = false;
  std::vector<std::int64_t> soft_hyphens;

  // Completes the plan from its boundaries.
  void fill(std::u16string_view text, std::span<const std::int64_t> emergency_breaks,
            bool text_kit_mode, const ContentTest& counts_as_content);
  void advance(std::int64_t p);
  std::int64_t suggest_break(const Typesetter& ts, std::int64_t a, bool anywhere, std::int64_t n,
                             double w, double layout_width) const;
  std::optional<std::int64_t> hyphenation_break(const Typesetter& ts, std::int64_t a,
                                                double w) const;

  // The length of the next line from `start` (see the layout); moves the
  // cursors.
  std::int64_t next_line_length(const Typesetter& ts, std::int64_t start, bool anywhere,
                                std::int64_t end, const LineInsets& insets, double width,
                                double layout_width);

 private:
  std::int64_t cluster_fit(const Typesetter& ts, std::int64_t a, double w, std::int64_t room) const;
};

// Pieces of a text between boundaries with trailing white space and line
// terminators trimmed: (start, length, ends with a soft hyphen).
struct Segment {
  std::int64_t start = 0;
  std::int64_t length = 0;
  bool soft_hyphen = false;
  bool operator==(const Segment&) const = default;
};
std::vector<Segment> trimmed_segments(std::u16string_view text,
                                      std::span<const std::int64_t> boundaries,
                                      const ContentTest& counts_as_content, std::int64_t base = 0);

// The words of a text that no line may break (a final soft hyphen shown as
// "-"), as UTF-8.
std::vector<std::string> unbreakable_words(std::u16string_view text);

}  // namespace platform::text
