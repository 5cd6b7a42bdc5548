#include "platform/text/paragraph.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/text/engine.h"
#include "platform/text/measure.h"
#include "platform/text/tests/fixture.h"

namespace platform::text {
namespace {

template <typename T>
void put(std::vector<std::uint8_t>& b, std::size_t at, T value) {
  std::memcpy(b.data() + at, &value, sizeof value);
}

struct RecordRun {
  std::string text;
  float size = 16;
  std::uint16_t weight = 400, family = 0;
  bool italic = false;
  std::optional<float> line_height{};
  float letter_spacing = 0;
  std::optional<std::array<float, 3>> box{};  // width, height, shift
};

// A request laid out as the runtime writes it; the buffers stay alive with it.
struct Request {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kMeasureRequestBytes, 0);
  std::vector<std::uint8_t> runs;
  std::vector<std::string> texts;

  static void write_run(std::uint8_t* r, const RecordRun& run, const char* text) {
    std::vector<std::uint8_t> b(kRunRecordBytes, 0);
    put(b, 0, text);
    put(b, 8, std::uint64_t(text == nullptr ? 0 : run.text.size()));
    put(b, 16, run.size);
    put(b, 20, run.weight);
    put(b, 22, run.family);
    b[24] = run.italic;
    b[25] = run.line_height.has_value();
    put(b, 28, run.line_height.value_or(0));
    put(b, 32, run.letter_spacing);
    put(b, 40, 100.0f);
    if (run.box) {
      b[244] = 1;
      put(b, 248, (*run.box)[0]);
      put(b, 252, (*run.box)[1]);
      put(b, 256, (*run.box)[2]);
    }
    std::memcpy(r, b.data(), b.size());
  }

  explicit Request(std::vector<RecordRun> list, RecordRun strut = {}) {
    texts.reserve(list.size());
    runs.resize(list.size() * kRunRecordBytes);
    for (std::size_t i = 0; i < list.size(); ++i) {
      texts.push_back(list[i].text);
      write_run(runs.data() + i * kRunRecordBytes, list[i], texts.back().data());
    }
    put(bytes, 24, runs.data());
    put(bytes, 32, std::uint64_t(list.size()));
    write_run(bytes.data() + 40, strut, nullptr);
    put(bytes, 328, -1.0f);
  }
};

TEST(Spec, DecodesRunsAndParagraphFields) {
  Request q({{.text = "Hello \xff", .size = 14, .weight = 700, .family = 4, .italic = true,
              .line_height = 20.0f, .letter_spacing = 0.5f},
             {.text = "\xEF\xBF\xBC", .box = std::array<float, 3>{30, 12, -2}}});
  q.bytes[336] = 2;
  put(q.bytes, 340, std::uint32_t(3));
  q.bytes[345] = 4;
  q.bytes[346] = 1;
  put(q.bytes, 372, -8.0f);
  q.bytes[376] = 2;
  const std::string lang = "en-GB";
  put(q.bytes, 384, lang.data());
  put(q.bytes, 392, std::uint64_t(lang.size()));
  q.bytes[403] = 1;
  q.bytes[440] = 1;
  const auto decoded = spec_from_request(q.bytes.data(), false);
  const Spec& spec = decoded.spec;
  ASSERT_EQ(spec.runs.size(), 2u);
  EXPECT_EQ(spec.runs[0].text, "Hello \xEF\xBF\xBD");
  EXPECT_EQ(spec.runs[0].size, 14);
  EXPECT_EQ(spec.runs[0].weight, 700);
  EXPECT_EQ(spec.runs[0].family, 4);
  EXPECT_TRUE(spec.runs[0].italic);
  EXPECT_EQ(spec.runs[0].line_height, 20.0);
  EXPECT_EQ(spec.runs[0].letter_spacing, 0.5);
  ASSERT_TRUE(spec.runs[1].box.has_value());
  EXPECT_EQ(spec.runs[1].box->width, 30);
  EXPECT_EQ(spec.runs[1].box->shift, -2);
  EXPECT_EQ(spec.align, 2);
  EXPECT_EQ(spec.line_clamp, 3);
  EXPECT_TRUE(spec.preserves_white_space());
  EXPECT_EQ(spec.direction, 1);
  EXPECT_EQ(spec.text_indent, -8);
  EXPECT_EQ(spec.hyphens, 2);
  EXPECT_EQ(spec.language, "en-GB");
  EXPECT_TRUE(spec.balance);
  EXPECT_TRUE(spec.natural);
  ASSERT_TRUE(spec.strut.has_value());
  EXPECT_TRUE(spec.strut->text.empty());
  EXPECT_FALSE(decoded.refused_markup);
}

TEST(Spec, MarkupKindsWithoutAPresentation) {
  for (int kind : {1, 2, 3, 4}) {
    SCOPED_TRACE(kind);
    Request q({{.text = "*hi*"}});
    q.bytes[368] = std::uint8_t(kind);
    q.bytes[376] = 2;
    const auto plain = spec_from_request(q.bytes.data(), false);
    EXPECT_EQ(plain.spec.runs.size(), 1u);
    const bool kit = kind == 2 || kind == 4;
    EXPECT_EQ(plain.spec.text_kit_lines, kit);
    EXPECT_EQ(plain.spec.overflow_wrap, kit ? 1 : 0);
    EXPECT_EQ(plain.spec.hyphens, kit ? 0 : 2);
    const auto refused = spec_from_request(q.bytes.data(), true);
    EXPECT_TRUE(refused.spec.runs.empty());
    EXPECT_TRUE(refused.refused_markup);
  }
}

TEST(Spec, EqualityIgnoresSourceAndSignOfZero) {
  Spec a;
  a.runs.push_back(text::Run{.text = "x", .size = 0.0});
  Spec b = a;
  b.runs[0].size = -0.0;
  b.source.edits.push_back({1, 2});
  EXPECT_EQ(a, b);
  b.runs[0].weight = 500;
  EXPECT_NE(a, b);
}

TEST(Spec, SourceMapPositions) {
  // "a  b   c" collapsed to "a b c": one unit removed before 2, three before 4.
  SourceMap map{.edits = {{2, 1}, {4, 3}}, .inserted = {}};
  struct Case {
    std::int64_t display, source;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 3}, Case{3, 4}, Case{4, 7}, Case{5, 8}})
    EXPECT_EQ(map.source_index(c.display), c.source) << c.display;
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{2, 3}, Case{3, 4}, Case{4, 7}})
    EXPECT_EQ(map.display_index(c.source), c.display) << c.source;
  // An inserted soft hyphen at 1 shifts what follows it.
  SourceMap hyphen{.edits = {}, .inserted = {1}};
  EXPECT_EQ(hyphen.source_index(3), 2);
  EXPECT_EQ(hyphen.display_index(2), 3);
  EXPECT_EQ(SourceMap{}.source_index(5), 5);
}

TEST(Spec, MeasuresAWholeRequest) {
  FontSet fonts(testing::test_config(), {});
  Request q({{.text = "The quick brown fox ", .size = 16, .family = 2},
             {.text = "jumps over the lazy dog.", .size = 16, .weight = 700, .family = 2}});
  const Spec spec = spec_from_request(q.bytes.data(), false).spec;
  const LoramMetrics max = measure_spec(fonts, spec, -1);
  const LoramMetrics narrow = measure_spec(fonts, spec, 120);
  const LoramMetrics min = measure_spec(fonts, spec, -2);
  EXPECT_GT(max.width, narrow.width);
  EXPECT_LE(narrow.width, 120);
  EXPECT_GT(narrow.height, max.height);
  EXPECT_GT(min.height, narrow.height);
  // Min-content is the widest word ("quick" or bold "jumps").
  const Font& bold = fonts.resolve_font(700, 2, false, 16, 100);
  const auto jumps = measure_paragraph(bold, u"jumps", -1).width;
  EXPECT_GE(min.width, jumps);
  EXPECT_GT(max.baseline, 0);
  EXPECT_EQ(max.baseline, narrow.baseline);
  // A line height taller than the font's own grows every line.
  Request tall({{.text = "one two", .family = 2, .line_height = 40.0f}});
  const auto t = measure_spec(fonts, spec_from_request(tall.bytes.data(), false).spec, 10);
  EXPECT_FLOAT_EQ(t.height, 80);
  // A line clamp keeps that many lines; no runs give the zero answer.
  Spec clamped = spec;
  clamped.line_clamp = 1;
  EXPECT_EQ(measure_spec(fonts, clamped, 120).height, max.height);
  EXPECT_EQ(measure_spec(fonts, Spec{}, 100), LoramMetrics{});
  // Inline boxes take their width; letter spacing adds to each character.
  Request boxed({{.text = "\xEF\xBF\xBC", .box = std::array<float, 3>{30, 12, 0}}});
  EXPECT_FLOAT_EQ(measure_spec(fonts, spec_from_request(boxed.bytes.data(), false).spec, -1).width, 30);
  Request plain({{.text = "abc", .family = 2}});
  Request spaced({{.text = "abc", .family = 2, .letter_spacing = 2}});
  EXPECT_NEAR(measure_spec(fonts, spec_from_request(spaced.bytes.data(), false).spec, -1).width -
                  measure_spec(fonts, spec_from_request(plain.bytes.data(), false).spec, -1).width,
              6, 1.0 / 64);
}

TEST(Spec, CachedMeasurementsMatchFreshOnes) {
  FontSet fonts(testing::test_config(), {});
  TextAnswers answers(kTextAnswersLimit);
  Request q({{.text = "Answers come back from the cache at compatible widths.", .family = 2}});
  const Spec spec = spec_from_request(q.bytes.data(), false).spec;
  for (double width : {-1.0, -2.0, 300.0, 120.0, 119.0, 300.0, 500.0, -1.0}) {
    SCOPED_TRACE(width);
    EXPECT_EQ(measure_cached(fonts, answers, spec, width), measure_spec(fonts, spec, width));
  }
  EXPECT_EQ(answers.stats().paragraphs, 1);
  // 119 was answered by the offer at 120 (same lines), 500 by max-content.
  EXPECT_EQ(answers.stats().offers, 4);
}

TEST(Spec, EngineCallbacks) {
  TextEngine engine(testing::test_config(), {});
  auto answers = std::make_shared<TextAnswers>(kTextAnswersLimit);
  engine.attach_answers(answers);
  Request q({{.text = "Callback text", .family = 2}});
  put(q.bytes, 0, std::uint32_t(77));
  EXPECT_EQ(text_measure_callback(nullptr, q.bytes.data()), LoramMetrics{});
  EXPECT_EQ(text_measure_callback(&engine, nullptr), LoramMetrics{});
  const LoramMetrics answer = text_measure_callback(&engine, q.bytes.data());
  EXPECT_GT(answer.width, 0);
  EXPECT_EQ(answers->stats().paragraphs, 1);
  // Markup that nothing expands, when expansion is required: no runs, and
  // the node is remembered.
  engine.requires_markdown_expansion = true;
  q.bytes[368] = 1;
  EXPECT_EQ(text_measure_callback(&engine, q.bytes.data()), LoramMetrics{});
  EXPECT_EQ(engine.refused_markdown(), std::set<std::uint32_t>{77});
  // New faces drop the answers measured with the old ones; a null context
  // is ignored and a null list clears the faces.
  font_faces_callback(nullptr, nullptr);
  EXPECT_EQ(answers->stats().paragraphs, 1);
  font_faces_callback(&engine, nullptr);
  EXPECT_EQ(answers->stats().paragraphs, 0);
  EXPECT_TRUE(engine.fonts().catalog().empty());
}

}  // namespace
}  // namespace platform::text
