// The decoder's checks, one by one, on small WOFF2 files built here.

// The builders below name only the fields a case changes.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/woff2/glyf.h"
#include "host/woff2/woff2.h"

namespace woff2 {
namespace {

using Bytes = std::vector<std::uint8_t>;

void u16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void u32(Bytes& b, std::uint32_t v) {
  u16(b, v >> 16);
  u16(b, v & 0xffff);
}
void base128(Bytes& b, std::uint32_t v) {
  Bytes groups;
  do {
    groups.insert(groups.begin(), static_cast<std::uint8_t>(v & 0x7f));
    v >>= 7;
  } while (v);
  for (std::size_t i = 0; i + 1 < groups.size(); ++i) groups[i] |= 0x80;
  b.insert(b.end(), groups.begin(), groups.end());
}
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}
std::uint16_t be16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]); }

struct Table {
  std::string tag;  // four characters
  Bytes data;       // stored bytes
  int version = 0;
  std::optional<std::uint32_t> orig_length;  // for transformed tables
  std::optional<Bytes> raw_entry;            // a directory entry written as is
};

int known_index(const std::string& tag) {
  static const char* known[] = {"cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post",
                                "cvt ", "fpgm", "glyf", "loca", "prep"};
  for (int i = 0; i < 13; ++i)
    if (tag == known[i]) return i;
  return 63;
}

struct Options {
  std::uint32_t flavor = 0x00010000;
  std::optional<std::uint32_t> length;
  std::optional<std::uint16_t> num_tables;
  std::optional<std::uint32_t> compressed_size;
  std::size_t pad_compressed_to = 0;  // zero bytes after the Brotli stream
  bool within_hundredfold = true;     // pad so the tables stay within a hundredfold
  bool pad_end = true;
};

Bytes build(const std::vector<Table>& tables, const Options& o = {}) {
  Bytes dir, stream;
  for (const auto& t : tables) {
    if (t.raw_entry) {
      dir.insert(dir.end(), t.raw_entry->begin(), t.raw_entry->end());
      continue;
    }
    const int idx = known_index(t.tag);
    dir.push_back(static_cast<std::uint8_t>(idx | (t.version << 6)));
    if (idx == 63) dir.insert(dir.end(), t.tag.begin(), t.tag.end());
    const bool transformed = ((t.tag == "glyf" || t.tag == "loca") && t.version == 0) ||
                             (t.tag == "hmtx" && t.version == 1);
    if (transformed) {
      base128(dir, t.orig_length.value_or(static_cast<std::uint32_t>(t.data.size())));
      base128(dir, static_cast<std::uint32_t>(t.data.size()));
    } else {
      base128(dir, static_cast<std::uint32_t>(t.data.size()));
    }
    stream.insert(stream.end(), t.data.begin(), t.data.end());
  }
  Bytes compressed(BrotliEncoderMaxCompressedSize(stream.size()) + 16);
  std::size_t csize = compressed.size();
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, stream.size(), stream.data(), &csize, compressed.data());
  std::size_t padded = std::max(csize, o.pad_compressed_to);
  if (o.within_hundredfold) padded = std::max(padded, (stream.size() + 99) / 100);
  compressed.resize(padded, 0);

  Bytes out;
  u32(out, 0x774F4632);
  u32(out, o.flavor);
  u32(out, 0);  // length, patched
  u16(out, o.num_tables.value_or(static_cast<std::uint16_t>(tables.size())));
  u16(out, 0);
  u32(out, 0);  // totalSfntSize (ignored)
  u32(out, o.compressed_size.value_or(static_cast<std::uint32_t>(compressed.size())));
  u32(out, 0);
  for (int i = 0; i < 5; ++i) u32(out, 0);
  out.insert(out.end(), dir.begin(), dir.end());
  out.insert(out.end(), compressed.begin(), compressed.end());
  if (o.pad_end)
    while (out.size() % 4) out.push_back(0);
  const std::uint32_t len = o.length.value_or(static_cast<std::uint32_t>(out.size()));
  out[8] = static_cast<std::uint8_t>(len >> 24);
  out[9] = static_cast<std::uint8_t>(len >> 16);
  out[10] = static_cast<std::uint8_t>(len >> 8);
  out[11] = static_cast<std::uint8_t>(len);
  return out;
}

std::string error_of(const Bytes& b) {
  auto r = decode(b);
  return r ? std::string("decoded") : r.error();
}

std::string reason(const char* r) { return std::string("it is not a valid WOFF2 file: ") + r; }

Bytes head_table(std::uint16_t loca_format, std::size_t size = 54) {
  Bytes h(size, 0);
  if (size >= 52) {
    h[50] = 0;
    h[51] = static_cast<std::uint8_t>(loca_format);
  }
  return h;
}
Bytes hhea_table(std::uint16_t metrics) {
  Bytes h(36, 0);
  h[34] = static_cast<std::uint8_t>(metrics >> 8);
  h[35] = static_cast<std::uint8_t>(metrics);
  return h;
}

// A transformed glyf stream for simple glyphs (an empty contour list means an
// empty glyph); every point is written in the four-byte triplet form.
struct SimpleGlyph {
  std::vector<std::vector<std::pair<int, int>>> contours;  // absolute points
  std::size_t instructions = 0;
  std::optional<std::array<std::int16_t, 4>> box;
};

Bytes transformed_glyf(const std::vector<SimpleGlyph>& glyphs, std::uint16_t index_format) {
  Bytes counts, points, flags, gl, comp, boxes, bitmap, ins;
  bitmap.assign(4 * ((glyphs.size() + 31) / 32), 0);
  for (std::size_t g = 0; g < glyphs.size(); ++g) {
    const auto& glyph = glyphs[g];
    u16(counts, static_cast<std::uint16_t>(glyph.contours.size()));
    if (glyph.box) {
      bitmap[g >> 3] |= static_cast<std::uint8_t>(0x80 >> (g & 7));
      for (auto v : *glyph.box) u16(boxes, static_cast<std::uint16_t>(v));
    }
    if (glyph.contours.empty()) continue;
    int px = 0, py = 0;
    for (const auto& c : glyph.contours) {
      const std::size_t n = c.size();
      if (n < 253) {
        points.push_back(static_cast<std::uint8_t>(n));
      } else {
        points.push_back(253);
        u16(points, static_cast<std::uint32_t>(n));
      }
      for (auto [x, y] : c) {
        const int dx = x - px, dy = y - py;
        flags.push_back(static_cast<std::uint8_t>(124 + (dx >= 0 ? 1 : 0) + (dy >= 0 ? 2 : 0)));
        u16(gl, static_cast<std::uint32_t>(dx >= 0 ? dx : -dx));
        u16(gl, static_cast<std::uint32_t>(dy >= 0 ? dy : -dy));
        px = x;
        py = y;
      }
    }
    gl.push_back(253);
    u16(gl, static_cast<std::uint32_t>(glyph.instructions));
    ins.insert(ins.end(), glyph.instructions, 0);
  }
  Bytes box_stream = bitmap;
  box_stream.insert(box_stream.end(), boxes.begin(), boxes.end());
  Bytes out;
  u16(out, 0);
  u16(out, 0);
  u16(out, static_cast<std::uint32_t>(glyphs.size()));
  u16(out, index_format);
  for (const Bytes* s : {&counts, &points, &flags, &gl, &comp, &box_stream, &ins})
    u32(out, static_cast<std::uint32_t>(s->size()));
  for (const Bytes* s : {&counts, &points, &flags, &gl, &comp, &box_stream, &ins})
    out.insert(out.end(), s->begin(), s->end());
  return out;
}

std::vector<Table> glyph_font(const std::vector<SimpleGlyph>& glyphs, std::uint16_t format = 1) {
  const auto n = static_cast<std::uint32_t>(glyphs.size());
  Table glyf{"glyf", transformed_glyf(glyphs, format), 0, 0, {}};
  Table loca{"loca", {}, 0, (n + 1) * (format ? 4u : 2u), {}};
  return {Table{"head", head_table(format)}, glyf, loca};
}

TEST(Woff2Header, ChecksInOrder) {
  EXPECT_EQ(error_of(Bytes{'w', 'O', 'F'}), reason("it does not begin with `wOF2`"));
  EXPECT_EQ(error_of(Bytes{'w', 'O', 'F', '3', 0, 0}), reason("it does not begin with `wOF2`"));
  Bytes short_header(47, 0);
  short_header[0] = 'w';
  short_header[1] = 'O';
  short_header[2] = 'F';
  short_header[3] = '2';
  EXPECT_EQ(error_of(short_header), reason("its header ends early"));
  const std::vector<Table> one = {Table{"cmap", Bytes(8, 1)}};
  EXPECT_EQ(error_of(build(one, {.flavor = 0x74746366})), "it is a font collection, and a face is one font");
  EXPECT_EQ(error_of(build(one, {.flavor = 0x12345678})), reason("its flavor is neither TrueType's nor OpenType's"));
  EXPECT_EQ(error_of(build(one, {.length = 9999})), reason("its header's length is not the file's"));
  EXPECT_EQ(error_of(build({}, {})), reason("it has no tables"));
  EXPECT_EQ(error_of(build(one)), "decoded");
  EXPECT_EQ(error_of(build(one, {.flavor = 0x4F54544F})), "decoded");
}

TEST(Woff2Header, TableCountLimit) {
  std::vector<Table> tables;
  for (int i = 0; i < 1025; ++i) {
    std::string tag = "t";
    tag += static_cast<char>('A' + i / 676);
    tag += static_cast<char>('A' + i / 26 % 26);
    tag += static_cast<char>('A' + i % 26);
    tables.push_back(Table{tag, {}});
  }
  EXPECT_EQ(error_of(build(tables)), reason("it has more tables than a font holds"));
  tables.pop_back();
  auto font = decode(build(tables));
  ASSERT_TRUE(font) << font.error();
  EXPECT_EQ(be16(*font, 4), 1024);
}

TEST(Woff2Directory, Base128AndTransforms) {
  auto entry = [](std::initializer_list<std::uint8_t> b) { return Table{"", {}, 0, {}, Bytes(b)}; };
  EXPECT_EQ(error_of(build({entry({0x00, 0x80, 0x01})})), reason("a UIntBase128 has leading zeros"));
  EXPECT_EQ(error_of(build({entry({0x00, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01})})),
            reason("a UIntBase128 is longer than five bytes"));
  EXPECT_EQ(error_of(build({entry({0x00, 0x90, 0x80, 0x80, 0x80, 0x00})})),
            reason("a UIntBase128 overflows 32 bits"));
  // Files that end inside the directory.
  auto cut_after = [](Bytes file, std::size_t keep) {
    file.resize(keep);
    file[11] = static_cast<std::uint8_t>(keep);
    return file;
  };
  EXPECT_EQ(error_of(cut_after(build({entry({0x00, 0x81})}), 50)), reason("its table directory ends early"));
  EXPECT_EQ(error_of(cut_after(build({entry({0x3f, 'a', 'b'})}), 51)), reason("its table directory ends early"));

  EXPECT_EQ(error_of(build({Table{"glyf", Bytes(4), 1}, Table{"loca", {}, 0, 4}})),
            reason("a table names a transform WOFF2 does not define"));
  EXPECT_EQ(error_of(build({Table{"hmtx", Bytes(4), 2}})), reason("a table names a transform WOFF2 does not define"));
  EXPECT_EQ(error_of(build({Table{"cmap", Bytes(4), 3}})),
            reason("a table other than glyf, loca and hmtx is transformed"));
  EXPECT_EQ(error_of(build({Table{"glyf", Bytes(40), 0, 40}, Table{"loca", Bytes(4), 0, 8}})),
            reason("its transformed loca table holds data"));
  EXPECT_EQ(error_of(build({Table{"cmap", Bytes(4)}, Table{"cmap", Bytes(4)}})), reason("it names a table twice"));
  EXPECT_EQ(error_of(build({Table{"glyf", Bytes(4), 3}})), reason("its glyf and loca tables are not a pair stored alike"));
  EXPECT_EQ(error_of(build({Table{"glyf", Bytes(40), 0, 40}, Table{"loca", Bytes(8), 3}})),
            reason("its glyf and loca tables are not a pair stored alike"));
  EXPECT_EQ(error_of(build({Table{"hmtx", Bytes(4), 1, 8}})),
            reason("its hmtx table is transformed but its glyf table is not"));
}

TEST(Woff2Layout, PaddingBlocksAndSizes) {
  // Compressed data that ends at an odd offset with its padding missing.
  const std::vector<Table> one = {Table{"cmap", Bytes(8, 1)}};
  Bytes font = build(one, {.pad_end = false});
  if (font.size() % 4 == 0) {
    font = build(one, {.pad_compressed_to = 0, .pad_end = false});
  }
  auto unpadded = build(one, {.pad_compressed_to = 13, .pad_end = false});
  ASSERT_NE(unpadded.size() % 4, 0u);
  EXPECT_EQ(error_of(unpadded), reason("its compressed data is not padded to four bytes"));
  EXPECT_EQ(error_of(build(one, {.compressed_size = 5000})), reason("its compressed data runs past the end of the file"));
  auto extra = build(one);
  extra.insert(extra.end(), 4, 0);
  extra[11] = static_cast<std::uint8_t>(extra.size());
  extra[10] = static_cast<std::uint8_t>(extra.size() >> 8);
  EXPECT_EQ(error_of(extra), reason("it holds bytes after its last block"));

  // A hundredfold: 1000 compressed bytes may hold 100,000, not 100,001.
  EXPECT_EQ(error_of(build({Table{"cmap", Bytes(100'001, 0)}}, {.pad_compressed_to = 1000, .within_hundredfold = false})),
            reason("its tables would decompress more than a hundredfold"));
  EXPECT_EQ(error_of(build({Table{"cmap", Bytes(100'000, 0)}}, {.pad_compressed_to = 1000, .within_hundredfold = false})),
            "decoded");
  // The directory says more than the stream holds, or less.
  auto lying = build({Table{"cmap", Bytes(64, 7)}});
  lying[49] = 65;  // origLength 64 -> 65
  EXPECT_EQ(error_of(lying), reason("its tables' data is not the length its directory gives"));
  lying[49] = 63;
  EXPECT_EQ(error_of(lying), reason("its tables' data is not the length its directory gives"));
  // A stream that is not Brotli.
  auto garbage = build({Table{"cmap", Bytes(64, 7)}});
  for (std::size_t i = 50; i < garbage.size(); ++i) garbage[i] = 0xff;
  EXPECT_EQ(error_of(garbage), reason("its compressed data is not a Brotli stream"));
  // The running total is capped at 30 MiB before anything is allocated.
  Bytes huge_entry = {0x00};
  base128(huge_entry, 31'457'281);
  EXPECT_EQ(error_of(build({Table{"", {}, 0, {}, huge_entry}})), "it decodes to more than 30 MiB");
}

TEST(Woff2Assembly, SortedRecordsAndHead) {
  std::vector<Table> five = {Table{"post", Bytes(32, 1)}, Table{"name", Bytes(6, 2)}, Table{"cmap", Bytes(4, 3)},
                             Table{"head", head_table(0)}, Table{"maxp", Bytes(6, 4)}};
  auto font = decode(build(five));
  ASSERT_TRUE(font) << font.error();
  EXPECT_EQ(be16(*font, 4), 5);
  EXPECT_EQ(be16(*font, 6), 64);
  EXPECT_EQ(be16(*font, 8), 2);
  EXPECT_EQ(be16(*font, 10), 16);
  const char* order[] = {"cmap", "head", "maxp", "name", "post"};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(be32(*font, 12 + 16 * i), be32(Bytes(order[i], order[i] + 4), 0)) << order[i];
  std::uint32_t sum = 0;
  for (std::size_t k = 0; k < font->size(); k += 4) sum += be32(*font, k);
  EXPECT_EQ(sum, 0xB1B0AFBAu);

  // A head of 11 bytes is copied as is; no adjustment is written.
  auto small = decode(build({Table{"head", Bytes(11, 0xAA)}}));
  ASSERT_TRUE(small);
  const std::uint32_t at = be32(*small, 12 + 8);
  EXPECT_EQ((*small)[at + 8], 0xAA);
}

TEST(Woff2Glyf, PlainGlyfWithoutHeadDecodes) {
  auto font = decode(build({Table{"glyf", Bytes(12, 1), 3}, Table{"loca", Bytes(4, 0), 3}}));
  ASSERT_TRUE(font) << font.error();
}

TEST(Woff2Glyf, CoordinateLimits) {
  auto glyph_at = [](int x) { return SimpleGlyph{{{{0, 0}, {x, 0}}}, 0, {}}; };
  EXPECT_EQ(error_of(build(glyph_font({glyph_at(32767)}))), "decoded");
  EXPECT_EQ(error_of(build(glyph_font({glyph_at(32768)}))),
            reason("a glyph's point lies outside TrueType's coordinates"));
  EXPECT_EQ(error_of(build(glyph_font({SimpleGlyph{{{{-20000, 0}, {20000, 0}}}, 0, {}}}))),
            reason("a glyph's points lie farther apart than TrueType stores"));
}

TEST(Woff2Glyf, PointCountLimit) {
  std::vector<std::pair<int, int>> half(32768, {1, 1});
  EXPECT_EQ(error_of(build(glyph_font({SimpleGlyph{{half, half}, 0, {}}}))), "decoded");
  EXPECT_EQ(error_of(build(glyph_font({SimpleGlyph{{half, half, {{1, 1}}}, 0, {}}}))),
            reason("a glyph has more points than TrueType can number"));
}

TEST(Woff2Glyf, ShortLocaLimit) {
  // One point at the origin: 15 bytes plus the instructions, padded to 2.
  auto font_of = [](std::size_t second) {
    std::vector<SimpleGlyph> g = {SimpleGlyph{{{{0, 0}}}, 65535, {}}, SimpleGlyph{{{{0, 0}}}, second, {}}};
    auto tables = glyph_font(g, 0);
    return build(tables, {.pad_compressed_to = 1400});
  };
  auto ok = decode(font_of(65505));  // 65550 + 65520 = 131070
  ASSERT_TRUE(ok) << ok.error();
  // loca is the second table in tag order (glyf, head, loca): its last entry.
  for (std::uint32_t i = 0; i < be16(*ok, 4); ++i) {
    if (be32(*ok, 12 + 16 * i) != 0x6C6F6361) continue;
    const std::uint32_t at = be32(*ok, 12 + 16 * i + 8);
    EXPECT_EQ(be16(*ok, at + 4), 65535);
  }
  EXPECT_EQ(error_of(font_of(65507)), reason("its glyphs outgrow the short loca format it names"));
}

TEST(Woff2Glyf, BoxesAndStreams) {
  // An explicit box is copied even when it does not enclose the points.
  auto font = decode(build(glyph_font({SimpleGlyph{{{{0, 0}, {10, 10}}}, 0, std::array<std::int16_t, 4>{-5, -6, 1, 2}}})));
  ASSERT_TRUE(font) << font.error();
  for (std::uint32_t i = 0; i < be16(*font, 4); ++i) {
    if (be32(*font, 12 + 16 * i) != 0x676C7966) continue;
    const std::uint32_t at = be32(*font, 12 + 16 * i + 8);
    EXPECT_EQ(static_cast<std::int16_t>(be16(*font, at + 2)), -5);
    EXPECT_EQ(static_cast<std::int16_t>(be16(*font, at + 8)), 2);
  }
  EXPECT_EQ(error_of(build(glyph_font({SimpleGlyph{{}, 0, std::array<std::int16_t, 4>{0, 0, 1, 1}}}))),
            reason("an empty glyph has a bounding box"));
  // The loca length must follow the glyph count.
  auto tables = glyph_font({SimpleGlyph{{{{0, 0}}}, 0, {}}});
  tables[2].orig_length = 12;
  EXPECT_EQ(error_of(build(tables)), reason("its loca table's length is not its glyph count's"));
  // Formats.
  auto other = glyph_font({SimpleGlyph{{{{0, 0}}}, 0, {}}});
  other[0].data = head_table(0);
  EXPECT_EQ(error_of(build(other)), reason("its glyf and head tables name different loca formats"));
  auto no_head = glyph_font({SimpleGlyph{{{{0, 0}}}, 0, {}}});
  no_head.erase(no_head.begin());
  EXPECT_EQ(error_of(build(no_head)), reason("it has glyphs but no head table"));
  auto short_head = glyph_font({SimpleGlyph{{{{0, 0}}}, 0, {}}});
  short_head[0].data = head_table(1, 40);
  EXPECT_EQ(error_of(build(short_head)), reason("its head table is short"));
  // A stream that ends early, with its own message.
  auto cut = glyph_font({SimpleGlyph{{{{0, 0}, {5, 5}}}, 0, {}}});
  cut[1].data[16 + 3] -= 1;  // point-flag stream one byte short; its bytes move to the glyph stream
  cut[1].data[20 + 3] += 1;
  EXPECT_EQ(error_of(build(cut)), reason("its point flags end early"));
}

TEST(Woff2Hmtx, RebuiltFromAdvancesAndBoxes) {
  std::vector<SimpleGlyph> glyphs = {SimpleGlyph{{{{3, 0}, {9, 9}}}, 0, {}}, SimpleGlyph{{}, 0, {}},
                                     SimpleGlyph{{{{-4, 1}, {2, 2}}}, 0, {}}};
  auto tables = glyph_font(glyphs);
  tables.push_back(Table{"hhea", hhea_table(1)});
  tables.push_back(Table{"hmtx", Bytes{3, 0x02, 0x00}, 1, 3 * 4});
  auto font = decode(build(tables));
  ASSERT_TRUE(font) << font.error();
  bool seen = false;
  for (std::uint32_t i = 0; i < be16(*font, 4); ++i) {
    if (be32(*font, 12 + 16 * i) != 0x686D7478) continue;
    seen = true;
    const std::uint32_t at = be32(*font, 12 + 16 * i + 8);
    EXPECT_EQ(be32(*font, 12 + 16 * i + 12), 8u);
    EXPECT_EQ(be16(*font, at), 0x200);
    EXPECT_EQ(static_cast<std::int16_t>(be16(*font, at + 2)), 3);
    EXPECT_EQ(static_cast<std::int16_t>(be16(*font, at + 4)), 0);
    EXPECT_EQ(static_cast<std::int16_t>(be16(*font, at + 6)), -4);
  }
  EXPECT_TRUE(seen);

  auto with = [&](Bytes hmtx, std::uint16_t metrics = 1) {
    auto t = glyph_font(glyphs);
    t.push_back(Table{"hhea", hhea_table(metrics)});
    t.push_back(Table{"hmtx", std::move(hmtx), 1, 12});
    return error_of(build(t));
  };
  EXPECT_EQ(with({4, 0, 0}), reason("its hmtx table sets reserved flags"));
  EXPECT_EQ(with({0, 0, 0}), reason("its hmtx table is transformed but leaves nothing out"));
  EXPECT_EQ(with({3, 0}), reason("its hmtx table ends early"));
  EXPECT_EQ(with({}), reason("its hmtx table ends early"));
  EXPECT_EQ(with({3, 0, 0}, 0), reason("its hhea table's metric count is not between one and its glyph count"));
  EXPECT_EQ(with({3, 0, 0}, 4), reason("its hhea table's metric count is not between one and its glyph count"));
  EXPECT_EQ(with({1, 0, 0, 0, 0, 0, 0}), "decoded");  // flag 1: the two unstored bearings are the boxes'
  auto no_hhea = glyph_font(glyphs);
  no_hhea.push_back(Table{"hmtx", Bytes{3, 0, 0}, 1, 12});
  EXPECT_EQ(error_of(build(no_hhea)), reason("its hmtx table is transformed but it has no hhea table"));
}

TEST(GlyphPoints, FlagRuns) {
  std::vector<GlyphPoint> four = {{1, 1, true}, {2, 2, true}, {3, 3, true}, {4, 4, true}};
  Bytes out;
  ASSERT_TRUE(write_glyph_points(four, false, out));
  // Each delta is +1: X_SHORT|Y_SHORT|positive x|positive y|on curve = 0x37.
  EXPECT_EQ(out, (Bytes{0x37 | 0x08, 3, 1, 1, 1, 1, 1, 1, 1, 1}));
  out.clear();
  ASSERT_TRUE(write_glyph_points(std::span(four).first(2), false, out));
  EXPECT_EQ(out, (Bytes{0x3F, 1, 1, 1, 1, 1}));
  out.clear();
  std::vector<GlyphPoint> mixed = {{0, 0, false}, {300, -2, true}};
  ASSERT_TRUE(write_glyph_points(mixed, true, out));
  EXPECT_EQ(out, (Bytes{0x30 | 0x40, 0x01 | 0x04, 0x01, 0x2C, 0x02}));
}

}  // namespace
}  // namespace woff2
