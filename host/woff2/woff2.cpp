#include "host/woff2/woff2.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "host/woff2/glyf.h"
#include "host/woff2/reader.h"

namespace woff2 {
namespace {

constexpr const char* kPrefix = "it is not a valid WOFF2 file: ";
constexpr const char* kCollection = "it is a font collection, and a face is one font";

// The known table tags of the WOFF2 format, in their published order.
constexpr const char kKnownTags[63][5] = {
    "cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post", "cvt ", "fpgm", "glyf",
    "loca", "prep", "CFF ", "VORG", "EBDT", "EBLC", "gasp", "hdmx", "kern", "LTSH", "PCLT",
    "VDMX", "vhea", "vmtx", "BASE", "GDEF", "GPOS", "GSUB", "EBSC", "JSTF", "MATH", "CBDT",
    "CBLC", "COLR", "CPAL", "SVG ", "sbix", "acnt", "avar", "bdat", "bloc", "bsln", "cvar",
    "fdsc", "feat", "fmtx", "fvar", "gvar", "hsty", "just", "lcar", "mort", "morx", "opbd",
    "prop", "trak", "Zapf", "Silf", "Glat", "Gloc", "Feat", "Sill"};

constexpr std::uint32_t kGlyf = make_tag("glyf");
constexpr std::uint32_t kLoca = make_tag("loca");
constexpr std::uint32_t kHmtx = make_tag("hmtx");
constexpr std::uint32_t kHead = make_tag("head");

std::unexpected<Failure> fail(const char* reason) { return std::unexpected(Failure{reason, false}); }
std::unexpected<Failure> too_large() { return std::unexpected(Failure{kTooLarge, true}); }

std::uint64_t round4(std::uint64_t v) { return (v + 3) & ~std::uint64_t{3}; }

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

constexpr const char* kDirEnds = "its table directory ends early";

std::expected<std::uint32_t, Failure> read_base128(Reader& r) {
  std::uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    auto b = r.u8();
    if (!b) return fail(kDirEnds);
    if (i == 0 && *b == 0x80) return fail("a UIntBase128 has leading zeros");
    if (i == 4 && (value >> 25) != 0) return fail("a UIntBase128 overflows 32 bits");
    value = (value << 7) | (*b & 0x7f);
    if (!(*b & 0x80)) return value;
  }
  return fail("a UIntBase128 is longer than five bytes");
}

struct Output {
  std::uint32_t tag;
  std::span<const std::uint8_t> bytes;
};

// Streams the compressed data into a buffer of exactly `total` bytes.
std::expected<std::vector<std::uint8_t>, Failure> decompress(std::span<const std::uint8_t> in,
                                                             std::uint64_t total) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(total));
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) throw std::bad_alloc();
  std::size_t avail_in = in.size();
  const std::uint8_t* next_in = in.data();
  std::size_t avail_out = out.size();
  std::uint8_t* next_out = out.data();
  const BrotliDecoderResult result =
      BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
  switch (result) {
    case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      return fail("its compressed data ends early");
    case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
      return fail("its tables' data is not the length its directory gives");
    case BROTLI_DECODER_RESULT_ERROR:
      return fail("its compressed data is not a Brotli stream");
    case BROTLI_DECODER_RESULT_SUCCESS:
      break;
  }
  if (avail_out != 0) return fail("its tables' data is not the length its directory gives");
  return out;
}

std::expected<std::vector<std::uint8_t>, Failure> decode_font(std::span<const std::uint8_t> data) {
  const std::uint64_t size = data.size();
  // 1. Header.
  if (size < 4 || be32(data.data()) != make_tag("wOF2")) return fail("it does not begin with `wOF2`");
  if (size < 48) return fail("its header ends early");
  const std::uint8_t* h = data.data();
  const std::uint32_t flavor = be32(h + 4);
  if (flavor == make_tag("ttcf")) return std::unexpected(Failure{kCollection, true});
  if (flavor != 0x00010000 && flavor != make_tag("true") && flavor != make_tag("OTTO"))
    return fail("its flavor is neither TrueType's nor OpenType's");
  if (be32(h + 8) != size) return fail("its header's length is not the file's");
  const std::uint16_t num_tables = be16(h + 12);
  if (num_tables == 0) return fail("it has no tables");
  if (num_tables > kMaxTables) return fail("it has more tables than a font holds");
  const std::uint64_t compressed_size = be32(h + 20);
  const std::uint64_t meta_offset = be32(h + 28), meta_length = be32(h + 32);
  const std::uint64_t priv_offset = be32(h + 40), priv_length = be32(h + 44);
  if ((meta_offset != 0 && meta_offset + meta_length > size) ||
      (priv_offset != 0 && priv_offset + priv_length > size))
    return fail("its metadata or private block lies outside the file");

  // 2. Table directory.
  Reader r(data.subspan(48), kDirEnds);
  std::vector<TableEntry> dir;
  dir.reserve(num_tables);
  std::uint64_t total = 0;
  for (std::uint32_t t = 0; t < num_tables; ++t) {
    auto flags = r.u8();
    if (!flags) return fail(kDirEnds);
    TableEntry e;
    if ((*flags & 63) == 63) {
      auto tag = r.u32();
      if (!tag) return fail(kDirEnds);
      e.tag = *tag;
    } else {
      e.tag = make_tag(kKnownTags[*flags & 63]);
    }
    const int version = *flags >> 6;
    if (e.tag == kGlyf || e.tag == kLoca) {
      if (version != 0 && version != 3) return fail("a table names a transform WOFF2 does not define");
      e.transformed = version == 0;
    } else if (e.tag == kHmtx) {
      if (version != 0 && version != 1) return fail("a table names a transform WOFF2 does not define");
      e.transformed = version == 1;
    } else if (version != 0) {
      return fail("a table other than glyf, loca and hmtx is transformed");
    }
    auto orig = read_base128(r);
    if (!orig) return std::unexpected(orig.error());
    e.orig_length = *orig;
    e.stored_length = e.orig_length;
    if (e.transformed) {
      auto tl = read_base128(r);
      if (!tl) return std::unexpected(tl.error());
      e.stored_length = *tl;
      if (e.tag == kLoca && *tl != 0) return fail("its transformed loca table holds data");
    }
    for (const auto& other : dir)
      if (other.tag == e.tag) return fail("it names a table twice");
    e.offset = total;
    total += e.stored_length;
    if (total > kMaxDecodedBytes) return too_large();
    dir.push_back(e);
  }

  // 4. Directory consistency.
  auto find = [&](std::uint32_t tag) -> const TableEntry* {
    for (const auto& e : dir)
      if (e.tag == tag) return &e;
    return nullptr;
  };
  const TableEntry* glyf = find(kGlyf);
  const TableEntry* loca = find(kLoca);
  const TableEntry* hmtx = find(kHmtx);
  if ((glyf == nullptr) != (loca == nullptr) || (glyf && glyf->transformed != loca->transformed))
    return fail("its glyf and loca tables are not a pair stored alike");
  if (hmtx && hmtx->transformed && !(glyf && glyf->transformed))
    return fail("its hmtx table is transformed but its glyf table is not");

  // 5. Block layout.
  const std::uint64_t data_start = 48 + r.position();
  const std::uint64_t data_end = data_start + compressed_size;
  if (data_end > size) return fail("its compressed data runs past the end of the file");
  std::uint64_t pos = round4(data_end);
  if (pos > size) return fail("its compressed data is not padded to four bytes");
  constexpr const char* kOrder = "its metadata or private block does not follow the data before it";
  if (meta_offset != 0) {
    if (meta_offset != pos) return fail(kOrder);
    pos = round4(pos + meta_length);
  }
  if (priv_offset != 0) {
    if (priv_offset != pos) return fail(kOrder);
    pos = round4(pos + priv_length);
  }
  if (pos != round4(size)) return fail("it holds bytes after its last block");

  // 6. Size.
  if (total > 100 * compressed_size) return fail("its tables would decompress more than a hundredfold");

  // 7. Decompression.
  auto stream = decompress(data.subspan(static_cast<std::size_t>(data_start), static_cast<std::size_t>(compressed_size)), total);
  if (!stream) return std::unexpected(stream.error());

  // 8. Rebuilding.
  std::optional<RebuiltGlyf> rebuilt;
  if (glyf && glyf->transformed) {
    auto g = rebuild_glyf(*stream, dir);
    if (!g) return std::unexpected(g.error());
    rebuilt = std::move(*g);
  }
  std::vector<std::uint8_t> hmtx_bytes;
  std::vector<Output> tables;
  tables.reserve(dir.size());
  for (const auto& e : dir) {
    if (e.transformed && e.tag == kGlyf) {
      tables.push_back({e.tag, rebuilt->glyf});
    } else if (e.transformed && e.tag == kLoca) {
      tables.push_back({e.tag, rebuilt->loca});
    } else if (e.transformed && e.tag == kHmtx) {
      auto m = rebuild_hmtx(*stream, dir, rebuilt->x_min, rebuilt->num_glyphs);
      if (!m) return std::unexpected(m.error());
      hmtx_bytes = std::move(*m);
      tables.push_back({e.tag, hmtx_bytes});
    } else {
      tables.push_back({e.tag, std::span<const std::uint8_t>(*stream).subspan(static_cast<std::size_t>(e.offset),
                                                                              e.orig_length)});
    }
  }

  // 9. Assembly.
  std::sort(tables.begin(), tables.end(), [](const Output& a, const Output& b) { return a.tag < b.tag; });
  const std::uint64_t n = tables.size();
  std::uint64_t font_size = 12 + 16 * n;
  for (const auto& t : tables) {
    font_size += round4(t.bytes.size());
    if (font_size > kMaxDecodedBytes) return too_large();
  }
  std::vector<std::uint8_t> font;
  font.reserve(static_cast<std::size_t>(font_size));
  put_u32(font, flavor);
  put_u16(font, static_cast<std::uint32_t>(n));
  std::uint32_t selector = 0;
  while ((std::uint64_t{2} << selector) <= n) ++selector;
  const std::uint32_t search_range = 16u << selector;
  put_u16(font, search_range);
  put_u16(font, selector);
  put_u16(font, static_cast<std::uint32_t>(16 * n - search_range));
  std::uint64_t offset = 12 + 16 * n;
  for (const auto& t : tables) {
    put_u32(font, t.tag);
    put_u32(font, 0);
    put_u32(font, static_cast<std::uint32_t>(offset));
    put_u32(font, static_cast<std::uint32_t>(t.bytes.size()));
    offset += round4(t.bytes.size());
  }
  for (const auto& t : tables) {
    font.insert(font.end(), t.bytes.begin(), t.bytes.end());
    while (font.size() % 4 != 0) font.push_back(0);
  }
  auto checksum = [&](std::uint64_t at, std::uint64_t len) {
    std::uint32_t sum = 0;
    for (std::uint64_t i = 0; i < round4(len); i += 4) sum += be32(font.data() + at + i);
    return sum;
  };
  auto store32 = [&](std::uint64_t at, std::uint32_t v) {
    font[at] = static_cast<std::uint8_t>(v >> 24);
    font[at + 1] = static_cast<std::uint8_t>(v >> 16);
    font[at + 2] = static_cast<std::uint8_t>(v >> 8);
    font[at + 3] = static_cast<std::uint8_t>(v);
  };
  std::optional<std::uint64_t> head_adjust;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t record = 12 + 16 * i;
    const std::uint64_t at = be32(font.data() + record + 8);
    const std::uint64_t len = be32(font.data() + record + 12);
    if (tables[i].tag == kHead && len > 11) {
      store32(at + 8, 0);
      head_adjust = at + 8;
    }
    store32(record + 4, checksum(at, len));
  }
  if (head_adjust) store32(*head_adjust, 0xB1B0AFBAu - checksum(0, font.size()));
  return font;
}

std::string message(const Failure& f) { return f.bare ? f.reason : kPrefix + f.reason; }

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode(std::span<const std::uint8_t> data) {
  auto font = decode_font(data);
  if (!font) return std::unexpected(message(font.error()));
  return std::move(*font);
}

}  // namespace woff2

extern "C" std::uint32_t loram_woff2_decode(const std::uint8_t* data, std::uint64_t length, void* context,
                                            LoramWoff2Deliver deliver) {
  if (data == nullptr || deliver == nullptr || length >= (std::uint64_t{1} << 63)) return 0;
  // Every buffer is released before this returns; the result is delivered once.
  std::expected<std::vector<std::uint8_t>, std::string> result;
  try {
    result = woff2::decode(std::span<const std::uint8_t>(data, static_cast<std::size_t>(length)));
  } catch (const std::bad_alloc&) {
    result = std::unexpected(std::string("it is not a valid WOFF2 file: there is no memory to decode it"));
  }
  if (result) {
    deliver(context, result->data(), result->size());
    return 1;
  }
  deliver(context, reinterpret_cast<const std::uint8_t*>(result.error().data()), result.error().size());
  return 0;
}
