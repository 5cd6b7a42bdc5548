// DejaVu fonts compressed by the reference compressor (woff2_compress, with
// its glyf/loca transform) and decoded by ours must give FreeType the same
// outlines and metrics as the original TrueType files.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/woff2/woff2.h"

namespace woff2 {
namespace {

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class FreeType {
 public:
  FreeType() { FT_Init_FreeType(&lib_); }
  ~FreeType() { FT_Done_FreeType(lib_); }
  FT_Library lib() const { return lib_; }

 private:
  FT_Library lib_{};
};

struct Face {
  FT_Face face{};
  Face(FT_Library lib, const std::vector<std::uint8_t>& bytes) {
    if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) face = nullptr;
  }
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}

class DejaVu : public ::testing::TestWithParam<const char*> {};

TEST_P(DejaVu, DecodedFontMatchesTheOriginal) {
  const std::string dir = ORV_WOFF2_FONT_DIR;
  const auto ttf = read_file(dir + "/" + GetParam() + ".ttf");
  const auto woff = read_file(dir + "/" + GetParam() + ".woff2");
  ASSERT_GT(ttf.size(), 1000u);
  ASSERT_GT(woff.size(), 1000u);
  ASSERT_LT(woff.size(), ttf.size());

  auto decoded = decode(woff);
  ASSERT_TRUE(decoded) << decoded.error();
  const auto& font = *decoded;

  // Table records: sorted, checksums right, and the whole-font sum adjusted.
  const std::uint32_t n = (font[4] << 8) | font[5];
  std::uint32_t prev_tag = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t rec = 12 + 16 * i;
    const std::uint32_t tag = be32(font, rec);
    EXPECT_GT(tag, prev_tag);
    prev_tag = tag;
    const std::uint32_t at = be32(font, rec + 8), len = be32(font, rec + 12);
    std::uint32_t sum = 0;
    for (std::uint32_t k = 0; k < ((len + 3) & ~3u); k += 4) sum += be32(font, at + k);
    if (tag == 0x68656164) sum -= be32(font, at + 8);  // head: checkSumAdjustment counts as 0
    EXPECT_EQ(sum, be32(font, rec + 4)) << std::hex << tag;
  }
  std::uint32_t whole = 0;
  for (std::size_t k = 0; k < font.size(); k += 4) whole += be32(font, k);
  EXPECT_EQ(whole, 0xB1B0AFBAu);

  FreeType ft;
  Face original(ft.lib(), ttf), ours(ft.lib(), font);
  ASSERT_TRUE(original.face && ours.face);
  ASSERT_EQ(original.face->num_glyphs, ours.face->num_glyphs);
  int compared = 0;
  for (FT_Long g = 0; g < original.face->num_glyphs; ++g) {
    ASSERT_EQ(FT_Load_Glyph(original.face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
    const FT_Glyph_Metrics want = original.face->glyph->metrics;
    const FT_Outline& wo = original.face->glyph->outline;
    std::vector<FT_Vector> want_points(wo.points, wo.points + wo.n_points);
    std::vector<char> want_tags(wo.tags, wo.tags + wo.n_points);
    std::vector<short> want_contours(wo.contours, wo.contours + wo.n_contours);

    ASSERT_EQ(FT_Load_Glyph(ours.face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
    const FT_Glyph_Metrics got = ours.face->glyph->metrics;
    const FT_Outline& go = ours.face->glyph->outline;
    EXPECT_EQ(got.horiAdvance, want.horiAdvance) << g;
    EXPECT_EQ(got.horiBearingX, want.horiBearingX) << g;
    EXPECT_EQ(got.width, want.width) << g;
    EXPECT_EQ(got.height, want.height) << g;
    ASSERT_EQ(go.n_points, wo.n_points) << g;
    ASSERT_EQ(go.n_contours, wo.n_contours) << g;
    for (int p = 0; p < go.n_points; ++p) {
      EXPECT_EQ(go.points[p].x, want_points[p].x) << g;
      EXPECT_EQ(go.points[p].y, want_points[p].y) << g;
      EXPECT_EQ(go.tags[p] & 1, want_tags[p] & 1) << g;
    }
    for (int c = 0; c < go.n_contours; ++c) EXPECT_EQ(go.contours[c], want_contours[c]) << g;
    ++compared;
  }
  EXPECT_GT(compared, 1000);
}

INSTANTIATE_TEST_SUITE_P(Faces, DejaVu, ::testing::Values("DejaVuSans", "DejaVuSansMono", "DejaVuSerif-Bold"));

TEST(Woff2HostCall, DeliversExactlyOnce) {
  struct Sink {
    int calls = 0;
    std::vector<std::uint8_t> bytes;
  } sink;
  auto deliver = [](void* ctx, const std::uint8_t* b, std::uint64_t n) {
    auto* s = static_cast<Sink*>(ctx);
    ++s->calls;
    s->bytes.assign(b, b + n);
  };
  const auto woff = read_file(std::string(ORV_WOFF2_FONT_DIR) + "/DejaVuSansMono.woff2");
  ASSERT_FALSE(woff.empty());
  EXPECT_EQ(loram_woff2_decode(woff.data(), woff.size(), &sink, deliver), 1u);
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(sink.bytes[0], 0);  // sfnt version 0x00010000

  sink = {};
  const std::uint8_t three[] = {'w', 'O', 'F'};
  EXPECT_EQ(loram_woff2_decode(three, 3, &sink, deliver), 0u);
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(std::string(sink.bytes.begin(), sink.bytes.end()),
            "it is not a valid WOFF2 file: it does not begin with `wOF2`");

  sink = {};
  EXPECT_EQ(loram_woff2_decode(nullptr, 3, &sink, deliver), 0u);
  EXPECT_EQ(loram_woff2_decode(three, 3, &sink, nullptr), 0u);
  EXPECT_EQ(loram_woff2_decode(three, std::uint64_t{1} << 63, &sink, deliver), 0u);
  EXPECT_EQ(sink.calls, 0);
}

}  // namespace
}  // namespace woff2
