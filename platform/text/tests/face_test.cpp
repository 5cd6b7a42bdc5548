#include "platform/text/face.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "host/woff2/woff2.h"
#include "platform/text/tests/fixture.h"

namespace platform::text {
namespace {

using testing::kDejaVu;

TEST(Face, LoadsDejaVuAndReadsItsStyle) {
  struct Case {
    const char* file;
    const char* family;
    int weight;
    bool italic;
    int width_class;
  };
  const Case cases[] = {
      {"DejaVuSans.ttf", "DejaVu Sans", 400, false, 5},
      {"DejaVuSans-Bold.ttf", "DejaVu Sans", 700, false, 5},
      {"DejaVuSerif-Italic.ttf", "DejaVu Serif", 400, true, 5},
      {"DejaVuSansMono.ttf", "DejaVu Sans Mono", 400, false, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto face = Face::load_file(kDejaVu / c.file);
    ASSERT_TRUE(face.has_value()) << face.error();
    EXPECT_EQ(face->info().family, c.family);
    EXPECT_EQ(face->info().weight, c.weight);
    EXPECT_EQ(face->info().italic, c.italic);
    EXPECT_EQ(face->info().width_class, c.width_class);
    EXPECT_EQ(face->info().units_per_em, 2048);
    EXPECT_NE(face->hb(), nullptr);
  }
}

TEST(Face, RefusesBadDataAsErrorValues) {
  // Not a font at all, an empty file, a truncated font, and WOFF2 that
  // does not decode: each is an error, never a crash.
  const std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
  EXPECT_FALSE(Face::load(junk).has_value());
  EXPECT_FALSE(Face::load({}).has_value());
  auto bytes = read_capped(kDejaVu / "DejaVuSans.ttf", kMaxFontBytes);
  ASSERT_TRUE(bytes.has_value());
  std::vector<std::uint8_t> truncated(bytes->begin(), bytes->begin() + 64);
  EXPECT_FALSE(Face::load(truncated).has_value());
  std::vector<std::uint8_t> woff2 = {'w', 'O', 'F', '2', 0, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(Face::load(woff2).has_value());
  // A face index the file does not have.
  EXPECT_FALSE(Face::load(*bytes, 3).has_value());
}

TEST(Face, CapsTheSizeBeforeReading) {
  std::vector<std::uint8_t> big(kMaxFontBytes + 1, 0);
  auto loaded = Face::load(big);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_NE(loaded.error().find("limit"), std::string::npos);

  auto path = std::filesystem::temp_directory_path() / "orvanel-text-big-font.ttf";
  {
    std::ofstream out(path, std::ios::binary);
    out.seekp(std::streamoff(kMaxFontBytes));
    out.put('x');
  }
  auto from_file = Face::load_file(path);
  std::filesystem::remove(path);
  ASSERT_FALSE(from_file.has_value());
  EXPECT_NE(from_file.error().find("limit"), std::string::npos);
  EXPECT_FALSE(read_capped("/proc/self", 100).has_value());
}

#ifdef ORV_WOFF2_FONT_DIR
TEST(Face, LoadsWoff2AsTheSameFace) {
  auto woff2 = Face::load_file(std::filesystem::path(ORV_WOFF2_FONT_DIR) / "DejaVuSans.woff2");
  ASSERT_TRUE(woff2.has_value()) << woff2.error();
  auto ttf = Face::load_file(kDejaVu / "DejaVuSans.ttf");
  ASSERT_TRUE(ttf.has_value());
  EXPECT_TRUE(woff2->from_woff2());
  EXPECT_FALSE(ttf->from_woff2());
  EXPECT_EQ(woff2->info().postscript_name, ttf->info().postscript_name);
  EXPECT_EQ(woff2->info().weight, ttf->info().weight);
}
#endif

}  // namespace
}  // namespace platform::text
