#include "kernel/style/keywords.h"

#include "kernel/style/text_util.h"
#include "kernel/style/tokenizer.h"

#include <string>
#include <vector>

namespace kernel::style {

namespace {

// Splits at runs of blanks; the words are lower-cased (ASCII) when asked.
std::vector<std::string> words_of(std::string_view text, bool lower) {
  std::vector<std::string> out;
  for (std::string_view w : split_words(text)) {
    std::string word(w);
    if (lower)
      for (auto& c : word)
        c = ascii_lower(c);
    out.push_back(std::move(word));
  }
  return out;
}

// The grid words: identifier tokens only (white space and comments between
// them are passed over), each lower-cased (ASCII); any other token refuses.
std::optional<std::vector<std::string>> identifier_words(std::string_view text) {
  TokenList list(text);
  if (!list.ok()) return std::nullopt;
  TokenCursor cursor(list);
  std::vector<std::string> out;
  while (const Token* t = cursor.next()) {
    if (t->type != TokenType::Ident) return std::nullopt;
    std::string word(t->text);
    for (auto& c : word)
      c = ascii_lower(c);
    out.push_back(std::move(word));
  }
  return out;
}

std::uint8_t match(KeywordEnum e, std::string_view text) {
  auto v = keyword_value(e, text);
  if (v) return *v;
  return kKeywordEnums[static_cast<int>(e)].pair ? kNoPairKeyword : kNoKeyword;
}

}  // namespace

std::optional<KeywordEnum> property_keyword_enum(PropertyId property) {
  if (property >= kPropertyCount || kPropertyEnum[property] == 255) return std::nullopt;
  return static_cast<KeywordEnum>(kPropertyEnum[property]);
}

std::uint8_t keyword_count(KeywordEnum e) {
  return kKeywordEnums[static_cast<int>(e)].count;
}

std::string_view keyword_text(KeywordEnum e, std::uint8_t value) {
  const auto& info = kKeywordEnums[static_cast<int>(e)];
  if (value >= info.count) return {};
  std::size_t k = info.first + value;
  std::uint16_t begin = k == 0 ? 0 : kKeywordEnds[k - 1];
  return kKeywordText.substr(begin, kKeywordEnds[k] - begin);
}

std::optional<std::uint8_t> keyword_value(KeywordEnum e, std::string_view text) {
  std::uint8_t n = keyword_count(e);
  for (std::uint8_t v = 0; v < n; ++v)
    if (keyword_text(e, v) == text) return v;
  return std::nullopt;
}

std::uint8_t parse_keyword(PropertyId property, std::string_view text) {
  auto e = property_keyword_enum(property);
  if (!e) return kNoKeyword;
  switch (*e) {
    case KeywordEnum::TextDecorationLine: {
      auto w = words_of(text, true);
      if (w.size() == 1) return match(*e, w[0]);
      if (w.size() == 2 && w[0] != w[1] &&
          ((w[0] == "underline" && w[1] == "line-through") ||
           (w[0] == "line-through" && w[1] == "underline")))
        return 3;
      return kNoKeyword;
    }
    case KeywordEnum::ScrollSnapType: {
      auto w = words_of(text, true);
      auto axis = [](const std::string& a) -> int {
        return a == "x" ? 0 : a == "y" ? 1 : a == "both" ? 2 : -1;
      };
      if (w.size() == 1) {
        if (w[0] == "none") return 0;
        int a = axis(w[0]);
        return a < 0 ? kNoKeyword : static_cast<std::uint8_t>(4 + a);
      }
      if (w.size() == 2) {
        int a = axis(w[0]);
        if (a < 0) return kNoKeyword;
        if (w[1] == "mandatory") return static_cast<std::uint8_t>(1 + a);
        if (w[1] == "proximity") return static_cast<std::uint8_t>(4 + a);
      }
      return kNoKeyword;
    }
    case KeywordEnum::ScrollSnapAlign: {
      auto w = words_of(text, true);
      if (w.size() == 2 && w[0] == w[1]) w.pop_back();
      if (w.size() == 1) {
        auto v = keyword_value(*e, w[0]);
        return v && *v <= 3 ? *v : kNoKeyword;
      }
      if (w.size() == 2) return match(*e, w[0] + " " + w[1]);
      return kNoKeyword;
    }
    case KeywordEnum::PositionArea: {
      if (auto v = keyword_value(*e, text)) return *v;
      auto w = words_of(text, true);
      if (w.size() == 1) return match(*e, w[0]);
      if (w.size() == 2) return match(*e, w[0] + " " + w[1]);
      return kNoKeyword;
    }
    case KeywordEnum::GridAutoFlow: {
      auto words = identifier_words(text);
      if (!words) return kNoKeyword;
      const auto& w = *words;
      if (w.size() == 2 && (w[0] == "dense" || w[1] == "dense")) {
        const std::string& other = w[0] == "dense" ? w[1] : w[0];
        if (other == "row") return 3;
        if (other == "column") return 4;
        return kNoKeyword;
      }
      if (w.size() == 1) return match(*e, w[0]);
      return kNoKeyword;
    }
    case KeywordEnum::JustifyItems: {
      auto words = identifier_words(text);
      if (!words || words->empty()) return kNoKeyword;
      std::string joined;
      for (const auto& w : *words) {
        if (!joined.empty()) joined += ' ';
        joined += w;
      }
      return match(*e, joined == "first baseline" ? std::string("baseline") : joined);
    }
    default:
      return match(*e, text);
  }
}

std::optional<std::uint8_t> parse_numeric_words(std::string_view text) {
  auto w = words_of(text, false);
  if (w.empty()) return std::nullopt;
  if (w.size() == 1 && w[0] == "normal") return 0;
  std::uint8_t bits = 0;
  for (const auto& word : w) {
    if (word != "tabular-nums" || (bits & 1)) return std::nullopt;
    bits |= 1;
  }
  return bits;
}

std::optional<std::uint8_t> parse_ligature_words(std::string_view text) {
  static constexpr std::string_view kWords[] = {"common-ligatures",
                                                "no-common-ligatures",
                                                "discretionary-ligatures",
                                                "no-discretionary-ligatures",
                                                "historical-ligatures",
                                                "no-historical-ligatures",
                                                "contextual",
                                                "no-contextual"};
  auto w = words_of(text, false);
  if (w.empty()) return std::nullopt;
  if (w.size() == 1 && w[0] == "normal") return 0;
  if (w.size() == 1 && w[0] == "none") return 0xAA;
  std::uint8_t bits = 0;
  for (const auto& word : w) {
    int found = -1;
    for (int i = 0; i < 8; ++i)
      if (kWords[i] == word) found = i;
    if (found < 0) return std::nullopt;
    std::uint8_t bit = static_cast<std::uint8_t>(1u << found);
    std::uint8_t pair_bit = static_cast<std::uint8_t>(1u << (found ^ 1));
    if (bits & (bit | pair_bit)) return std::nullopt;
    bits |= bit;
  }
  return bits;
}

}  // namespace kernel::style
