#include "host/woff2/glyf.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "host/woff2/reader.h"
#include "host/woff2/woff2.h"

namespace woff2 {
namespace {

constexpr std::uint32_t kHead = make_tag("head");
constexpr std::uint32_t kHhea = make_tag("hhea");
constexpr std::uint32_t kGlyf = make_tag("glyf");
constexpr std::uint32_t kLoca = make_tag("loca");
constexpr std::uint32_t kHmtx = make_tag("hmtx");

std::unexpected<Failure> fail(const char* reason) { return std::unexpected(Failure{reason, false}); }
std::unexpected<Failure> fail(const std::string& reason) { return std::unexpected(Failure{reason, false}); }

const TableEntry* find(std::span<const TableEntry> dir, std::uint32_t tag) {
  for (const auto& e : dir)
    if (e.tag == tag) return &e;
  return nullptr;
}

std::span<const std::uint8_t> slice(std::span<const std::uint8_t> stream, const TableEntry& e,
                                    std::uint32_t length) {
  return stream.subspan(static_cast<std::size_t>(e.offset), length);
}

// Propagates a reader failure as a WOFF2 reason.
#define WOFF2_TRY(var, expr)                   \
  auto var##_r = (expr);                       \
  if (!var##_r) return fail(var##_r.error());  \
  auto var = *var##_r

struct Streams {
  Reader contours, points, flags, glyphs, composites, boxes, instructions;
  std::span<const std::uint8_t> box_bitmap;
  std::span<const std::uint8_t> overlap_bitmap;  // empty when absent
};

bool bit(std::span<const std::uint8_t> bitmap, std::size_t i) {
  return (bitmap[i >> 3] >> (7 - (i & 7))) & 1;
}

// Point deltas of the WOFF2 triplet encoding.
std::expected<std::pair<int, int>, Failure> triplet(std::uint8_t flag, Reader& glyphs) {
  auto with_sign = [](int f, int v) { return (f & 1) ? v : -v; };
  const int f = flag & 0x7f;
  std::uint8_t in[4] = {};
  const int n = f < 84 ? 1 : f < 120 ? 2 : f < 124 ? 3 : 4;
  for (int k = 0; k < n; ++k) {
    WOFF2_TRY(b, glyphs.u8());
    in[k] = b;
  }
  int dx, dy;
  if (f < 10) {
    dx = 0;
    dy = with_sign(f, ((f & 14) << 7) + in[0]);
  } else if (f < 20) {
    dx = with_sign(f, (((f - 10) & 14) << 7) + in[0]);
    dy = 0;
  } else if (f < 84) {
    const int b0 = f - 20, b1 = in[0];
    dx = with_sign(f, 1 + (b0 & 0x30) + (b1 >> 4));
    dy = with_sign(f >> 1, 1 + ((b0 & 0x0c) << 2) + (b1 & 0x0f));
  } else if (f < 120) {
    const int b0 = f - 84;
    dx = with_sign(f, 1 + ((b0 / 12) << 8) + in[0]);
    dy = with_sign(f >> 1, 1 + (((b0 % 12) >> 2) << 8) + in[1]);
  } else if (f < 124) {
    dx = with_sign(f, (in[0] << 4) + (in[1] >> 4));
    dy = with_sign(f >> 1, ((in[1] & 0x0f) << 8) + in[2]);
  } else {
    dx = with_sign(f, (in[0] << 8) + in[1]);
    dy = with_sign(f >> 1, (in[2] << 8) + in[3]);
  }
  return std::pair{dx, dy};
}

void put_i16(std::vector<std::uint8_t>& out, int v) { put_u16(out, static_cast<std::uint16_t>(v)); }

std::expected<std::int16_t, Failure> rebuild_simple(Streams& s, int contours, bool has_box, bool overlap,
                                                    std::vector<std::uint8_t>& out,
                                                    std::vector<GlyphPoint>& points) {
  const std::size_t header = out.size();
  out.resize(out.size() + 10);
  std::uint32_t total = 0;
  for (int c = 0; c < contours; ++c) {
    WOFF2_TRY(count, s.points.u255());
    if (count == 0) return fail("a glyph has a contour without points");
    total += count;
    if (total > 65536) return fail("a glyph has more points than TrueType can number");
    put_u16(out, total - 1);
  }
  points.clear();
  points.reserve(total);
  int x = 0, y = 0;
  for (std::uint32_t p = 0; p < total; ++p) {
    WOFF2_TRY(flag, s.flags.u8());
    auto d = triplet(flag, s.glyphs);
    if (!d) return std::unexpected(d.error());
    x += d->first;
    y += d->second;
    if (x < -32768 || x > 32767 || y < -32768 || y > 32767)
      return fail("a glyph's point lies outside TrueType's coordinates");
    points.push_back({x, y, (flag & 0x80) == 0});
  }
  WOFF2_TRY(ins_len, s.glyphs.u255());
  put_u16(out, ins_len);
  WOFF2_TRY(ins, s.instructions.bytes(ins_len));
  out.insert(out.end(), ins.begin(), ins.end());
  if (auto w = write_glyph_points(points, overlap, out); !w) return std::unexpected(w.error());

  int x_min, y_min, x_max, y_max;
  if (has_box) {
    WOFF2_TRY(a, s.boxes.i16());
    WOFF2_TRY(b, s.boxes.i16());
    WOFF2_TRY(c, s.boxes.i16());
    WOFF2_TRY(d, s.boxes.i16());
    x_min = a;
    y_min = b;
    x_max = c;
    y_max = d;
  } else {
    x_min = x_max = points[0].x;
    y_min = y_max = points[0].y;
    for (const auto& pt : points) {
      x_min = std::min(x_min, pt.x);
      x_max = std::max(x_max, pt.x);
      y_min = std::min(y_min, pt.y);
      y_max = std::max(y_max, pt.y);
    }
  }
  std::vector<std::uint8_t> head;
  put_i16(head, contours);
  put_i16(head, x_min);
  put_i16(head, y_min);
  put_i16(head, x_max);
  put_i16(head, y_max);
  std::memcpy(out.data() + header, head.data(), 10);
  return static_cast<std::int16_t>(x_min);
}

std::expected<std::int16_t, Failure> rebuild_composite(Streams& s, std::vector<std::uint8_t>& out) {
  // Measure the component records first; they are copied byte for byte.
  const std::size_t start = s.composites.position();
  bool instructions = false;
  std::uint32_t components = 0;
  for (;;) {
    WOFF2_TRY(flags, s.composites.u16());
    std::size_t size = (flags & 0x0001) ? 6 : 4;
    if (flags & 0x0008) size += 2;
    else if (flags & 0x0040) size += 4;
    else if (flags & 0x0080) size += 8;
    WOFF2_TRY(skipped, s.composites.bytes(size));
    (void)skipped;
    if (flags & 0x0100) instructions = true;
    ++components;
    if (!(flags & 0x0020)) break;
    if (components >= 65535) return fail("a composite glyph has more components than maxp counts");
  }
  const auto records = s.composites.taken_since(start);
  WOFF2_TRY(box, s.boxes.bytes(8));
  put_i16(out, -1);
  out.insert(out.end(), box.begin(), box.end());
  out.insert(out.end(), records.begin(), records.end());
  if (instructions) {
    WOFF2_TRY(ins_len, s.glyphs.u255());
    put_u16(out, ins_len);
    WOFF2_TRY(ins, s.instructions.bytes(ins_len));
    out.insert(out.end(), ins.begin(), ins.end());
  }
  return static_cast<std::int16_t>((box[0] << 8) | box[1]);
}

}  // namespace

std::expected<RebuiltGlyf, Failure> rebuild_glyf(std::span<const std::uint8_t> stream,
                                                 std::span<const TableEntry> dir) {
  const TableEntry* head = find(dir, kHead);
  if (head == nullptr || head->transformed) return fail("it has glyphs but no head table");
  if (head->orig_length < 52) return fail("its head table is short");
  const TableEntry* glyf = find(dir, kGlyf);
  const TableEntry* loca = find(dir, kLoca);
  const auto data = slice(stream, *glyf, glyf->stored_length);
  if (data.size() < 36) return fail("its glyf table's header ends early");
  Reader hdr(data, "its glyf table's header ends early");
  (void)*hdr.u16();  // reserved
  const std::uint16_t option_flags = *hdr.u16();
  const std::uint16_t num_glyphs = *hdr.u16();
  const std::uint16_t index_format = *hdr.u16();
  std::uint32_t sizes[7];
  std::uint64_t sum = 0;
  for (auto& size : sizes) {
    size = *hdr.u32();
    sum += size;
  }
  if (sum > data.size() - 36) return fail("its glyf table's streams run past its end");
  std::size_t at = 36;
  auto take = [&](std::uint32_t n) {
    auto out = data.subspan(at, n);
    at += n;
    return out;
  };
  Streams s{Reader(take(sizes[0]), "its contour counts end early"),
            Reader(take(sizes[1]), "its contours' point counts end early"),
            Reader(take(sizes[2]), "its point flags end early"),
            Reader(take(sizes[3]), "its glyph stream ends early"),
            Reader(take(sizes[4]), "its composite glyphs end early"),
            Reader(take(sizes[5]), "its bounding boxes end early"),
            Reader(take(sizes[6]), "its instructions end early"),
            {},
            {}};
  const std::size_t bitmap_len = 4 * ((std::size_t{num_glyphs} + 31) / 32);
  WOFF2_TRY(bitmap, s.boxes.bytes(bitmap_len));
  s.box_bitmap = bitmap;
  if (option_flags & 1) {
    const std::size_t overlap_len = (std::size_t{num_glyphs} + 7) / 8;
    if (data.size() - at < overlap_len) return fail("its glyf table's streams run past its end");
    s.overlap_bitmap = data.subspan(at, overlap_len);
  }
  if (index_format > 1) return fail("its glyf table names a loca format OpenType does not define");
  const auto head_bytes = stream.subspan(static_cast<std::size_t>(head->offset), head->orig_length);
  const std::uint16_t head_format = static_cast<std::uint16_t>((head_bytes[50] << 8) | head_bytes[51]);
  if (index_format != head_format) return fail("its glyf and head tables name different loca formats");
  const std::uint64_t loca_len = (std::uint64_t{num_glyphs} + 1) * (index_format ? 4 : 2);
  if (loca == nullptr || loca->orig_length != loca_len)
    return fail("its loca table's length is not its glyph count's");

  RebuiltGlyf out;
  out.num_glyphs = num_glyphs;
  out.x_min.assign(num_glyphs, 0);
  std::vector<std::uint32_t> offsets(std::size_t{num_glyphs} + 1, 0);
  std::vector<std::uint8_t> glyph;
  std::vector<GlyphPoint> points;
  const std::size_t align = index_format ? 4 : 2;
  for (std::uint32_t i = 0; i < num_glyphs; ++i) {
    offsets[i] = static_cast<std::uint32_t>(out.glyf.size());
    WOFF2_TRY(contours, s.contours.i16());
    const bool has_box = bit(s.box_bitmap, i);
    glyph.clear();
    if (contours == 0) {
      if (has_box) return fail("an empty glyph has a bounding box");
      continue;
    }
    if (contours == -1) {
      if (!has_box) return fail("a composite glyph has no bounding box");
      auto x_min = rebuild_composite(s, glyph);
      if (!x_min) return std::unexpected(x_min.error());
      out.x_min[i] = *x_min;
    } else if (contours < 0) {
      return fail("a glyph's contour count is negative but not -1");
    } else {
      const bool overlap = !s.overlap_bitmap.empty() && bit(s.overlap_bitmap, i);
      auto x_min = rebuild_simple(s, contours, has_box, overlap, glyph, points);
      if (!x_min) return std::unexpected(x_min.error());
      out.x_min[i] = *x_min;
    }
    while (glyph.size() % align != 0) glyph.push_back(0);
    // The size check comes before the glyph is written.
    if (out.glyf.size() + glyph.size() > kMaxDecodedBytes) return std::unexpected(Failure{kTooLarge, true});
    out.glyf.insert(out.glyf.end(), glyph.begin(), glyph.end());
  }
  offsets[num_glyphs] = static_cast<std::uint32_t>(out.glyf.size());
  out.loca.reserve(static_cast<std::size_t>(loca_len));
  if (index_format == 1) {
    for (std::uint32_t o : offsets) put_u32(out.loca, o);
  } else {
    if (out.glyf.size() >= 131071) return fail("its glyphs outgrow the short loca format it names");
    for (std::uint32_t o : offsets) put_u16(out.loca, o / 2);
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, Failure> rebuild_hmtx(std::span<const std::uint8_t> stream,
                                                               std::span<const TableEntry> dir,
                                                               std::span<const std::int16_t> x_min,
                                                               std::uint16_t num_glyphs) {
  const TableEntry* hhea = find(dir, kHhea);
  if (hhea == nullptr || hhea->transformed) return fail("its hmtx table is transformed but it has no hhea table");
  if (hhea->orig_length < 36) return fail("its hhea table is short");
  const TableEntry* hmtx = find(dir, kHmtx);
  Reader r(slice(stream, *hmtx, hmtx->stored_length), "its hmtx table ends early");
  WOFF2_TRY(flags, r.u8());
  if (flags > 3) return fail("its hmtx table sets reserved flags");
  if (flags == 0) return fail("its hmtx table is transformed but leaves nothing out");
  const auto hhea_bytes = slice(stream, *hhea, hhea->orig_length);
  const std::uint16_t metrics = static_cast<std::uint16_t>((hhea_bytes[34] << 8) | hhea_bytes[35]);
  if (metrics < 1 || metrics > num_glyphs)
    return fail("its hhea table's metric count is not between one and its glyph count");
  std::vector<std::uint16_t> advances(metrics);
  for (auto& a : advances) {
    WOFF2_TRY(v, r.u16());
    a = v;
  }
  std::vector<std::int16_t> lsb(num_glyphs);
  for (std::uint32_t g = 0; g < num_glyphs; ++g) lsb[g] = g < x_min.size() ? x_min[g] : 0;
  if (!(flags & 1))
    for (std::uint32_t g = 0; g < metrics; ++g) {
      WOFF2_TRY(v, r.i16());
      lsb[g] = v;
    }
  if (!(flags & 2))
    for (std::uint32_t g = metrics; g < num_glyphs; ++g) {
      WOFF2_TRY(v, r.i16());
      lsb[g] = v;
    }
  std::vector<std::uint8_t> out;
  out.reserve(std::size_t{metrics} * 4 + (std::size_t{num_glyphs} - metrics) * 2);
  for (std::uint32_t g = 0; g < num_glyphs; ++g) {
    if (g < metrics) put_u16(out, advances[g]);
    put_i16(out, lsb[g]);
  }
  return out;
}

std::expected<void, Failure> write_glyph_points(std::span<const GlyphPoint> points, bool overlap,
                                                std::vector<std::uint8_t>& out) {
  // Scratch kept per thread: a font has thousands of glyphs.
  thread_local std::vector<std::uint8_t> flags, xs, ys;
  flags.clear();
  xs.clear();
  ys.clear();
  int px = 0, py = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    std::uint8_t f = points[i].on_curve ? 0x01 : 0;
    if (i == 0 && overlap) f |= 0x40;
    const int dx = points[i].x - px, dy = points[i].y - py;
    if (dx < -32768 || dx > 32767 || dy < -32768 || dy > 32767)
      return std::unexpected(Failure{"a glyph's points lie farther apart than TrueType stores", false});
    if (dx == 0) {
      f |= 0x10;
    } else if (dx > -256 && dx < 256) {
      f |= 0x02;
      if (dx > 0) f |= 0x10;
      xs.push_back(static_cast<std::uint8_t>(dx > 0 ? dx : -dx));
    } else {
      put_i16(xs, dx);
    }
    if (dy == 0) {
      f |= 0x20;
    } else if (dy > -256 && dy < 256) {
      f |= 0x04;
      if (dy > 0) f |= 0x20;
      ys.push_back(static_cast<std::uint8_t>(dy > 0 ? dy : -dy));
    } else {
      put_i16(ys, dy);
    }
    flags.push_back(f);
    px = points[i].x;
    py = points[i].y;
  }
  for (std::size_t i = 0; i < flags.size();) {
    std::size_t run = 1;
    while (i + run < flags.size() && flags[i + run] == flags[i] && run < 256) ++run;
    if (run >= 2) {
      out.push_back(flags[i] | 0x08);
      out.push_back(static_cast<std::uint8_t>(run - 1));
    } else {
      out.push_back(flags[i]);
    }
    i += run;
  }
  out.insert(out.end(), xs.begin(), xs.end());
  out.insert(out.end(), ys.begin(), ys.end());
  return {};
}

}  // namespace woff2
