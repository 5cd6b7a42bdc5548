#include "platform/text/answers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <thread>

namespace platform::text {
namespace {

Spec spec_of(std::string text) {
  Spec spec;
  spec.runs.push_back(text::Run{.text = std::move(text)});
  return spec;
}

TEST(Answers, WidthTokens) {
  EXPECT_EQ(width_token(0.0), 0u);
  EXPECT_EQ(width_token(-0.0), 0u);
  EXPECT_EQ(width_token(-2.0), kMinContentToken);
  EXPECT_EQ(width_token(-1.0), kMaxContentToken);
  EXPECT_EQ(width_token(-7.5), kMaxContentToken);
  EXPECT_EQ(width_token(100.1), std::bit_cast<std::uint64_t>(double(100.1f)));
  EXPECT_EQ(width_token(100.1), width_token(double(100.1f)));
  EXPECT_EQ(width_token(INFINITY), std::bit_cast<std::uint64_t>(double(INFINITY)));
}

TEST(Answers, KeysFollowLayoutFieldsOnly) {
  const Spec base = spec_of("Hello");
  const std::string key = answer_key(base);
  Spec paint = base;
  paint.color = {1, 2, 3, 4};
  paint.ellipsis = true;
  paint.natural = true;
  paint.antialiased = true;
  paint.source.edits.push_back({1, 1});
  EXPECT_EQ(answer_key(paint), key);
  auto differs = [&](auto change) {
    Spec s = base;
    change(s);
    return answer_key(s) != key;
  };
  EXPECT_TRUE(differs([](Spec& s) { s.runs[0].text = "Hellp"; }));
  EXPECT_TRUE(differs([](Spec& s) { s.runs[0].weight = 700; }));
  EXPECT_TRUE(differs([](Spec& s) { s.runs[0].size = 16.5; }));
  EXPECT_TRUE(differs([](Spec& s) { s.runs[0].features.push_back({"liga", 0}); }));
  EXPECT_TRUE(differs([](Spec& s) { s.runs[0].box = InlineBox{1, 1, 0, 0}; }));
  EXPECT_TRUE(differs([](Spec& s) { s.align = 1; }));
  EXPECT_TRUE(differs([](Spec& s) { s.text_indent = 2; }));
  EXPECT_TRUE(differs([](Spec& s) { s.strut = text::Run{}; }));
  EXPECT_TRUE(differs([](Spec& s) { s.text_kit_lines = true; }));
  // The language counts only when hyphenation is automatic.
  EXPECT_FALSE(differs([](Spec& s) { s.language = "de"; }));
  EXPECT_TRUE(differs([](Spec& s) {
    s.hyphens = 2;
    s.language = "de";
  }));
  // Sizes that round to the same 32-bit float share a key.
  EXPECT_FALSE(differs([](Spec& s) { s.runs[0].size = 16.0000000001; }));
}

TEST(Answers, ExactAndRangeLookups) {
  TextAnswers answers(kTextAnswersLimit);
  const std::string key = answer_key(spec_of("a b c"));
  const LoramMetrics at200{150, 40, 12};
  answers.offer(key, width_token(200), at200, 2);
  // The first answer for a width stays.
  answers.offer(key, width_token(200), LoramMetrics{1, 1, 1}, 2);
  EXPECT_EQ(answers.metrics(key, width_token(200), std::nullopt, false), at200);
  EXPECT_TRUE(answers.contains(key, width_token(200)));
  EXPECT_FALSE(answers.contains(key, width_token(201)));
  // A width between the answer's width and the width it was laid out at
  // gets the same lines; outside that range it does not.
  EXPECT_EQ(answers.metrics(key, width_token(180), 180.0, false), at200);
  EXPECT_FALSE(answers.metrics(key, width_token(140), 140.0, false).has_value());
  EXPECT_FALSE(answers.metrics(key, width_token(220), 220.0, false).has_value());
  EXPECT_FALSE(answers.metrics(key, width_token(180), 180.0, true).has_value());
  EXPECT_FALSE(answers.metrics(key, width_token(180), std::nullopt, false).has_value());
  // A max-content answer covers any width at least as wide as it.
  answers.offer(key, kMaxContentToken, LoramMetrics{260, 20, 12}, 1);
  EXPECT_EQ(answers.metrics(key, width_token(300), 300.0, true), (LoramMetrics{260, 20, 12}));
  EXPECT_FALSE(answers.metrics(key, width_token(300), INFINITY, false).has_value());
  EXPECT_FALSE(answers.metrics("other", width_token(200), std::nullopt, false).has_value());
}

TEST(Answers, ChargesAndTheEightOfferRing) {
  TextAnswers answers(kTextAnswersLimit);
  const std::string key(20, 'k');  // rounds up to 32
  answers.offer(key, width_token(10), {}, 3);
  EXPECT_EQ(answers.stats(), (TextAnswers::Stats{1, 1, 32 + 200 + 80 + 64 + 24 * 3}));
  for (int w = 11; w < 30; ++w) answers.offer(key, width_token(w), {}, std::nullopt);
  const auto stats = answers.stats();
  EXPECT_EQ(stats.paragraphs, 1);
  EXPECT_EQ(stats.offers, 8);
  // The ring replaced the oldest offers, the first one (with lines) among them.
  EXPECT_FALSE(answers.contains(key, width_token(10)));
  EXPECT_TRUE(answers.contains(key, width_token(29)));
  answers.remove_all();
  EXPECT_EQ(answers.stats(), TextAnswers::Stats{});
}

TEST(Answers, ManyUniqueParagraphsStayWithinTheBudget) {
  constexpr std::int64_t limit = 64 * 1024;
  TextAnswers answers(limit);
  std::string last;
  for (int i = 0; i < 20000; ++i) {
    last = answer_key(spec_of("unique paragraph number " + std::to_string(i)));
    answers.offer(last, width_token(100 + i % 7), LoramMetrics{float(i), 10, 8}, 1 + i % 5);
    ASSERT_LE(answers.stats().bytes, limit) << i;
  }
  EXPECT_TRUE(answers.contains(last, width_token(100 + 19999 % 7)));
  EXPECT_FALSE(answers.contains(answer_key(spec_of("unique paragraph number 0")), width_token(100)));
  // One paragraph larger than the whole budget stays until a later store.
  const std::string huge(limit, 'x');
  answers.offer(huge, 0, {}, 1);
  EXPECT_EQ(answers.stats().paragraphs, 1);
  EXPECT_GT(answers.stats().bytes, limit);
  answers.offer("small", 0, {}, 1);
  EXPECT_LE(answers.stats().bytes, limit);
  EXPECT_FALSE(answers.contains(huge, 0));
  // A limit of 0 stores nothing.
  TextAnswers off(0);
  off.offer("k", 0, {}, 1);
  EXPECT_EQ(off.stats(), TextAnswers::Stats{});
}

TEST(Answers, TwoThreadsShareOneCache) {
  TextAnswers answers(16 * 1024);
  auto work = [&](int salt) {
    for (int i = 0; i < 2000; ++i) {
      const std::string key = "k" + std::to_string((i * 7 + salt) % 300);
      answers.offer(key, width_token(i % 11), LoramMetrics{1, 2, 3}, 2);
      (void)answers.metrics(key, width_token(i % 11), 50.0, false);
    }
  };
  std::thread a(work, 1), b(work, 2);
  a.join();
  b.join();
  const auto stats = answers.stats();
  EXPECT_LE(stats.bytes, 16 * 1024);
  EXPECT_GE(stats.paragraphs, 1);
}

}  // namespace
}  // namespace platform::text
