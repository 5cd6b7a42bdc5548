#include "front/inline/inline_boxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace front::inline_text {
namespace {

namespace pt = platform::text;

pt::TextEngine make_engine() {
  auto config = pt::FontConfig::from_file(std::filesystem::path(ORV_TEST_DIR) / "fonts.conf");
  if (!config) throw std::runtime_error(config.error());
  return pt::TextEngine(*config, pt::FontSet::Hooks{});
}

template <typename T>
void put(std::uint8_t* b, std::size_t at, T value) {
  std::memcpy(b + at, &value, sizeof value);
}

struct TestRun {
  std::string text;
  std::optional<pt::InlineBox> box{};
};

// A request laid out as the runtime writes it; its buffers live with it.
struct Request {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(pt::kMeasureRequestBytes, 0);
  std::vector<std::uint8_t> runs;
  std::vector<std::string> texts;

  static void write_run(std::uint8_t* r, const TestRun& run, const char* text) {
    put(r, 0, text);
    put(r, 8, std::uint64_t(text == nullptr ? 0 : run.text.size()));
    put(r, 16, 16.0f);
    put(r, 20, std::uint16_t(400));
    put(r, 40, 100.0f);
    if (run.box) {
      r[244] = 1;
      r[245] = run.box->align;
      put(r, 248, run.box->width);
      put(r, 252, run.box->height);
      put(r, 256, run.box->shift);
    }
  }

  Request(std::vector<TestRun> list, float width) {
    texts.reserve(list.size());
    runs.assign(list.size() * pt::kRunRecordBytes, 0);
    for (std::size_t i = 0; i < list.size(); ++i) {
      texts.push_back(list[i].text);
      write_run(runs.data() + i * pt::kRunRecordBytes, list[i], texts.back().data());
    }
    put(bytes.data(), 24, runs.data());
    put(bytes.data(), 32, std::uint64_t(list.size()));
    // The paragraph's own run: the default font, no text.
    put(bytes.data() + 40, 16, 16.0f);
    put(bytes.data() + 40, 20, std::uint16_t(400));
    put(bytes.data() + 40, 40, 100.0f);
    put(bytes.data(), 328, width);
  }
  const std::uint8_t* data() const { return bytes.data(); }
};

const char* const kBox = "\xEF\xBF\xBC";  // OBJECT REPLACEMENT CHARACTER

TEST(InlineBoxParsing, CountsAndPieces) {
  struct Case {
    const char* text;
    std::optional<pt::InlineBox> box;
  };
  const std::vector<Case> cases = {
      {"12 8 1 0", pt::InlineBox{12, 8, 1, 0}},
      {"12  8 x 1 0", pt::InlineBox{12, 8, 1, 0}},  // runs of spaces, a piece skipped
      {"  12 8 1 0  ", pt::InlineBox{12, 8, 1, 0}},
      {"1.9 2 2.9 0", pt::InlineBox{1.9f, 2, 2, 0}},  // alignment truncated
      {"0x10 4 3 -2.5", pt::InlineBox{16, 4, 3, -2.5f}},
      {"10 4 nan 0", pt::InlineBox{10, 4, 0, 0}},  // not a usable alignment: baseline
      {"10 4 inf 0", pt::InlineBox{10, 4, 0, 0}},
      {"10 4 1e30 0", pt::InlineBox{10, 4, 0, 0}},
      {"10 4 -1 0", pt::InlineBox{10, 4, 0, 0}},
      {"10 4 7 0", pt::InlineBox{10, 4, 0, 0}},
      {"12 8 1", std::nullopt},
      {"12 8 1 0 5", std::nullopt},
      {"", std::nullopt},
      {"a b c d", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_inline_box(c.text), c.box) << c.text;
  // Numbers are read at float precision, then widened.
  EXPECT_EQ(number_list("0.1"), std::vector<double>{double(0.1f)});
}

TEST(InlineBoxOrigins, OnlyBoxedRunsAnswerTheirCorner) {
  pt::TextEngine engine = make_engine();
  const pt::InlineBox box{30, 20, 0, 0};
  const Request q({{"Hi"}, {kBox, box}, {" there"}}, 500);
  const auto origins = inline_box_origins(engine, q.data());
  ASSERT_EQ(origins.size(), 2u);

  // x: the advance of the text before the box.
  const Request hi({{"Hi"}}, -1);
  const pt::LoramMetrics hi_size = engine.measure(hi.data());
  EXPECT_NEAR(origins[0], hi_size.width, 0.01);
  // y: the box stands on the baseline and reaches its height above it.
  const pt::LoramMetrics size = engine.measure(q.data());
  EXPECT_NEAR(origins[1], size.baseline - 20, 0.01);

  const Request raised({{"Hi"}, {kBox, pt::InlineBox{30, 20, 0, 5}}, {" there"}}, 500);
  const auto up = inline_box_origins(engine, raised.data());
  ASSERT_EQ(up.size(), 2u);
  const pt::LoramMetrics raised_size = engine.measure(raised.data());
  EXPECT_NEAR(up[1], raised_size.baseline - 25, 0.01);
}

TEST(InlineBoxOrigins, WrappedAndCentredBoxes) {
  pt::TextEngine engine = make_engine();
  // Two boxes far apart in a narrow paragraph: the second starts a later line.
  const Request q({{kBox, pt::InlineBox{40, 10, 0, 0}},
                   {" word word word word "},
                   {kBox, pt::InlineBox{40, 10, 0, 0}}},
                  60);
  const auto origins = inline_box_origins(engine, q.data());
  ASSERT_EQ(origins.size(), 4u);
  EXPECT_EQ(origins[0], 0);
  EXPECT_EQ(origins[2], 0);  // at the start of its own line
  EXPECT_GT(origins[3], origins[1]);

  Request centred({{kBox, pt::InlineBox{40, 10, 0, 0}}}, 100);
  centred.bytes[336] = 1;
  const auto mid = inline_box_origins(engine, centred.data());
  ASSERT_EQ(mid.size(), 2u);
  EXPECT_NEAR(mid[0], 30, 0.01);
}

TEST(InlineBoxOrigins, BoxOnNoKeptLineKeepsItsPlace) {
  pt::TextEngine engine = make_engine();
  Request q({{kBox, pt::InlineBox{40, 10, 0, 0}},
             {" word word word word word "},
             {kBox, pt::InlineBox{20, 10, 0, 0}},
             {"tail"},
             {kBox, pt::InlineBox{10, 10, 0, 0}}},
            60);
  put(q.bytes.data(), 340, std::uint32_t(1));  // one line kept
  const auto origins = inline_box_origins(engine, q.data());
  ASSERT_EQ(origins.size(), 6u);
  EXPECT_FALSE(std::isnan(origins[0]));
  EXPECT_TRUE(std::isnan(origins[2]) && std::isnan(origins[3]));
  EXPECT_TRUE(std::isnan(origins[4]) && std::isnan(origins[5]));
}

TEST(InlineBoxCallback, CopiesWhatFitsAndCountsTheWhole) {
  pt::TextEngine engine = make_engine();
  const Request q({{"a"}, {kBox, pt::InlineBox{10, 10, 0, 0}}, {kBox, pt::InlineBox{10, 10, 0, 0}}},
                  300);
  const auto answer = inline_box_origins(engine, q.data());
  ASSERT_EQ(answer.size(), 4u);

  std::vector<float> out(6, -7.0f);
  EXPECT_EQ(inline_box_callback(&engine, q.data(), out.data(), 6), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(out[i], float(answer[i]));
  EXPECT_EQ(out[4], -7.0f);

  std::fill(out.begin(), out.end(), -7.0f);
  EXPECT_EQ(inline_box_callback(&engine, q.data(), out.data(), 3), 4u);
  EXPECT_EQ(out[2], float(answer[2]));
  EXPECT_EQ(out[3], -7.0f);

  EXPECT_EQ(inline_box_callback(&engine, q.data(), nullptr, 6), 4u);
  EXPECT_EQ(inline_box_callback(nullptr, q.data(), out.data(), 6), 0u);
  EXPECT_EQ(inline_box_callback(&engine, nullptr, out.data(), 6), 0u);
}

TEST(InlineBoxCallback, RequestsNotLaidOutHereAnswerNothing) {
  pt::TextEngine engine = make_engine();
  const std::vector<TestRun> runs = {{"a"}, {kBox, pt::InlineBox{10, 10, 0, 0}}};
  std::vector<Request> requests;
  requests.emplace_back(runs, -1);
  requests.emplace_back(runs, -2);
  requests.emplace_back(runs, 100);
  put(requests.back().bytes.data(), 360, std::uint64_t(1));  // shape records
  requests.emplace_back(runs, 100);
  requests.back().bytes[368] = 1;  // markup
  requests.emplace_back(std::vector<TestRun>{{"no boxes here"}}, 100);
  for (const Request& q : requests) {
    std::vector<float> out(4, -7.0f);
    EXPECT_EQ(inline_box_callback(&engine, q.data(), out.data(), 4), 0u);
    EXPECT_EQ(out, std::vector<float>(4, -7.0f));
  }
}

TEST(LineBottomsCallback, OneBottomPerLine) {
  pt::TextEngine engine = make_engine();
  const Request q({{"one two three four five six seven eight nine ten"}}, 80);
  std::vector<float> out(64, 0);
  const std::uint64_t n = line_bottoms_callback(&engine, q.data(), out.data(), 64);
  ASSERT_GT(n, 2u);
  for (std::size_t i = 1; i < n; ++i) EXPECT_GT(out[i], out[i - 1]);
  EXPECT_NEAR(out[n - 1], engine.measure(q.data()).height, 0.5);

  EXPECT_EQ(line_bottoms_callback(&engine, q.data(), nullptr, 0), n);
  const Request min_content({{"one two"}}, -2);
  EXPECT_EQ(line_bottoms_callback(&engine, min_content.data(), out.data(), 64), 0u);
  EXPECT_EQ(line_bottoms_callback(nullptr, q.data(), out.data(), 64), 0u);
}

}  // namespace
}  // namespace front::inline_text
