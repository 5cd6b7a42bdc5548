#include "platform/text/variations.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/text/fonts.h"
#include "platform/text/tests/fixture.h"

namespace platform::text {
namespace {

using testing::kDejaVu;

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = std::uint8_t(v >> 8);
  b[at + 1] = std::uint8_t(v);
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v >> 16);
  put16(b, at + 2, v & 0xFFFF);
}

// An 'fvar' table with the given axes (tag, min, default, max as 16.16).
std::vector<std::uint8_t> fvar(std::vector<std::array<std::uint32_t, 4>> axes,
                               std::uint32_t record_size = 20) {
  std::vector<std::uint8_t> t(16 + record_size * axes.size(), 0);
  put16(t, 0, 1);
  put16(t, 4, 16);
  put16(t, 8, std::uint32_t(axes.size()));
  put16(t, 10, record_size);
  for (std::size_t i = 0; i < axes.size(); ++i)
    for (std::size_t k = 0; k < 4; ++k) put32(t, 16 + record_size * i + 4 * k, axes[i][k]);
  return t;
}

TEST(Variations, FvarAxesAreReadAndCheckedAndTruncated) {
  // 100.5, 400, 900 for 'wght'; -0.33333 (as 16.16) truncates to four places.
  auto table = fvar({{tag_of("wght"), 100 * 65536 + 32768, 400 * 65536, 900 * 65536},
                     {tag_of("slnt"), std::uint32_t(-21845), 0, 0}});
  auto axes = axes_of_fvar(table);
  ASSERT_TRUE(axes.has_value());
  ASSERT_EQ(axes->size(), 2u);
  EXPECT_EQ((*axes)[0].tag, tag_of("wght"));
  EXPECT_FLOAT_EQ((*axes)[0].min, 100.5f);
  EXPECT_FLOAT_EQ((*axes)[0].def, 400);
  EXPECT_FLOAT_EQ((*axes)[0].max, 900);
  EXPECT_FLOAT_EQ((*axes)[1].min, -0.3333f);
  // An axis record size of 18, a wrong version, a short table: not usable.
  EXPECT_FALSE(axes_of_fvar(fvar({{tag_of("wght"), 0, 0, 0}}, 18)).has_value());
  table[1] = 2;
  EXPECT_FALSE(axes_of_fvar(table).has_value());
  EXPECT_FALSE(axes_of_fvar(std::span(table).first(30)).has_value());
}

TEST(Variations, AxisTextAndRecordAxes) {
  const FontAxis wght{tag_of("wght"), 700};
  EXPECT_EQ(axis_text(std::span(&wght, 1)), "2003265652=700.0");
  const std::vector<FontAxis> two = {{tag_of("wdth"), 87.5f}, {tag_of("opsz"), 0.1f}};
  EXPECT_EQ(axis_text(two), "2003072104=87.5,1869640570=0.1");
  EXPECT_NE(axis_text(std::vector<FontAxis>{{1, 0.1f}}), axis_text(std::vector<FontAxis>{{1, 0.10000001f}}));

  std::vector<std::uint8_t> record(244, 0);
  record[44] = 9;  // read as 8
  for (unsigned i = 0; i < 8; ++i) {
    const std::uint32_t tag = tag_of("wght") + i;
    const float value = 100.0f * float(i);
    std::memcpy(&record[48 + 4 * i], &tag, 4);
    std::memcpy(&record[80 + 4 * i], &value, 4);
  }
  auto axes = axes_of_record(record);
  ASSERT_EQ(axes.size(), 8u);
  EXPECT_EQ(axes[7].value, 700.0f);
  EXPECT_FALSE(optical_sizing_off(axes));
  record[112] = 1;
  axes = axes_of_record(record);
  ASSERT_EQ(axes.size(), 9u);
  EXPECT_TRUE(optical_sizing_off(axes));
}

TEST(Variations, RegisteredFaceValues) {
  auto face = Face::load_file(kDejaVu / "DejaVuSans.ttf");
  ASSERT_TRUE(face.has_value());
  RegisteredFace ranged{.family = "A",
                        .generic = std::nullopt,
                        .weights = {100, 900},
                        .stretches = {75, 125},
                        .italic = false,
                        .face = *face,
                        .pinned_weight = std::nullopt,
                        .optical_size = true};
  const auto wght = tag_of("wght"), wdth = tag_of("wdth"), opsz = tag_of("opsz");
  auto v = varied_values(ranged, 950, {}, 130, 12);
  EXPECT_EQ(v, (AxisValues{{wght, 900.0f}, {wdth, 125.0f}, {opsz, 12.0f}}));
  // Optical sizing off: no automatic size, but an explicit 'opsz' still applies.
  const std::vector<FontAxis> off = {kOpticalSizingOff, {opsz, 30}, {wght, 333}};
  v = varied_values(ranged, 400, off, 100, 12);
  EXPECT_EQ(v, (AxisValues{{wght, 333.0f}, {wdth, 100.0f}, {opsz, 30.0f}}));
  // A single weight gives no 'wght' from the range; its pinned value stays.
  RegisteredFace fixed = ranged;
  fixed.weights = {400, 400};
  fixed.stretches = {100, 100};
  fixed.optical_size = false;
  EXPECT_TRUE(varied_values(fixed, 700, {}, 100, 12).empty());
  fixed.pinned_weight = 400;
  EXPECT_EQ(varied_values(fixed, 700, {}, 100, 12), (AxisValues{{wght, 400.0f}}));
}

TEST(Variations, FontsWithoutAxesStayAsTheyAre) {
  FontSet set(testing::test_config(), {});
  const Font& regular = set.resolve_font(400, 2, false, 16, 100);
  const std::vector<FontAxis> axes = {{tag_of("wght"), 700}, {tag_of("XXXX"), 1}};
  // DejaVu has no axes: requested axes are dropped, nothing is applied.
  EXPECT_FALSE(applied_values(regular, axes, 100, 16).has_value());
  EXPECT_FALSE(css_weight(regular, set.weight_stops()).has_value());
  EXPECT_EQ(set.weight_stops().size(), 9u);
  // A weight between named weights without a 'wght' axis: the named weight
  // below serves (650 -> the 600 font, 50 -> the 100 font).
  int asked = 0;
  const Font f = interpolated_font(650, [&](int named) {
    asked = named;
    return set.resolve_font(named, 2, false, 16, 100);
  });
  EXPECT_EQ(asked, 600);
  EXPECT_TRUE(f.variations.empty());
  interpolated_font(50, [&](int named) {
    asked = named;
    return set.resolve_font(named, 2, false, 16, 100);
  });
  EXPECT_EQ(asked, 100);
  // Different axis lists are different fonts in the cache.
  const std::size_t before = set.cached_fonts();
  set.resolve_font(400, 2, false, 16, 100, axes);
  EXPECT_EQ(set.cached_fonts(), before + 1);
  EXPECT_EQ(set.resolve_font(650, 2, false, 16, 100).face.info().weight,
            set.resolve_font(600, 2, false, 16, 100).face.info().weight);
}

}  // namespace
}  // namespace platform::text
