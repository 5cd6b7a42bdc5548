#include "kernel/style/features.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"
#include "kernel/style/color_text.h"
#include "kernel/style/numbers.h"
#include "kernel/style/numtext.h"
#include "kernel/style/text_util.h"

namespace kernel::style {

namespace {

constexpr std::string_view kQuotedTag =
    "each feature is a quoted tag, as `\"cv05\"`, then an optional value; features are separated "
    "by commas";
constexpr std::string_view kBadFeatureValue =
    "a feature's value is a non-negative integer, `on` or `off`";

bool is_hex(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_feature_blank(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Decodes UTF-8 into code points; bytes that do not decode become U+FFFD.
std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    out.push_back(ok ? cp : 0xFFFD);
    i += ok ? static_cast<std::size_t>(len) : 1;
  }
  return out;
}

std::optional<std::uint32_t> tag_of(const std::string& s) {
  if (s.size() != 4) return std::nullopt;
  std::uint32_t tag = 0;
  for (char c : s) {
    if (c < ' ' || c > '~') return std::nullopt;
    tag = tag << 8 | static_cast<unsigned char>(c);
  }
  return tag;
}

void write_tag(std::string& out, std::uint32_t tag) {
  out += '"';
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((tag >> shift) & 0xFF);
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

// "normal" alone (with blanks and comments): true. Leaves the reader at the
// start when the text is something else.
bool is_normal(std::string_view text) {
  FeatureReader r(text);
  r.skip_blanks_and_comments();
  auto w = r.read_word();
  if (!ieq(w.text, "normal")) return false;
  r.skip_blanks_and_comments();
  return r.at_end();
}

}  // namespace

FeatureReader::FeatureReader(std::string_view text) : cps_(code_points(text)) {}

char32_t FeatureReader::read_escape() {
  char32_t v = 0;
  int n = 0;
  while (n < 6 && !at_end() && is_hex(cps_[pos_])) {
    char32_t c = cps_[pos_++];
    v = v * 16 + static_cast<char32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    ++n;
  }
  if (n == 0) {
    if (at_end()) return 0xFFFD;
    return cps_[pos_++];
  }
  if (!at_end()) {
    char32_t c = cps_[pos_];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f') {
      ++pos_;
    } else if (c == '\r') {
      ++pos_;
      if (!at_end() && cps_[pos_] == '\n') ++pos_;
    }
  }
  if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return 0xFFFD;
  return v;
}

FeatureReader::Word FeatureReader::read_word() {
  Word w;
  while (!at_end()) {
    char32_t c = cps_[pos_];
    if (c == '\\') {
      if (pos_ + 1 >= cps_.size()) break;
      char32_t next = cps_[pos_ + 1];
      if (next == '\n' || next == '\f' || next == '\r') break;
      ++pos_;
      base::append_utf8(w.text, read_escape());
      w.escaped = true;
      continue;
    }
    bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '%' || c == '+' || c == '-' || c == '.' || c == '_' || c >= 0x80;
    if (!word) break;
    base::append_utf8(w.text, c);
    ++pos_;
  }
  return w;
}

std::expected<std::string, std::string_view> FeatureReader::read_string() {
  if (at_end()) return std::unexpected(kQuotedTag);
  char32_t quote = cps_[pos_++];
  if (quote != '"' && quote != '\'') return std::unexpected(kQuotedTag);
  std::string out;
  while (!at_end()) {
    char32_t c = cps_[pos_++];
    if (c == quote) return out;
    if (c == '\n' || c == '\f' || c == '\r')
      return std::unexpected("a feature's tag is a string on one line");
    if (c == '\\') {
      if (at_end()) break;
      char32_t next = cps_[pos_];
      if (next == '\n' || next == '\f') {
        ++pos_;
        continue;
      }
      if (next == '\r') {
        ++pos_;
        if (!at_end() && cps_[pos_] == '\n') ++pos_;
        continue;
      }
      base::append_utf8(out, read_escape());
      continue;
    }
    base::append_utf8(out, c);
  }
  return out;
}

void FeatureReader::skip_blanks_and_comments() {
  while (!at_end()) {
    if (is_feature_blank(cps_[pos_])) {
      ++pos_;
    } else if (cps_[pos_] == '/' && pos_ + 1 < cps_.size() && cps_[pos_ + 1] == '*') {
      pos_ += 2;
      while (!at_end() && !(cps_[pos_] == '*' && pos_ + 1 < cps_.size() && cps_[pos_ + 1] == '/'))
        ++pos_;
      pos_ = std::min(pos_ + 2, cps_.size());
    } else {
      break;
    }
  }
}

std::optional<FontVariations> parse_font_variations(std::string_view text) {
  FontVariations out;
  if (is_normal(text)) return out;
  FeatureReader r(text);
  r.skip_blanks_and_comments();
  while (true) {
    auto s = r.read_string();
    if (!s) return std::nullopt;
    auto tag = tag_of(*s);
    if (!tag) return std::nullopt;
    r.skip_blanks_and_comments();
    auto w = r.read_word();
    auto v = parse_style_number(w.text);
    if (!v) return std::nullopt;
    auto f = static_cast<float>(*v);
    if (!std::isfinite(f)) return std::nullopt;
    auto it = std::find_if(out.axes.begin(), out.axes.end(),
                           [&](const auto& e) { return e.first == *tag; });
    if (it != out.axes.end()) {
      it->second = f;
    } else {
      if (out.axes.size() == 8) return std::nullopt;
      out.axes.emplace_back(*tag, f);
    }
    r.skip_blanks_and_comments();
    if (r.at_end()) return out;
    if (r.peek() != ',') return std::nullopt;
    r.advance();
    r.skip_blanks_and_comments();
  }
}

std::expected<FontFeatures, std::string_view> parse_font_features(std::string_view text) {
  FontFeatures out;
  if (is_normal(text)) return out;
  FeatureReader r(text);
  r.skip_blanks_and_comments();
  while (true) {
    auto s = r.read_string();
    if (!s) return std::unexpected(s.error());
    auto tag = tag_of(*s);
    if (!tag)
      return std::unexpected(
          "a feature's tag is exactly four printable ASCII characters, as `\"tnum\"`");
    r.skip_blanks_and_comments();
    auto w = r.read_word();
    std::uint32_t value = 1;
    if (!w.text.empty()) {
      std::string lower = w.text;
      for (auto& c : lower)
        c = ascii_lower(c);
      if (lower == "on") {
        value = 1;
      } else if (lower == "off") {
        value = 0;
      } else {
        std::string_view digits = w.text;
        if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
        bool ok = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                 [](char c) { return c >= '0' && c <= '9'; });
        if (!ok) return std::unexpected(kBadFeatureValue);
        std::uint64_t v = 0;
        for (char c : digits) {
          v = v * 10 + static_cast<std::uint64_t>(c - '0');
          if (v >= 65535) {
            v = 65535;
            break;
          }
        }
        value = static_cast<std::uint32_t>(v);
      }
    } else if (r.peek() == '"' || r.peek() == '\'') {
      return std::unexpected(kBadFeatureValue);
    }
    auto it = std::find_if(out.features.begin(), out.features.end(),
                           [&](const auto& e) { return e.first == *tag; });
    if (it != out.features.end()) {
      it->second = value;
    } else {
      if (out.features.size() == 16)
        return std::unexpected("at most 16 distinct features in one font-feature-settings");
      out.features.emplace_back(*tag, value);
    }
    r.skip_blanks_and_comments();
    if (r.at_end()) return out;
    if (r.peek() != ',') return std::unexpected(kQuotedTag);
    r.advance();
    r.skip_blanks_and_comments();
  }
}

std::optional<SymbolPalette> parse_symbol_palette(std::string_view text) {
  std::string_view t = base::trim_white_space(text);
  SymbolPalette out;
  if (ieq(t, "none")) return out;
  auto words = split_words_outside_parens(t);
  if (words.empty() || words.size() > 3) return std::nullopt;
  for (auto w : words) {
    auto c = resolve_color_value(w);
    if (!c) return std::nullopt;
    out.colors.push_back(*c);
  }
  return out;
}

std::expected<TextStroke, std::string_view> parse_text_stroke(std::string_view text) {
  constexpr std::string_view kNoWidth = "write the width: `-webkit-text-stroke: <width> <colour>`";
  auto words = split_words_outside_parens(text);
  if (words.empty()) return std::unexpected(kNoWidth);
  auto width_of = [](std::string_view w) -> std::optional<float> {
    if (ieq(w, "thin")) return 1.0f;
    if (ieq(w, "medium")) return 3.0f;
    if (ieq(w, "thick")) return 5.0f;
    return parse_px_number(w);
  };
  bool have_width = false, have_colour = false;
  TextStroke out;
  auto take_colour = [&](std::string_view w) -> std::optional<std::string_view> {
    if (have_colour) return "one colour";
    have_colour = true;
    if (ieq(w, "currentcolor")) return std::nullopt;
    auto c = resolve_color_value(w);
    if (!c) return "a word is neither a width in px (unitless zero) nor a colour";
    out.color = *c;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (auto width = width_of(words[i])) {
      if (have_width) return std::unexpected("one width");
      have_width = true;
      out.width = *width;
      if (i + 1 == words.size()) break;
      if (width_of(words[i + 1])) return std::unexpected("one width");
      ++i;
      if (auto e = take_colour(words[i])) return std::unexpected(*e);
      continue;
    }
    if (auto e = take_colour(words[i])) return std::unexpected(*e);
  }
  if (!have_width) return std::unexpected(kNoWidth);
  if (!std::isfinite(out.width) || out.width < 0)
    return std::unexpected("a stroke width is never negative");
  return out;
}

void write_font_variations(std::string& out, const FontVariations& v) {
  if (v.axes.empty()) {
    out += "normal";
    return;
  }
  for (std::size_t i = 0; i < v.axes.size(); ++i) {
    if (i) out += ", ";
    write_tag(out, v.axes[i].first);
    out += ' ';
    append_f32(out, v.axes[i].second);
  }
}

void write_font_features(std::string& out, const FontFeatures& f) {
  if (f.features.empty()) {
    out += "normal";
    return;
  }
  for (std::size_t i = 0; i < f.features.size(); ++i) {
    if (i) out += ", ";
    write_tag(out, f.features[i].first);
    out += ' ';
    out += std::to_string(f.features[i].second);
  }
}

void write_symbol_palette(std::string& out, const SymbolPalette& p) {
  if (p.colors.empty()) {
    out += "none";
    return;
  }
  for (std::size_t i = 0; i < p.colors.size(); ++i) {
    if (i) out += ' ';
    write_color_css(out, p.colors[i], true);
  }
}

}  // namespace kernel::style
