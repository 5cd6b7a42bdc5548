#pragma once
// Font variation axes, OpenType features and symbol palettes, with the small
// reader of quoted tags and words that the two font grammars use; and the
// text stroke shorthand.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/style/computed.h"

namespace kernel::style {

// The text as code points and a position that only moves forward.
class FeatureReader {
 public:
  explicit FeatureReader(std::string_view text);
  struct Word {
    std::string text;
    bool escaped = false;
  };
  Word read_word();
  std::expected<std::string, std::string_view> read_string();
  char32_t read_escape();  // the position is just after a backslash
  void skip_blanks_and_comments();
  bool at_end() const { return pos_ >= cps_.size(); }
  char32_t peek() const { return at_end() ? 0 : cps_[pos_]; }
  void advance() { ++pos_; }

 private:
  std::vector<char32_t> cps_;
  std::size_t pos_ = 0;
};

std::optional<FontVariations> parse_font_variations(std::string_view text);
std::expected<FontFeatures, std::string_view> parse_font_features(std::string_view text);
std::optional<SymbolPalette> parse_symbol_palette(std::string_view text);

struct TextStroke {
  float width = 0;
  Color color;  // kind None: the current text colour
};
std::expected<TextStroke, std::string_view> parse_text_stroke(std::string_view text);

void write_font_variations(std::string& out, const FontVariations& v);
void write_font_features(std::string& out, const FontFeatures& f);
void write_symbol_palette(std::string& out, const SymbolPalette& p);

}  // namespace kernel::style
