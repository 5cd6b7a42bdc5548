#include "kernel/style/shadow.h"

#include <cmath>
#include <optional>

#include "kernel/style/color_text.h"
#include "kernel/style/numbers.h"
#include "kernel/style/numtext.h"
#include "kernel/style/text_util.h"

namespace kernel::style {

namespace {

constexpr std::string_view kOneShadow = "one shadow: CSS's comma-separated list is not implemented";
constexpr std::string_view kNeither =
    "a word is neither a length in px (unitless zero) nor a colour";
constexpr std::string_view kOneColour = "one colour, and lengths in px (unitless zero)";
constexpr std::string_view kNegativeBlur = "a blur radius is never negative";

std::optional<float> length_word(std::string_view w) {
  bool px = w.size() >= 2 && ieq(w.substr(w.size() - 2), "px");
  if (px) w.remove_suffix(2);
  auto v = parse_style_number(w);
  if (!v) return std::nullopt;
  auto f = static_cast<float>(*v);
  if (!std::isfinite(f)) return std::nullopt;
  if (!px) {
    std::string_view mantissa = w.substr(0, w.find_first_of("eE"));
    for (char c : mantissa)
      if (c >= '1' && c <= '9') return std::nullopt;
  }
  return f;
}

// The colour of a colour word: kind None for currentcolor.
std::optional<Color> colour_word(std::string_view w) {
  if (ieq(w, "currentcolor")) return Color::none();
  return resolve_color_value(w);
}

struct Walk {
  std::vector<float> lengths;
  bool colour_seen = false;
  Color colour;
  bool inset = false;
  bool after_lengths = false;

  // A length joins the lengths unless a colour or `inset` already ended
  // them (`apart` says how they are written); any other word is the colour.
  std::expected<void, std::string_view> take(std::string_view word, std::string_view apart) {
    if (auto len = length_word(word)) {
      if (after_lengths) return std::unexpected(apart);
      lengths.push_back(*len);
      return {};
    }
    if (colour_seen) return std::unexpected(kOneColour);
    auto c = colour_word(word);
    if (!c) return std::unexpected(kNeither);
    colour_seen = true;
    colour = *c;
    if (!lengths.empty()) after_lengths = true;
    return {};
  }
};

}  // namespace

std::expected<std::vector<std::string_view>, std::string_view> split_shadow_words(
    std::string_view text) {
  int depth = 0;
  for (char c : text) {
    if (c == '(')
      ++depth;
    else if (c == ')' && depth > 0)
      --depth;
    else if (c == ',' && depth == 0)
      return std::unexpected(kOneShadow);
  }
  return split_words_outside_parens(text);
}

std::expected<BoxShadow, std::string_view> parse_box_shadow(std::string_view piece) {
  auto words = split_shadow_words(piece);
  if (!words) return std::unexpected(words.error());
  Walk w;
  for (std::string_view word : *words) {
    if (ieq(word, "inset")) {
      if (w.inset) return std::unexpected("`inset` once per shadow");
      w.inset = true;
      if (!w.lengths.empty()) w.after_lengths = true;
    } else if (auto r = w.take(word,
                               "the lengths are written together: <offset-x> <offset-y> "
                               "[<blur> [<spread>]]");
               !r) {
      return std::unexpected(r.error());
    }
  }
  if (w.lengths.size() < 2 || w.lengths.size() > 4)
    return std::unexpected("two to four lengths: <offset-x> <offset-y> [<blur> [<spread>]]");
  BoxShadow s;
  s.color = w.colour;
  s.offset_x = w.lengths[0];
  s.offset_y = w.lengths[1];
  if (w.lengths.size() > 2) s.blur = w.lengths[2];
  if (w.lengths.size() > 3) s.spread = w.lengths[3];
  s.inset = w.inset;
  if (s.blur < 0) return std::unexpected(kNegativeBlur);
  return s;
}

std::expected<BoxShadowList, std::string_view> parse_box_shadow_list(std::string_view text) {
  std::string_view t = base::trim_white_space(text);
  if (ieq(t, "none")) return BoxShadowList{};
  std::vector<std::string_view> pieces;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '(')
      ++depth;
    else if (t[i] == ')' && depth > 0)
      --depth;
    else if (t[i] == ',' && depth == 0) {
      pieces.push_back(base::trim_white_space(t.substr(start, i - start)));
      start = i + 1;
    }
  }
  pieces.push_back(base::trim_white_space(t.substr(start)));
  if (pieces.size() > 8) return std::unexpected("at most 8 shadows in one box-shadow");
  BoxShadowList out;
  for (std::string_view piece : pieces) {
    auto s = parse_box_shadow(piece);
    if (!s) return std::unexpected(s.error());
    out.shadows.push_back(*s);
  }
  return out;
}

std::expected<TextShadow, std::string_view> parse_text_shadow(std::string_view text) {
  std::string_view t = base::trim_white_space(text);
  if (ieq(t, "none")) return TextShadow{};
  auto words = split_shadow_words(t);
  if (!words) return std::unexpected(words.error());
  Walk w;
  for (std::string_view word : *words) {
    if (auto r = w.take(word,
                        "the lengths are written together: <offset-x> <offset-y> [<blur>], the "
                        "colour before or after them");
        !r) {
      return std::unexpected(r.error());
    }
  }
  if (w.lengths.size() == 4)
    return std::unexpected("a text shadow has no spread: <offset-x> <offset-y> [<blur>]");
  if (w.lengths.size() < 2 || w.lengths.size() > 3)
    return std::unexpected("two or three lengths: <offset-x> <offset-y> [<blur>]");
  TextShadow s;
  s.none = false;
  s.color = w.colour;
  s.offset_x = w.lengths[0];
  s.offset_y = w.lengths[1];
  if (w.lengths.size() == 3) s.blur = w.lengths[2];
  if (s.blur < 0) return std::unexpected(kNegativeBlur);
  return s;
}

namespace {

void px(std::string& out, float v) {
  append_f32(out, v);
  if (v != 0) out += "px";
}

}  // namespace

void write_box_shadows(std::string& out, const BoxShadowList& list) {
  if (list.shadows.empty()) {
    out += "none";
    return;
  }
  for (std::size_t i = 0; i < list.shadows.size(); ++i) {
    const BoxShadow& s = list.shadows[i];
    if (i) out += ", ";
    if (s.inset) out += "inset ";
    px(out, s.offset_x);
    out += ' ';
    px(out, s.offset_y);
    out += ' ';
    px(out, s.blur);
    out += ' ';
    px(out, s.spread);
    if (!s.color.is_none()) {
      out += ' ';
      write_color_css(out, s.color, true);
    }
  }
}

void write_text_shadow(std::string& out, const TextShadow& s) {
  if (s.none) {
    out += "none";
    return;
  }
  px(out, s.offset_x);
  out += ' ';
  px(out, s.offset_y);
  out += ' ';
  px(out, s.blur);
  if (!s.color.is_none()) {
    out += ' ';
    write_color_css(out, s.color, true);
  }
}

}  // namespace kernel::style
