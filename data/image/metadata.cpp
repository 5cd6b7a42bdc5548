#include "data/image/metadata.h"

#include <libexif/exif-data.h>
#include <libheif/heif.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "data/image/codec.h"

namespace data::image {
namespace {

struct ExifDataFree {
  void operator()(ExifData* d) const { exif_data_unref(d); }
};
using ExifPtr = std::unique_ptr<ExifData, ExifDataFree>;

struct KeptTag {
  ExifIfd ifd;
  unsigned tag;
};

// What a copy without location keeps: capture settings and times from the
// EXIF directory, camera and authorship from the TIFF one.
constexpr KeptTag kNoLocationTags[] = {
    {EXIF_IFD_EXIF, 0x9003}, {EXIF_IFD_EXIF, 0x9004}, {EXIF_IFD_EXIF, 0x9010}, {EXIF_IFD_EXIF, 0x9011},
    {EXIF_IFD_EXIF, 0x9012}, {EXIF_IFD_EXIF, 0x9291}, {EXIF_IFD_EXIF, 0x9292}, {EXIF_IFD_EXIF, 0x829a},
    {EXIF_IFD_EXIF, 0x829d}, {EXIF_IFD_EXIF, 0x8822}, {EXIF_IFD_EXIF, 0x8827}, {EXIF_IFD_EXIF, 0x9204},
    {EXIF_IFD_EXIF, 0x9202}, {EXIF_IFD_EXIF, 0x9201}, {EXIF_IFD_EXIF, 0x9203}, {EXIF_IFD_EXIF, 0x9207},
    {EXIF_IFD_EXIF, 0x9209}, {EXIF_IFD_EXIF, 0x920a}, {EXIF_IFD_EXIF, 0xa405}, {EXIF_IFD_EXIF, 0xa433},
    {EXIF_IFD_EXIF, 0xa434}, {EXIF_IFD_EXIF, 0xa432}, {EXIF_IFD_EXIF, 0xa001}, {EXIF_IFD_EXIF, 0xa403},
    {EXIF_IFD_EXIF, 0xa402}, {EXIF_IFD_EXIF, 0xa406}, {EXIF_IFD_EXIF, 0xa404},
    {EXIF_IFD_0, 0x010f},    {EXIF_IFD_0, 0x0110},    {EXIF_IFD_0, 0x0131},    {EXIF_IFD_0, 0x0132},
    {EXIF_IFD_0, 0x013b},    {EXIF_IFD_0, 0x8298},
};
static_assert(std::size(kNoLocationTags) == 33);

bool is_jpeg(std::string_view b) {
  return b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8;
}

constexpr std::string_view kExifHeader{"Exif\0\0", 6};

std::uint32_t be32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

std::string be32_text(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

bool is_tiff(std::string_view b) { return b.starts_with(std::string_view("MM\0*", 4)) || b.starts_with("II*"); }

// "Exif\0\0" before a bare TIFF structure; a block that has it already stays.
std::optional<std::string> as_payload(std::string_view block) {
  if (block.starts_with(kExifHeader)) block.remove_prefix(kExifHeader.size());
  if (!is_tiff(block)) return std::nullopt;
  return std::string(kExifHeader) + std::string(block);
}

std::optional<std::string> jpeg_exif(std::string_view b) {
  std::optional<std::string> exif;
  walk_jpeg_segments(b, [&](unsigned char marker, std::string_view payload) {
    if (marker == 0xE1 && payload.starts_with(kExifHeader)) exif = std::string(payload);
    return exif.has_value();
  });
  return exif;
}

std::optional<std::string> png_exif(std::string_view b) {
  std::size_t at = 8;
  while (at + 12 <= b.size()) {
    std::uint64_t length = be32(b, at);
    std::string_view type = b.substr(at + 4, 4);
    if (at + 12 + length > b.size() || type == "IEND") break;
    if (type == "eXIf") return as_payload(b.substr(at + 8, length));
    at += 12 + length;
  }
  return std::nullopt;
}

std::optional<std::string> webp_exif(std::string_view b) {
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    std::uint64_t length = static_cast<unsigned char>(b[at + 4]) | static_cast<unsigned char>(b[at + 5]) << 8 |
                           static_cast<unsigned char>(b[at + 6]) << 16 |
                           static_cast<std::uint64_t>(static_cast<unsigned char>(b[at + 7])) << 24;
    if (at + 8 + length > b.size()) break;
    if (b.substr(at, 4) == "EXIF") return as_payload(b.substr(at + 8, length));
    at += 8 + length + (length & 1);
  }
  return std::nullopt;
}

std::optional<std::string> heif_exif(std::string_view b) {
  std::unique_ptr<heif_context, void (*)(heif_context*)> ctx(heif_context_alloc(), heif_context_free);
  if (heif_context_read_from_memory_without_copy(ctx.get(), b.data(), b.size(), nullptr).code != heif_error_Ok)
    return std::nullopt;
  heif_image_handle* raw = nullptr;
  if (heif_context_get_primary_image_handle(ctx.get(), &raw).code != heif_error_Ok) return std::nullopt;
  std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(raw, heif_image_handle_release);
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) < 1) return std::nullopt;
  std::size_t size = heif_image_handle_get_metadata_size(handle.get(), id);
  if (size < 4 || size > (std::size_t{1} << 24)) return std::nullopt;
  std::string data(size, '\0');
  if (heif_image_handle_get_metadata(handle.get(), id, data.data()).code != heif_error_Ok) return std::nullopt;
  // Four bytes give where the TIFF structure starts after them.
  std::uint64_t offset = be32(data, 0);
  if (4 + offset > data.size()) return std::nullopt;
  return as_payload(std::string_view(data).substr(4 + offset));
}

// The source's EXIF block, loaded as it is (unknown tags and maker notes
// kept), or nothing when the source has no block.
ExifPtr load_source(std::string_view source) {
  auto payload = source_exif_payload(source);
  if (!payload) return nullptr;
  ExifPtr data(exif_data_new());
  if (!data) return nullptr;
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data.get(), reinterpret_cast<const unsigned char*>(payload->data()),
                      static_cast<unsigned int>(std::min<std::size_t>(payload->size(), UINT32_MAX)));
  bool any = false;
  for (int i = 0; i < EXIF_IFD_COUNT; ++i) any = any || data->ifd[i]->count > 0;
  if (!any) return nullptr;
  return data;
}

// Sets a SHORT or LONG entry that is present; absent entries stay absent.
void set_number(ExifData* data, ExifIfd ifd, ExifTag tag, std::uint32_t value) {
  ExifEntry* e = exif_content_get_entry(data->ifd[ifd], tag);
  if (!e || !e->data || e->components != 1) return;
  ExifByteOrder order = exif_data_get_byte_order(data);
  if (e->format == EXIF_FORMAT_SHORT && value <= 0xFFFF && e->size >= 2)
    exif_set_short(e->data, order, static_cast<ExifShort>(value));
  else if (e->format == EXIF_FORMAT_LONG && e->size >= 4)
    exif_set_long(e->data, order, value);
}

std::expected<std::string, std::string> save(ExifData* data) {
  unsigned char* bytes = nullptr;
  unsigned int size = 0;
  exif_data_save_data(data, &bytes, &size);
  if (!bytes || size == 0) {
    std::free(bytes);
    return std::unexpected(std::string("the metadata could not be written"));
  }
  std::string out(reinterpret_cast<char*>(bytes), size);
  std::free(bytes);
  return out;
}

}  // namespace

std::optional<std::string> source_exif_payload(std::string_view source) {
  if (is_jpeg(source)) return jpeg_exif(source);
  if (source.starts_with("\x89PNG\r\n\x1a\n")) return png_exif(source);
  if (source.size() >= 12 && source.starts_with("RIFF") && source.substr(8, 4) == "WEBP") return webp_exif(source);
  if (heif_check_filetype(reinterpret_cast<const std::uint8_t*>(source.data()),
                          static_cast<int>(std::min<std::size_t>(source.size(), 64))) == heif_filetype_yes_supported)
    return heif_exif(source);
  return std::nullopt;
}

std::optional<std::string> with_png_exif(std::string_view png, std::string_view payload) {
  constexpr std::size_t kHeaderEnd = 8 + 12 + 13;
  if (!png.starts_with("\x89PNG\r\n\x1a\n") || png.size() < kHeaderEnd || png.substr(12, 4) != "IHDR")
    return std::nullopt;
  if (payload.starts_with(kExifHeader)) payload.remove_prefix(kExifHeader.size());
  if (!is_tiff(payload) || payload.size() > 0x7FFFFFFF) return std::nullopt;
  std::string body = "eXIf" + std::string(payload);
  auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return std::string(png.substr(0, kHeaderEnd)) + be32_text(static_cast<std::uint32_t>(payload.size())) + body +
         be32_text(crc) + std::string(png.substr(kHeaderEnd));
}

std::expected<std::optional<std::string>, std::string> prepare_output_metadata(std::string_view source,
                                                                              MetadataMode mode,
                                                                              std::uint32_t width,
                                                                              std::uint32_t height) {
  if (mode == MetadataMode::None) return std::nullopt;
  ExifPtr source_data = load_source(source);
  if (!source_data) return std::nullopt;
  if (mode == MetadataMode::Keep) {
    set_number(source_data.get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION, 1);
    set_number(source_data.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, width);
    set_number(source_data.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, height);
    auto saved = save(source_data.get());
    if (!saved) return std::unexpected(saved.error());
    return std::optional<std::string>(std::move(*saved));
  }
  ExifPtr copy(exif_data_new());
  if (!copy) return std::unexpected(std::string("the metadata could not be copied"));
  exif_data_unset_option(copy.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_set_byte_order(copy.get(), exif_data_get_byte_order(source_data.get()));
  bool any = false;
  for (const KeptTag& kept : kNoLocationTags) {
    ExifEntry* e = exif_content_get_entry(source_data->ifd[kept.ifd], static_cast<ExifTag>(kept.tag));
    if (!e || !e->data || e->size == 0) continue;
    ExifEntry* n = exif_entry_new();
    if (!n) return std::unexpected(std::string("the metadata could not be copied"));
    n->data = static_cast<unsigned char*>(std::malloc(e->size));
    if (!n->data) {
      exif_entry_unref(n);
      return std::unexpected(std::string("the metadata could not be copied"));
    }
    std::memcpy(n->data, e->data, e->size);
    n->size = e->size;
    n->tag = e->tag;
    n->format = e->format;
    n->components = e->components;
    exif_content_add_entry(copy->ifd[kept.ifd], n);
    exif_entry_unref(n);
    any = true;
  }
  if (!any) return std::nullopt;
  auto saved = save(copy.get());
  if (!saved) return std::unexpected(saved.error());
  return std::optional<std::string>(std::move(*saved));
}

std::optional<std::string> with_exif_segment(std::string_view jpeg, std::string_view payload) {
  if (!is_jpeg(jpeg) || payload.size() + 2 > 0xFFFF) return std::nullopt;
  std::string out;
  out.reserve(jpeg.size() + payload.size() + 4);
  out.append(jpeg.substr(0, 2));
  std::size_t length = payload.size() + 2;
  out.push_back(static_cast<char>(0xFF));
  out.push_back(static_cast<char>(0xE1));
  out.push_back(static_cast<char>(length >> 8));
  out.push_back(static_cast<char>(length & 0xFF));
  out.append(payload);
  out.append(jpeg.substr(2));
  return out;
}

}  // namespace data::image
