#include "orvanel/data/records/phrases.h"

#include <gtest/gtest.h>

#include "base/utf.h"
#include "orvanel/data/records/folding.h"
#include "orvanel/data/records/keys.h"

namespace orvanel::records {
namespace {

TEST(Folding, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"Caf\xC3\xA9", "cafe"},     // é
      {"A\xCC\x88", "a"},          // A + combining diaeresis
      {"\xC3\x80\xC3\x84", "aa"},  // À Ä
      {"\xC3\x86on", "aeon"},      // Æ
      {"Stra\xC3\x9F"
       "e",
       "strasse"},                                                   // ß
      {"\xC5\x92uvre", "oeuvre"},                                    // Œ
      {"\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3\xEF\xBC\x91", "abc1"},  // full-width ＡＢＣ１
      {"a\xE3\x80\x80"
       "b",
       "a b"},                                                   // ideographic space
      {"\xC5\x8A", "\xC5\x8B"},                                  // Ŋ -> ŋ, not folded further
      {"\xC3\xBE\xC4\xB3\xC5\xBF", "\xC3\xBE\xC4\xB3\xC5\xBF"},  // þ ĳ ſ stay
      {"\xC4\xB0", "i\xCC\x87"},                                 // İ -> i + U+0307 kept
      {"\xC4\xB1", "i"},                                         // dotless ı
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                  // ΣΑ -> σα
  };
  for (const auto& [in, want] : cases)
    EXPECT_EQ(fold_unicode(in), want) << in;
}

TEST(Folding, LowerCaseMayGrowTheText) {
  std::string dotted;
  for (int i = 0; i < 40; ++i)
    dotted += "\xC4\xB0";  // İ, lower-cased to two characters
  std::string want;
  for (int i = 0; i < 40; ++i)
    want += "i\xCC\x87";
  EXPECT_EQ(to_lower_unicode(dotted), want);
  EXPECT_EQ(to_lower_unicode("\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCF\x82");  // final sigma in context
  EXPECT_EQ(to_lower_unicode("ABC"), "abc");
  EXPECT_EQ(trim_unicode_space("\xE3\x80\x80 a b\t\n"), "a b");
}

// Trimming reads from the two ends only; it must find the same ends as a
// walk over every code point from the front, where a byte that starts no
// valid sequence is one U+FFFD (not white space).
TEST(Folding, TrimFromBothEndsAgreesWithAWholeWalk) {
  auto whole_walk = [](std::string_view text) {
    std::size_t begin = text.size(), end = 0;
    for (std::size_t i = 0; i < text.size();) {
      std::size_t at = i;
      char32_t c = 0xFFFD;
      if (base::valid_utf8_prefix(text.substr(i, std::min<std::size_t>(4, text.size() - i))) == 0)
        ++i;
      else
        c = base::decode_utf8(text, i);
      if (!is_unicode_space(c)) {
        if (begin == text.size()) begin = at;
        end = i;
      }
    }
    return begin == text.size() ? text.substr(0, 0) : text.substr(begin, end - begin);
  };
  const std::string_view pieces[] = {" ",        "\t",           "\n",          "\xE3\x80\x80",
                                     "\xC2\xA0", "\xE2\x80\xA8", "a",           "\xE2\x80",
                                     "\x80",     "\xFF",         "\xC2",        "\xF0\x9F\x98\x80",
                                     "\x85",     "\xC2\x85",     "\xED\xA0\x80"};
  const std::size_t n = std::size(pieces);
  std::size_t checked = 0;
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = 0; b < n; ++b)
      for (std::size_t c = 0; c < n; ++c) {
        std::string text = std::string(pieces[a]) + std::string(pieces[b]) + std::string(pieces[c]);
        ASSERT_EQ(trim_unicode_space(text), whole_walk(text)) << testing::PrintToString(text);
        ++checked;
      }
  // Longer mixes, from a fixed seed.
  std::uint32_t seed = 12345;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int k = 0; k < 7; ++k) {
      seed = seed * 1664525u + 1013904223u;
      text += pieces[(seed >> 16) % n];
    }
    ASSERT_EQ(trim_unicode_space(text), whole_walk(text)) << testing::PrintToString(text);
  }
  EXPECT_EQ(checked, n * n * n);
  EXPECT_EQ(trim_unicode_space(""), "");
  EXPECT_EQ(trim_unicode_space(" \t "), "");
}

TEST(PhraseNormalize, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"Open   Safari!!", "open safari"},
      {"Hello,world", "hello world"},
      {"Don't", "don t"},
      {"?!...", ""},
      {"", ""},
      {"\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3\xEF\xBC\x91", "abc1"},
      {"one\xE3\x80\x80two", "one two"},
      {"\xC5\x8A", "\xC5\x8B"},
      {"\xC4\xB0stanbul", "i stanbul"},
      {"Caf\xC3\xA9 D\xC3\xA9j\xC3\xA0 Vu", "cafe deja vu"},
      {"\xE2\x85\xA0 \xC2\xBD", "\xE2\x85\xB0 \xC2\xBD"},  // Ⅰ (Nl, lower-cased) and ½ (No) stay
  };
  for (const auto& [in, want] : cases)
    EXPECT_EQ(Phrase::normalize(in), want) << in;
}

TEST(PhraseParse, TokensAndPlaceholders) {
  Phrase p = Phrase::parse("Search GitHub  for {query} don't {} !! {Query}");
  std::vector<std::string> lits = {"search", "github", "for", "don", "t"};
  EXPECT_EQ(p.literals(), lits);
  EXPECT_EQ(p.parameters(), (std::vector<std::string>{"query", "Query"}));
  EXPECT_EQ(p.sample_text(), "search github for x don t x");
  EXPECT_TRUE(Phrase::parse("{query}").literals().empty());
  EXPECT_TRUE(Phrase::parse("").tokens.empty());
  EXPECT_EQ(Phrase::placeholders("https://x/?q={query}&a={1x}&b={a b}&c={_id}&d={{q}}&e={query}"),
            (std::vector<std::string>{"query", "_id", "q", "query"}));
  EXPECT_TRUE(Phrase::placeholders("{unclosed").empty());
}

TEST(PhraseMatch, Table) {
  struct Case {
    std::string phrase;
    std::string spoken;
    std::optional<PhraseCaptures> want;
  };
  const Case cases[] = {
      {"search github for {query}", "Search GitHub for Coffee Beans!",
       PhraseCaptures{{"query", "coffee beans"}}},
      {"open {app}", "open", std::nullopt},
      {"{a} {b}", "one two three", PhraseCaptures{{"a", "one"}, {"b", "two three"}}},
      {"search {Query}", "search x", PhraseCaptures{{"Query", "x"}}},
      {"open safari", "Open, Safari.", PhraseCaptures{}},
      {"open safari", "open safari now", std::nullopt},
      {"{x} and {x}", "a and b", PhraseCaptures{{"x", "b"}}},
      {"go {to} home", "go to the home", PhraseCaptures{{"to", "to the"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Phrase::parse(c.phrase).match_normalized(Phrase::normalize(c.spoken)), c.want)
        << c.phrase << " / " << c.spoken;
}

TEST(PhraseMatch, LongTextsAgainstSeveralParameters) {
  // A proposed phrase may be thousands of words long; the collision test
  // matches such texts against phrases with several parameters.
  std::vector<std::string_view> words(4000, "x");
  std::vector<PhraseToken> tokens = {{PhraseToken::Kind::Parameter, "a"},
                                     {PhraseToken::Kind::Parameter, "b"},
                                     {PhraseToken::Kind::Parameter, "c"},
                                     {PhraseToken::Kind::Literal, "end"}};
  EXPECT_FALSE(Phrase::match_slice(tokens, 0, words, 0, {}));
  words.back() = "end";
  auto m = Phrase::match_slice(tokens, 0, words, 0, {{"kept", "1"}});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->at("a"), "x");
  EXPECT_EQ(m->at("b"), "x");
  EXPECT_EQ(m->at("c").size(), 2 * 3997 - 1);
  EXPECT_EQ(m->at("kept"), "1");
  // Matching may start inside both lists.
  EXPECT_EQ(Phrase::match_slice(tokens, 3, words, 3999, {}), PhraseCaptures{});
  EXPECT_FALSE(Phrase::match_slice(tokens, 2, words, 3999, {}));
}

TEST(KeystrokeParse, Table) {
  using M = KeyModifier;
  struct Case {
    std::string text;
    std::optional<Keystroke> want;
  };
  const Case cases[] = {
      {"cmd+shift+d", Keystroke{"d", {M::Command, M::Shift}}},
      {"Cmd + K", Keystroke{"k", {M::Command}}},
      {"ctrl+enter", Keystroke{"return", {M::Control}}},
      {"\xE2\x8C\x98+\xE2\x87\xA7+k", Keystroke{"k", {M::Command, M::Shift}}},
      {"opt+alt+option+esc", Keystroke{"escape", {M::Option}}},
      {"control+backspace", Keystroke{"delete", {M::Control}}},
      {"cmd+f12", Keystroke{"f12", {M::Command}}},
      {"alt+\xC3\xA9", Keystroke{"\xC3\xA9", {M::Option}}},
      {"space", Keystroke{"space", {}}},
      {"a", Keystroke{"a", {}}},
      {"cmd+", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"cmd+ ", std::nullopt},
      {"\xE2\x8C\x98k", std::nullopt},
      {"cmd+f13", std::nullopt},
      {"cmd+pageup", std::nullopt},
      {"hyper+k", std::nullopt},
      {"cmd++k", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Keystroke::parse(c.text), c.want) << c.text;
  EXPECT_TRUE(Keystroke::is_named_key("f1"));
  EXPECT_FALSE(Keystroke::is_named_key("F1"));
}

}  // namespace
}  // namespace orvanel::records
