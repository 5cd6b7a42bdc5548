// Font faces loaded from bytes: FreeType checks the data before anything else
// reads it, HarfBuzz shapes with it. A face is immutable once loaded and may
// be shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct hb_face_t;

namespace platform::text {

// Font data larger than this is refused before it reaches FreeType or the
// WOFF2 decoder (and a decoded WOFF2 font larger than this is refused too).
inline constexpr std::size_t kMaxFontBytes = 32u * 1024u * 1024u;

struct VariationAxis {
  std::uint32_t tag = 0;  // 'wght', 'opsz', ...
  float min = 0;
  float def = 0;
  float max = 0;
};

struct FaceInfo {
  std::string family;
  std::string style;
  std::string postscript_name;
  int weight = 400;       // the 'OS/2' usWeightClass, clamped to 1...1000
  int width_class = 5;    // the 'OS/2' usWidthClass (5 is normal width)
  bool italic = false;
  std::vector<VariationAxis> axes;
  int units_per_em = 1000;

  const VariationAxis* axis(std::uint32_t tag) const;
};

class Face {
 public:
  // Loads face `index` of font data (TrueType, OpenType, a collection, or
  // WOFF2, which is decoded first). The error texts are meant for logs.
  static std::expected<Face, std::string> load(std::span<const std::uint8_t> data,
                                               unsigned index = 0);
  // Reads a font file (its size is checked before it is read) and loads it.
  static std::expected<Face, std::string> load_file(const std::filesystem::path& path,
                                                    unsigned index = 0);

  const FaceInfo& info() const;
  hb_face_t* hb() const;
  // True when both handles refer to the same loaded face.
  bool same(const Face& other) const { return state_ == other.state_; }
  bool from_woff2() const;
  // The font data (decoded when it came as WOFF2) and the face's index in it.
  std::span<const std::uint8_t> data() const;
  unsigned index() const;

 private:
  struct State;
  explicit Face(std::shared_ptr<const State> state) : state_(std::move(state)) {}
  std::shared_ptr<const State> state_;
};

constexpr std::uint32_t tag_of(const char (&t)[5]) {
  return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
         (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

// Reads a whole file of at most `cap` bytes; the size is checked first.
std::expected<std::vector<std::uint8_t>, std::string> read_capped(const std::filesystem::path& path,
                                                                  std::size_t cap);

}  // namespace platform::text
