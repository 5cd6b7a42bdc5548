#include "data/image/codec.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <libheif/heif.h>

namespace data::image {
namespace {

// Straight-alpha RGBA to premultiplied, in place.
void premultiply(std::vector<std::uint8_t>& rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    unsigned a = rgba[i + 3];
    for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a + 127) / 255);
  }
}

// The orientation tag of a JPEG's EXIF block, 1 when there is none.
int jpeg_orientation(std::string_view b) {
  std::size_t i = 2;
  while (i + 4 <= b.size() && static_cast<unsigned char>(b[i]) == 0xFF) {
    unsigned marker = static_cast<unsigned char>(b[i + 1]);
    std::size_t len = (static_cast<unsigned char>(b[i + 2]) << 8) | static_cast<unsigned char>(b[i + 3]);
    if (marker == 0xDA || len < 2) break;
    if (marker == 0xE1 && i + 4 + len - 2 <= b.size() && b.substr(i + 4, 6) == std::string_view("Exif\0\0", 6)) {
      std::string_view tiff = b.substr(i + 10, len - 8);
      if (tiff.size() < 8) return 1;
      bool le = tiff[0] == 'I';
      auto u16 = [&](std::size_t at) -> unsigned {
        if (at + 2 > tiff.size()) return 0;
        unsigned x = static_cast<unsigned char>(tiff[at]), y = static_cast<unsigned char>(tiff[at + 1]);
        return le ? x | (y << 8) : (x << 8) | y;
      };
      auto u32 = [&](std::size_t at) -> std::size_t { return le ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2); };
      std::size_t ifd = u32(4);
      unsigned count = u16(ifd);
      for (unsigned k = 0; k < count; ++k) {
        std::size_t entry = ifd + 2 + 12 * k;
        if (u16(entry) == 0x0112) {
          unsigned v = u16(entry + 8);
          return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
        }
      }
      return 1;
    }
    i += 2 + len;
  }
  return 1;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpeg_fail(j_common_ptr info) {
  auto* e = reinterpret_cast<JpegError*>(info->err);
  std::longjmp(e->jump, 1);
}

// A damaged stream (a warning to libjpeg, such as a truncated file) is not
// an image this host decodes; nothing is printed.
void jpeg_message(j_common_ptr info, int level) {
  if (level < 0) jpeg_fail(info);
}
void jpeg_quiet(j_common_ptr) {}

bool is_png(std::string_view b) { return b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8); }
bool is_jpeg(std::string_view b) {
  return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8;
}

// libjpeg with its jumps kept inside one plain function.
bool jpeg_decode(std::string_view bytes, std::uint32_t min_edge, bool header_only, ImageInfo& info, Bitmap& out) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_message;
  err.mgr.output_message = jpeg_quiet;
  unsigned char* row = nullptr;
  if (setjmp(err.jump)) {
    std::free(row);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  info.type = ImageType::Jpeg;
  info.width = cinfo.image_width;
  info.height = cinfo.image_height;
  info.depth = cinfo.data_precision;
  info.alpha = false;
  if (header_only) {
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  cinfo.out_color_space = JCS_RGB;
  unsigned longer = std::max(cinfo.image_width, cinfo.image_height);
  unsigned denom = 1;
  while (denom < 8 && min_edge > 0 && longer / (denom * 2) >= min_edge) denom *= 2;
  cinfo.scale_num = 1;
  cinfo.scale_denom = denom;
  jpeg_start_decompress(&cinfo);
  out.width = cinfo.output_width;
  out.height = cinfo.output_height;
  out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 255);
  row = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(out.width) * 3));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row};
    std::uint32_t y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, rows, 1);
    std::uint8_t* dst = &out.rgba[static_cast<std::size_t>(y) * out.width * 4];
    for (std::uint32_t x = 0; x < out.width; ++x) {
      dst[4 * x] = row[3 * x];
      dst[4 * x + 1] = row[3 * x + 1];
      dst[4 * x + 2] = row[3 * x + 2];
    }
  }
  jpeg_finish_decompress(&cinfo);
  std::free(row);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool png_decode(std::string_view bytes, bool header_only, ImageInfo& info, Bitmap& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  info.type = ImageType::Png;
  info.width = image.width;
  info.height = image.height;
  info.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  info.depth = (image.format & PNG_FORMAT_FLAG_LINEAR) ? 16 : 8;
  if (header_only) {
    png_image_free(&image);
    return true;
  }
  image.format = PNG_FORMAT_RGBA;
  out.width = image.width;
  out.height = image.height;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  premultiply(out.rgba);
  return true;
}

bool is_webp(std::string_view bytes) {
  return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP";
}

bool webp_decode(std::string_view bytes, bool header_only, ImageInfo& info, Bitmap& out) {
  WebPBitstreamFeatures features;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) return false;
  if (features.width <= 0 || features.height <= 0) return false;
  info.type = ImageType::Webp;
  info.width = static_cast<std::uint32_t>(features.width);
  info.height = static_cast<std::uint32_t>(features.height);
  info.alpha = features.has_alpha != 0;
  info.depth = 8;
  if (header_only) return true;
  out.width = info.width;
  out.height = info.height;
  std::size_t stride = static_cast<std::size_t>(out.width) * 4;
  out.rgba.resize(stride * out.height);
  if (WebPDecodeRGBAInto(data, bytes.size(), out.rgba.data(), out.rgba.size(), static_cast<int>(stride)) == nullptr)
    return false;
  if (info.alpha) premultiply(out.rgba);
  return true;
}

bool is_heif(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(4, 4) != "ftyp") return false;
  return heif_check_filetype(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(std::min<std::size_t>(bytes.size(), 64))) ==
         heif_filetype_yes_supported;
}

struct HeifContextOwner {
  heif_context* ctx = heif_context_alloc();
  heif_image_handle* handle = nullptr;
  heif_image* image = nullptr;
  ~HeifContextOwner() {
    if (image) heif_image_release(image);
    if (handle) heif_image_handle_release(handle);
    heif_context_free(ctx);
  }
};

// Reads `bytes` into `h` and finds the primary image and its size.
bool heif_open_primary(std::string_view bytes, HeifContextOwner& h, int& w, int& hh) {
  if (heif_context_read_from_memory_without_copy(h.ctx, bytes.data(), bytes.size(), nullptr).code != heif_error_Ok)
    return false;
  if (heif_context_get_primary_image_handle(h.ctx, &h.handle).code != heif_error_Ok) return false;
  w = heif_image_handle_get_width(h.handle);
  hh = heif_image_handle_get_height(h.handle);
  return w > 0 && hh > 0;
}

// The primary image, put upright by its own transformations as it decodes.
bool heif_decode(std::string_view bytes, bool header_only, ImageInfo& info, Bitmap& out) {
  HeifContextOwner h;
  int w = 0, hh = 0;
  if (!heif_open_primary(bytes, h, w, hh)) return false;
  info.type = ImageType::Heic;
  info.width = static_cast<std::uint32_t>(w);
  info.height = static_cast<std::uint32_t>(hh);
  info.alpha = heif_image_handle_has_alpha_channel(h.handle) != 0;
  int bits = heif_image_handle_get_luma_bits_per_pixel(h.handle);
  info.depth = bits > 8 ? 16 : 8;
  info.orientation = 1;
  if (header_only) return true;
  if (heif_decode_image(h.handle, &h.image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
      heif_error_Ok)
    return false;
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(h.image, heif_channel_interleaved, &stride);
  if (plane == nullptr || heif_image_get_width(h.image, heif_channel_interleaved) != w ||
      heif_image_get_height(h.image, heif_channel_interleaved) != hh)
    return false;
  out.width = info.width;
  out.height = info.height;
  std::size_t row = static_cast<std::size_t>(w) * 4;
  out.rgba.resize(row * static_cast<std::size_t>(hh));
  for (int y = 0; y < hh; ++y)
    std::memcpy(&out.rgba[static_cast<std::size_t>(y) * row], plane + static_cast<std::size_t>(y) * stride, row);
  if (info.alpha) premultiply(out.rgba);
  return true;
}

// A deep HEIC's primary image widened to 16 bits per component.
bool heif_decode16(std::string_view bytes, Bitmap16& out) {
  HeifContextOwner h;
  int w = 0, hh = 0;
  if (!heif_open_primary(bytes, h, w, hh)) return false;
  if (heif_decode_image(h.handle, &h.image, heif_colorspace_RGB, heif_chroma_interleaved_RRGGBBAA_LE, nullptr).code !=
      heif_error_Ok)
    return false;
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(h.image, heif_channel_interleaved, &stride);
  int bits = heif_image_get_bits_per_pixel_range(h.image, heif_channel_interleaved);
  if (plane == nullptr || bits < 9 || bits > 16 || heif_image_get_width(h.image, heif_channel_interleaved) != w ||
      heif_image_get_height(h.image, heif_channel_interleaved) != hh)
    return false;
  const std::uint32_t top = (1u << bits) - 1;
  out.width = static_cast<std::uint32_t>(w);
  out.height = static_cast<std::uint32_t>(hh);
  out.rgba.resize(static_cast<std::size_t>(w) * hh * 4);
  for (int y = 0; y < hh; ++y) {
    const std::uint8_t* row = plane + static_cast<std::size_t>(y) * stride;
    std::uint16_t* dst = &out.rgba[static_cast<std::size_t>(y) * w * 4];
    for (int x = 0; x < w; ++x) {
      std::uint32_t px[4];
      for (int c = 0; c < 4; ++c) {
        std::uint32_t v = row[(x * 4 + c) * 2] | static_cast<std::uint32_t>(row[(x * 4 + c) * 2 + 1]) << 8;
        px[c] = (std::min(v, top) * 65535u + top / 2) / top;
      }
      for (int c = 0; c < 3; ++c) dst[x * 4 + c] = static_cast<std::uint16_t>((px[c] * px[3] + 32767) / 65535);
      dst[x * 4 + 3] = static_cast<std::uint16_t>(px[3]);
    }
  }
  return true;
}

struct BoundedSink {
  std::string bytes;
  std::uint64_t capacity = 0;
  bool overflow = false;
  void put(const unsigned char* data, std::size_t n) {
    std::uint64_t room = capacity > bytes.size() ? capacity - bytes.size() : 0;
    std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(room, n));
    bytes.append(reinterpret_cast<const char*>(data), take);
    if (take < n) overflow = true;
  }
};

bool jpeg_encode(const Bitmap& bitmap, int quality, BoundedSink& sink) {
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  unsigned char* row = nullptr;
  if (setjmp(err.jump)) {
    std::free(row);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = bitmap.width;
  cinfo.image_height = bitmap.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  row = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(bitmap.width) * 3));
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::uint8_t* src = &bitmap.rgba[static_cast<std::size_t>(cinfo.next_scanline) * bitmap.width * 4];
    for (std::uint32_t x = 0; x < bitmap.width; ++x) {
      row[3 * x] = src[4 * x];
      row[3 * x + 1] = src[4 * x + 1];
      row[3 * x + 2] = src[4 * x + 2];
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::free(row);
  jpeg_destroy_compress(&cinfo);
  sink.put(mem, size);
  std::free(mem);
  return true;
}

}  // namespace

void walk_jpeg_segments(std::string_view b, const std::function<bool(unsigned char, std::string_view)>& visit) {
  std::size_t at = 2;
  while (at + 4 <= b.size() && static_cast<unsigned char>(b[at]) == 0xFF) {
    unsigned char marker = static_cast<unsigned char>(b[at + 1]);
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;
    std::size_t length = static_cast<unsigned char>(b[at + 2]) << 8 | static_cast<unsigned char>(b[at + 3]);
    if (length < 2 || at + 2 + length > b.size()) break;
    if (visit(marker, b.substr(at + 4, length - 2))) return;
    at += 2 + length;
  }
}

std::optional<ImageInfo> probe_image(std::string_view bytes) {
  ImageInfo info;
  Bitmap unused;
  if (is_jpeg(bytes)) {
    if (!jpeg_decode(bytes, 0, true, info, unused)) return std::nullopt;
    info.orientation = jpeg_orientation(bytes);
    return info;
  }
  if (is_png(bytes) && png_decode(bytes, true, info, unused)) return info;
  if (is_webp(bytes) && webp_decode(bytes, true, info, unused)) return info;
  if (is_heif(bytes) && heif_decode(bytes, true, info, unused)) return info;
  return std::nullopt;
}

std::optional<Bitmap> decode_image(std::string_view bytes, std::uint32_t min_edge) {
  ImageInfo info;
  Bitmap out;
  if (is_jpeg(bytes)) {
    if (!jpeg_decode(bytes, min_edge, false, info, out)) return std::nullopt;
    return out;
  }
  if (is_png(bytes) && png_decode(bytes, false, info, out)) return out;
  if (is_webp(bytes) && webp_decode(bytes, false, info, out)) return out;
  if (is_heif(bytes) && heif_decode(bytes, false, info, out)) return out;
  return std::nullopt;
}

std::optional<std::string> encode_jpeg(const Bitmap& bitmap, double quality, std::uint64_t limit) {
  BoundedSink sink;
  sink.capacity = limit + 1;
  int q = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
  if (!jpeg_encode(bitmap, q, sink)) return std::nullopt;
  return std::move(sink.bytes);
}

std::optional<std::string> encode_png(const Bitmap& bitmap, std::uint64_t limit) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = bitmap.width;
  image.height = bitmap.height;
  image.format = PNG_FORMAT_RGBA;
  // Back from premultiplied alpha.
  std::vector<std::uint8_t> straight = bitmap.rgba;
  for (std::size_t i = 0; i + 3 < straight.size(); i += 4) {
    unsigned a = straight[i + 3];
    for (std::size_t c = 0; c < 3; ++c)
      straight[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (straight[i + c] * 255 + a / 2) / a));
  }
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, straight.data(), 0, nullptr)) return std::nullopt;
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, straight.data(), 0, nullptr)) return std::nullopt;
  out.resize(size);
  if (out.size() > limit + 1) out.resize(limit + 1);
  return out;
}

namespace {

struct PngSource {
  std::string_view bytes;
  std::size_t at = 0;
};

void png_read_from(png_structp png, png_bytep out, png_size_t n) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > source->bytes.size() - source->at) png_error(png, "truncated");
  std::memcpy(out, source->bytes.data() + source->at, n);
  source->at += n;
}

void png_write_to(png_structp png, png_bytep data, png_size_t n) {
  static_cast<BoundedSink*>(png_get_io_ptr(png))->put(data, n);
}

void png_flush_nothing(png_structp) {}

// Failures come back as values: nothing is printed.
[[noreturn]] void png_fail_quietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warn_quietly(png_structp, png_const_charp) {}

// Only pointers live across the jump: what they point to stays valid.
bool png16_read(PngSource* source, Bitmap16* out, std::vector<std::uint8_t>* rows,
                std::vector<png_bytep>* pointers) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail_quietly, png_warn_quietly);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, source, png_read_from);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  png_set_expand(png);
  png_set_expand_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  std::size_t row_bytes = png_get_rowbytes(png, info);
  if (width == 0 || height == 0 || row_bytes != static_cast<std::size_t>(width) * 8) png_error(png, "unexpected rows");
  rows->resize(row_bytes * height);
  pointers->resize(height);
  for (png_uint_32 y = 0; y < height; ++y) (*pointers)[y] = rows->data() + row_bytes * y;
  png_read_image(png, pointers->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  out->width = width;
  out->height = height;
  return true;
}

bool png16_write(const Bitmap16* bitmap, bool alpha, BoundedSink* sink, std::vector<std::uint8_t>* row) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail_quietly, png_warn_quietly);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, png_write_to, png_flush_nothing);
  png_set_IHDR(png, info, bitmap->width, bitmap->height, 16, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::size_t channels = alpha ? 4 : 3;
  row->resize(static_cast<std::size_t>(bitmap->width) * channels * 2);
  for (std::uint32_t y = 0; y < bitmap->height; ++y) {
    const std::uint16_t* src = &bitmap->rgba[static_cast<std::size_t>(y) * bitmap->width * 4];
    std::uint8_t* dst = row->data();
    for (std::uint32_t x = 0; x < bitmap->width; ++x, src += 4) {
      std::uint32_t a = src[3];
      for (std::size_t c = 0; c < channels; ++c) {
        std::uint32_t v = src[c];
        // Back from premultiplied alpha.
        if (c < 3 && alpha) v = a == 0 ? 0 : std::min<std::uint32_t>(65535, (v * 65535 + a / 2) / a);
        *dst++ = static_cast<std::uint8_t>(v >> 8);
        *dst++ = static_cast<std::uint8_t>(v & 0xFF);
      }
    }
    png_write_row(png, row->data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::optional<Bitmap16> decode_png16(std::string_view bytes) {
  PngSource source{bytes};
  Bitmap16 out;
  std::vector<std::uint8_t> rows;
  std::vector<png_bytep> pointers;
  if (!png16_read(&source, &out, &rows, &pointers)) return std::nullopt;
  out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
    std::uint32_t a = static_cast<std::uint32_t>(rows[i * 2 + 6]) << 8 | rows[i * 2 + 7];
    for (std::size_t c = 0; c < 3; ++c) {
      std::uint32_t v = static_cast<std::uint32_t>(rows[(i + c) * 2]) << 8 | rows[(i + c) * 2 + 1];
      out.rgba[i + c] = static_cast<std::uint16_t>((v * a + 32767) / 65535);  // premultiplied
    }
    out.rgba[i + 3] = static_cast<std::uint16_t>(a);
  }
  return out;
}

std::optional<Bitmap16> decode_deep(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG")) return decode_png16(bytes);
  Bitmap16 out;
  if (is_heif(bytes) && heif_decode16(bytes, out)) return out;
  return std::nullopt;
}

std::optional<std::string> encode_png16(const Bitmap16& bitmap, bool alpha, std::uint64_t limit) {
  BoundedSink sink;
  sink.capacity = limit + 1;
  std::vector<std::uint8_t> row;
  if (!png16_write(&bitmap, alpha, &sink, &row)) return std::nullopt;
  return std::move(sink.bytes);
}

namespace {

heif_error heif_append(heif_context*, const void* data, size_t size, void* userdata) {
  static_cast<BoundedSink*>(userdata)->put(static_cast<const unsigned char*>(data), size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

}  // namespace

std::optional<std::string> encode_heic(const Bitmap& bitmap, double quality, bool alpha, std::uint64_t limit,
                                       std::string_view icc, std::string_view exif) {
  if (!heif_have_encoder_for_format(heif_compression_HEVC)) return std::nullopt;
  HeifContextOwner h;
  heif_encoder* encoder = nullptr;
  if (heif_context_get_encoder_for_format(h.ctx, heif_compression_HEVC, &encoder).code != heif_error_Ok) return std::nullopt;
  struct EncoderOwner {
    heif_encoder* e;
    ~EncoderOwner() { heif_encoder_release(e); }
  } encoder_owner{encoder};
  heif_encoder_set_lossy_quality(encoder, std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100));
  int w = static_cast<int>(bitmap.width), hh = static_cast<int>(bitmap.height);
  heif_chroma chroma = alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
  if (heif_image_create(w, hh, heif_colorspace_RGB, chroma, &h.image).code != heif_error_Ok) return std::nullopt;
  if (heif_image_add_plane(h.image, heif_channel_interleaved, w, hh, 8).code != heif_error_Ok) return std::nullopt;
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(h.image, heif_channel_interleaved, &stride);
  if (plane == nullptr) return std::nullopt;
  int channels = alpha ? 4 : 3;
  for (int y = 0; y < hh; ++y) {
    const std::uint8_t* src = &bitmap.rgba[static_cast<std::size_t>(y) * bitmap.width * 4];
    std::uint8_t* dst = plane + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < w; ++x) {
      unsigned a = src[4 * x + 3];
      for (int c = 0; c < 3; ++c) {
        unsigned v = src[4 * x + c];
        // Back from premultiplied alpha.
        dst[channels * x + c] = static_cast<std::uint8_t>(alpha && a != 0 && a != 255 ? std::min(255u, (v * 255 + a / 2) / a) : v);
      }
      if (alpha) dst[4 * x + 3] = static_cast<std::uint8_t>(a);
    }
  }
  if (!icc.empty() &&
      heif_image_set_raw_color_profile(h.image, "prof", icc.data(), icc.size()).code != heif_error_Ok)
    return std::nullopt;
  heif_image_handle* encoded = nullptr;
  if (heif_context_encode_image(h.ctx, h.image, encoder, nullptr, &encoded).code != heif_error_Ok) return std::nullopt;
  std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> encoded_owner(encoded,
                                                                                      heif_image_handle_release);
  if (!exif.empty() && (exif.size() > 0x7FFFFFFF || heif_context_add_exif_metadata(h.ctx, encoded, exif.data(),
                                                                                  static_cast<int>(exif.size()))
                                                            .code != heif_error_Ok))
    return std::nullopt;
  BoundedSink sink;
  sink.capacity = limit + 1;
  heif_writer writer{1, heif_append};
  if (heif_context_write(h.ctx, &writer, &sink).code != heif_error_Ok) return std::nullopt;
  return std::move(sink.bytes);
}

}  // namespace data::image
