#include "data/image/gain_map.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include "data/image/codec.h"
#include "data/image/color_profile.h"
#include "data/image/transform.h"
#include "data/image/tests/test_images.h"

namespace data::image {
namespace {

using namespace test_images;

Bitmap gradient(std::uint32_t w, std::uint32_t h) {
  Bitmap b{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &b.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 255 / w);
      p[1] = static_cast<std::uint8_t>(y * 255 / h);
      p[3] = 255;
    }
  return b;
}

std::string plain_jpeg(std::uint32_t w = 32, std::uint32_t h = 24) { return *encode_jpeg(gradient(w, h), 0.9, 1 << 20); }

std::string segment(unsigned char marker, std::string_view payload) {
  std::size_t length = payload.size() + 2;
  std::string s{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
  return s + std::string(payload);
}

// The JPEG with `segments` right after its start marker.
std::string with_segments(const std::string& jpeg, const std::string& segments) {
  return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

const std::string kIso{"urn:iso:std:iso:ts:21496:-1\0", 28};

// A base JPEG whose multi-picture index points at a further image, the way
// gain-map photos are laid out. `further_offset_shift` breaks the index.
std::string jpeg_with_further_image(const std::string& base, const std::string& further,
                                    std::int64_t further_offset_shift = 0) {
  // The index: "MPF\0", a big-endian TIFF header, one entry (the MP entries)
  // and two 16-byte image entries after the directory.
  auto index = [&](std::uint32_t base_size, std::uint32_t offset) {
    std::string tiff = std::string("MM\0\x2A", 4) + be32(8);
    tiff += std::string("\0\x01", 2);                                    // one entry
    tiff += std::string("\xB0\x02\0\x07", 4) + be32(32) + be32(26);      // MP entries at 26
    tiff += be32(0);                                                      // no next directory
    tiff += be32(0x030000) + be32(base_size) + be32(0) + std::string(4, '\0');
    tiff += be32(0) + be32(static_cast<std::uint32_t>(further.size())) + be32(offset) + std::string(4, '\0');
    return segment(0xE2, std::string("MPF\0", 4) + tiff);
  };
  std::string iso_marker = segment(0xE2, kIso + std::string("\0\0\0\0", 4));
  std::size_t index_size = index(0, 0).size();
  std::uint32_t base_size = static_cast<std::uint32_t>(base.size() + index_size + iso_marker.size());
  std::uint32_t tiff_at = 2 + 4 + 4;  // start marker, segment header, "MPF\0"
  auto offset = static_cast<std::uint32_t>(static_cast<std::int64_t>(base_size) - tiff_at + further_offset_shift);
  return with_segments(base, index(base_size, offset) + iso_marker) + further;
}

std::string iso_gain_map_jpeg() {
  std::string gain = with_segments(plain_jpeg(16, 12), segment(0xE2, kIso + std::string(40, '\x01')));
  return jpeg_with_further_image(plain_jpeg(), gain);
}

std::uint32_t crc32(std::string_view data) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    c ^= byte;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// The PNG with a "cICP" chunk (BT.2020 primaries, the given transfer) after
// its header chunk.
std::string png_with_cicp(unsigned transfer) {
  std::string png = *encode_png(gradient(16, 16), 1 << 20);
  std::string body = std::string("cICP") + std::string{9, static_cast<char>(transfer), 0, 1};
  std::string chunk = be32(4) + body + be32(crc32(body));
  return png.substr(0, 33) + chunk + png.substr(33);
}

std::string icc_with_cicp(unsigned transfer) {
  std::string icc(132, '\0');
  icc.replace(128, 4, be32(1));
  icc += "cicp" + be32(144) + be32(12);
  icc += std::string("cicp\0\0\0\0", 8) + std::string{9, static_cast<char>(transfer), 0, 1};
  icc.replace(0, 4, be32(static_cast<std::uint32_t>(icc.size())));
  return icc;
}

std::string jpeg_with_icc(const std::string& icc) {
  return with_segments(plain_jpeg(), segment(0xE2, std::string("ICC_PROFILE\0\x01\x01", 14) + icc));
}

// A HEIC whose colour profile names the given transfer function.
std::string heic_with_transfer(unsigned transfer) {
  HeicSample sample;
  sample.fill = [](std::uint8_t* plane, int stride) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 48; ++x) plane[y * stride + x] = static_cast<std::uint8_t>(x * 5);
  };
  sample.colours = HeicColours{9, static_cast<std::uint16_t>(transfer), 9};
  return write_heic(sample);
}

TEST(HdrFacts, RecognisesEachForm) {
  struct Case {
    const char* name;
    std::string bytes;
    HdrFacts facts;
  };
  const std::string xmp_hdrgm = segment(
      0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
                R"(<x:xmpmeta><rdf:Description xmlns:hdrgm="http://ns.adobe.com/hdr-gain-map/1.0/" hdrgm:Version="1.0"/></x:xmpmeta>)");
  const std::string xmp_plain =
      segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta><rdf:Description/></x:xmpmeta>");
  Case cases[] = {
      {"plain JPEG", plain_jpeg(), {}},
      {"ISO gain map as a further image", iso_gain_map_jpeg(), {true, true, false}},
      {"hdrgm XMP in the base image", with_segments(plain_jpeg(), xmp_hdrgm), {true, false, false}},
      {"hdrgm XMP in the further image", jpeg_with_further_image(plain_jpeg(), with_segments(plain_jpeg(8, 8), xmp_hdrgm)),
       {true, false, false}},
      {"XMP without a gain map", with_segments(plain_jpeg(), xmp_plain), {}},
      {"ICC profile with PQ", jpeg_with_icc(icc_with_cicp(16)), {false, false, true}},
      {"ICC profile with sRGB transfer", jpeg_with_icc(icc_with_cicp(13)), {}},
      {"PNG cICP HLG", png_with_cicp(18), {false, false, true}},
      {"PNG cICP sRGB", png_with_cicp(13), {}},
      {"HEIC PQ", heic_with_transfer(16), {false, false, true}},
      {"HEIC sRGB", heic_with_transfer(13), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    auto facts = hdr_facts(c.bytes);
    EXPECT_EQ(facts.gain_map, c.facts.gain_map);
    EXPECT_EQ(facts.iso_gain_map, c.facts.iso_gain_map);
    EXPECT_EQ(facts.bt2100, c.facts.bt2100);
    EXPECT_EQ(source_is_hdr(c.bytes), c.facts.gain_map || c.facts.bt2100);
    EXPECT_EQ(output_has_gain_map(c.bytes), c.facts.iso_gain_map);
    ASSERT_TRUE(probe_image(c.bytes));  // still an ordinary image to this host
  }
}

TEST(HdrFacts, BrokenStructuresAreNotHdr) {
  std::string gain = with_segments(plain_jpeg(16, 12), segment(0xE2, kIso + std::string(40, '\x01')));
  std::string huge_icc = icc_with_cicp(16);
  huge_icc.replace(128, 4, be32(0xFFFFFFFFu));  // more tags than bytes
  huge_icc.replace(132 + 4, 4, be32(0xFFFFFF00u));
  const std::string cases[] = {
      jpeg_with_further_image(plain_jpeg(), gain, 1 << 20),  // the further image lies past the end
      jpeg_with_further_image(plain_jpeg(), gain, -3),       // ... or where no image starts
      iso_gain_map_jpeg().substr(0, 40),                      // cut inside the index
      jpeg_with_icc(huge_icc),
      png_with_cicp(16).substr(0, 40),  // the chunk breaks off
      std::string("\xFF\xD8\xFF", 3),
      std::string(),
  };
  for (const auto& bytes : cases) {
    auto facts = hdr_facts(bytes);
    EXPECT_FALSE(facts.iso_gain_map);
    EXPECT_FALSE(facts.bt2100);
  }
}

TEST(TransformHdr, ThisHostWritesSdrWithoutTheSourceGainMap) {
  EXPECT_FALSE(load_hdr_facilities());
  auto out = run_transform(transform(R"({"metadata":"keep","resizeWidth":16})"), iso_gain_map_jpeg(), ImageTrial{});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->report, R"({"colorSpace":"srgb","hdr":false,"metadata":"keep","type":"image/jpeg"})");
  EXPECT_EQ(out->width, 16u);
  auto facts = hdr_facts(out->bytes);
  EXPECT_FALSE(facts.gain_map || facts.iso_gain_map || facts.bt2100);
}

// Stand-in facilities: the encoder answers what each case needs and counts
// its calls.
struct FakeFacilities {
  int calls = 0;
  std::function<std::expected<std::string, std::string>(const HdrEncodeRequest&)> answer;
  std::optional<HdrFacilities> get() {
    HdrFacilities f;
    f.encode = [this](const HdrEncodeRequest& r) {
      ++calls;
      return answer(r);
    };
    return f;
  }
};

TEST(TransformHdr, TheHdrAttemptAndItsFallbacks) {
  std::string source = iso_gain_map_jpeg();
  FakeFacilities fake;
  HdrEncodeRequest seen;
  fake.answer = [&](const HdrEncodeRequest& r) -> std::expected<std::string, std::string> {
    seen = r;
    return iso_gain_map_jpeg();
  };
  auto hdr = run_transform(transform(R"({"resizeWidth":16})"), source, ImageTrial{}, fake.get());
  ASSERT_TRUE(hdr) << hdr.error();
  EXPECT_EQ(hdr->report, R"({"colorSpace":"display-p3","hdr":true,"metadata":"keep","type":"image/jpeg"})");
  EXPECT_TRUE(output_has_gain_map(hdr->bytes));
  EXPECT_EQ(seen.width, 16u);
  EXPECT_EQ(seen.height, 12u);
  EXPECT_EQ(seen.type, "image/jpeg");
  EXPECT_DOUBLE_EQ(seen.matrix.a, 0.5);

  // An HDR encoding without a gain map gives way to SDR.
  fake.answer = [](const HdrEncodeRequest&) -> std::expected<std::string, std::string> { return plain_jpeg(); };
  auto sdr = run_transform(transform("{}"), source, ImageTrial{}, fake.get());
  ASSERT_TRUE(sdr);
  EXPECT_EQ(sdr->report, R"({"colorSpace":"srgb","hdr":false,"metadata":"keep","type":"image/jpeg"})");

  // A failed attempt gives way to SDR; one that ran out of time is the answer.
  fake.answer = [](const HdrEncodeRequest&) -> std::expected<std::string, std::string> {
    return std::unexpected("transformImage: undecodable: not an image this host decodes");
  };
  EXPECT_TRUE(run_transform(transform("{}"), source, ImageTrial{}, fake.get()));
  fake.answer = [](const HdrEncodeRequest&) -> std::expected<std::string, std::string> {
    return std::unexpected("transformImage: timeout: the search ran past its time");
  };
  EXPECT_EQ(run_transform(transform("{}"), source, ImageTrial{}, fake.get()).error(),
            "transformImage: timeout: the search ran past its time");

  // SDR failing after an HDR encoding without a gain map falls back to it.
  bool encoded = false;
  fake.answer = [&](const HdrEncodeRequest&) -> std::expected<std::string, std::string> {
    encoded = true;
    return plain_jpeg(32, 24);
  };
  ImageTrial stops_after_hdr;
  stops_after_hdr.checkpoint = [&]() -> std::optional<std::string> {
    if (encoded) return std::string("cancelled");
    return std::nullopt;
  };
  auto fallback = run_transform(transform("{}"), source, stops_after_hdr, fake.get());
  ASSERT_TRUE(fallback) << fallback.error();
  EXPECT_EQ(fallback->report, R"({"colorSpace":"display-p3","hdr":false,"metadata":"keep","type":"image/jpeg"})");
}

TEST(TransformHdr, OnlyLossyOutputOfHdrSourcesTakesTheHdrPath) {
  FakeFacilities fake;
  fake.answer = [](const HdrEncodeRequest&) -> std::expected<std::string, std::string> { return iso_gain_map_jpeg(); };
  EXPECT_TRUE(run_transform(transform("{}"), plain_jpeg(), ImageTrial{}, fake.get()));
  EXPECT_TRUE(run_transform(transform(R"({"type":"image/png"})"), iso_gain_map_jpeg(), ImageTrial{}, fake.get()));
  EXPECT_EQ(fake.calls, 0);
  EXPECT_TRUE(run_transform(transform("{}"), png_with_cicp(16), ImageTrial{}, fake.get()));  // written as PNG
  EXPECT_EQ(fake.calls, 0);
  EXPECT_TRUE(run_transform(transform(R"({"type":"image/jpeg"})"), png_with_cicp(16), ImageTrial{}, fake.get()));
  EXPECT_EQ(fake.calls, 1);
}

TEST(HdrFacts, EveryCutOrFlippedByteIsReadSafely) {
  // The readers walk lengths and offsets taken from the bytes; cut anywhere
  // or with a byte changed, they answer without reading outside them.
  const std::string fixtures[] = {iso_gain_map_jpeg(), jpeg_with_icc(icc_with_cicp(16)), png_with_cicp(18),
                                  *with_png_icc(*encode_png(gradient(4, 4), 1 << 20), icc_with_cicp(16))};
  for (const auto& whole : fixtures) {
    for (std::size_t cut = 0; cut < whole.size(); cut += 7) {
      std::string part = whole.substr(0, cut);
      (void)hdr_facts(part);
      (void)source_icc_profile(part);
    }
    for (std::size_t at = 0; at < std::min<std::size_t>(whole.size(), 400); ++at) {
      std::string flipped = whole;
      flipped[at] = static_cast<char>(~flipped[at]);
      (void)hdr_facts(flipped);
      (void)color_space_label(source_icc_profile(flipped));
    }
  }
}

}  // namespace
}  // namespace data::image
