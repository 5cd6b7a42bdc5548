#include "platform/text/hyphenation.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/text/attributed.h"
#include "platform/text/layout.h"
#include "platform/text/tests/fixture.h"

namespace platform::text {
namespace {

std::string without_soft_hyphens(std::string s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i + 1 < s.size() && s.compare(i, 2, "\u00AD") == 0) {
      ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

TEST(Hyphenation, LocalesAndTheirCache) {
  const auto en = hyphenation_locale("");
  ASSERT_TRUE(en.has_value()) << "the English patterns are not installed";
  EXPECT_EQ(en->tag, "en");
  EXPECT_TRUE(hyphenation_locale("en-US").has_value());
  EXPECT_FALSE(hyphenation_locale("qq-ZZ").has_value());  // no dictionary: remembered
  const std::size_t before = cached_hyphenation_locales();
  EXPECT_FALSE(hyphenation_locale("not a tag!").has_value());  // no locale: not remembered
  EXPECT_EQ(cached_hyphenation_locales(), before);
  // The 65th tag empties the cache first.
  for (int i = 0; cached_hyphenation_locales() < 64; ++i)
    hyphenation_locale(fmt::format("q{}{}", char('a' + i / 26), char('a' + i % 26)));
  EXPECT_EQ(cached_hyphenation_locales(), 64u);
  hyphenation_locale("zz-QQ");
  EXPECT_EQ(cached_hyphenation_locales(), 1u);
}

TEST(Hyphenation, PointsOfWords) {
  const auto en = hyphenation_locale("en");
  ASSERT_TRUE(en.has_value());
  std::vector<std::int64_t> points;
  hyphenation_points(u"word", 0, *en, points);
  EXPECT_TRUE(points.empty());
  hyphenation_points(u"hyphenation", 100, *en, points);
  ASSERT_FALSE(points.empty());
  for (auto p : points) {
    EXPECT_GE(p, 102);
    EXPECT_LE(p, 100 + 11 - 2);
  }
  EXPECT_TRUE(std::is_sorted(points.begin(), points.end()));
  // The second question is answered from the cache, the same way.
  std::vector<std::int64_t> again;
  hyphenation_points(u"hyphenation", 100, *en, again);
  EXPECT_EQ(again, points);

  std::u16string long_word;
  while (long_word.size() < 129) long_word += u"representation";
  long_word.resize(129);
  const std::size_t words = cached_hyphenation_words("en");
  std::vector<std::int64_t> many;
  hyphenation_points(long_word, 0, *en, many);
  EXPECT_FALSE(many.empty());
  EXPECT_EQ(cached_hyphenation_words("en"), words);  // too long to remember
}

TEST(Hyphenation, InsertingSoftHyphens) {
  Spec spec;
  spec.hyphens = 2;
  spec.emergency_breaks = {3};
  spec.runs = {text::Run{.text = "Hyphenation"}, text::Run{.text = "abc"},
               text::Run{.text = "a long word: abc123extraordinary"}};
  Spec original = spec;
  insert_soft_hyphens(spec);
  EXPECT_TRUE(spec.emergency_breaks.empty());
  EXPECT_NE(spec.runs[0].text, "Hyphenation");
  EXPECT_EQ(without_soft_hyphens(spec.runs[0].text), "Hyphenation");
  EXPECT_EQ(spec.runs[1].text, "abc");  // under five units
  // "long" and "word" are too short; "abc" ends at a digit; only
  // "extraordinary" is hyphenated.
  const std::string third = spec.runs[2].text;
  EXPECT_EQ(without_soft_hyphens(third), original.runs[2].text);
  ASSERT_NE(third.find("\u00AD"), std::string::npos);
  EXPECT_GT(third.find("\u00AD"), third.find("abc123") + 6);
  // Offsets count earlier runs' hyphens and land on the soft hyphens.
  std::u16string joined;
  for (const auto& r : spec.runs) joined += utf16_of(r.text);
  ASSERT_FALSE(spec.source.inserted.empty());
  for (auto at : spec.source.inserted) EXPECT_EQ(joined[std::size_t(at)], u'\u00AD') << at;
  EXPECT_TRUE(std::is_sorted(spec.source.inserted.begin(), spec.source.inserted.end()));

  // Once only; an author's own soft hyphens stay alone.
  Spec twice = spec;
  insert_soft_hyphens(twice);
  EXPECT_EQ(twice, spec);
  EXPECT_EQ(twice.source.inserted, spec.source.inserted);
  Spec marked;
  marked.hyphens = 2;
  marked.runs = {text::Run{.text = "extra\u00ADordinary"}};
  insert_soft_hyphens(marked);
  EXPECT_EQ(marked.runs[0].text, "extra\u00ADordinary");
  EXPECT_TRUE(marked.source.inserted.empty());

  // A language without hyphenation leaves the spec as it was.
  Spec other = original;
  other.language = "qq-ZZ";
  insert_soft_hyphens(other);
  EXPECT_EQ(other.emergency_breaks, original.emergency_breaks);
  EXPECT_EQ(other.runs[0].text, "Hyphenation");
}

TEST(Justification, SpacesOrIdeographsOnly) {
  FontSet fonts(testing::test_config(), {});
  auto make = [&](std::string text) {
    Spec spec;
    spec.runs.push_back(text::Run{.text = std::move(text)});
    return shape_text(fonts, spec);
  };
  const auto latin = make("abcdefghij more");
  const Line word = make_line(latin->attributed, 0, 10);
  EXPECT_FALSE(justified_line(word, latin->attributed, 200, false).has_value());  // no space inside
  const auto spaced = make("ab cd more");
  const Line two = make_line(spaced->attributed, 0, 6);
  const auto stretched = justified_line(two, spaced->attributed, 200, false);
  ASSERT_TRUE(stretched.has_value());
  EXPECT_NEAR(stretched->width - stretched->trailing_whitespace, 200, 1e-9);
  EXPECT_FALSE(justified_line(two, spaced->attributed, INFINITY, false).has_value());
  const auto ideographs = make("\u6F22\u5B57\u6F22\u5B57\u3002\u6F22");
  const Line han = make_line(ideographs->attributed, 0, 4);
  EXPECT_TRUE(justified_line(han, ideographs->attributed, 200, false).has_value());
}

}  // namespace
}  // namespace platform::text
