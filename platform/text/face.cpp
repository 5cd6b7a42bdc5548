#include "platform/text/face.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>

#include "host/woff2/woff2.h"
#include "platform/text/variations.h"

namespace platform::text {

struct Face::State {
  std::vector<std::uint8_t> bytes;
  FaceInfo info;
  bool woff2 = false;
  unsigned index = 0;
  hb_face_t* face = nullptr;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (face != nullptr) hb_face_destroy(face);
  }
};

const VariationAxis* FaceInfo::axis(std::uint32_t tag) const {
  for (const auto& a : axes)
    if (a.tag == tag) return &a;
  return nullptr;
}

namespace {

// Reads what the engine needs of a face through FreeType; any error leaves
// the face unloaded.
std::expected<FaceInfo, std::string> inspect(const std::vector<std::uint8_t>& bytes,
                                             unsigned index) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return std::unexpected("FreeType could not start");
  FT_Face face = nullptr;
  const FT_Error error = FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()),
                                            FT_Long(index), &face);
  if (error != 0) {
    FT_Done_FreeType(library);
    return std::unexpected(fmt::format("not a font FreeType can read (error {})", error));
  }
  FaceInfo info;
  if (face->family_name != nullptr) info.family = face->family_name;
  if (face->style_name != nullptr) info.style = face->style_name;
  if (const char* ps = FT_Get_Postscript_Name(face); ps != nullptr) info.postscript_name = ps;
  info.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  info.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
  info.units_per_em = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 != nullptr && os2->version != 0xFFFF) {
    info.weight = std::clamp<int>(os2->usWeightClass, 1, 1000);
    info.width_class = os2->usWidthClass;
  }
  // The 'fvar' table describes the axes when it is usable; FreeType's own
  // reading of them serves otherwise.
  FT_ULong fvar_length = 0;
  if (FT_Load_Sfnt_Table(face, FT_MAKE_TAG('f', 'v', 'a', 'r'), 0, nullptr, &fvar_length) == 0 &&
      fvar_length > 0) {
    std::vector<std::uint8_t> fvar(fvar_length);
    if (FT_Load_Sfnt_Table(face, FT_MAKE_TAG('f', 'v', 'a', 'r'), 0, fvar.data(), &fvar_length) == 0)
      if (auto axes = axes_of_fvar(fvar)) info.axes = std::move(*axes);
  }
  if (info.axes.empty() && FT_HAS_MULTIPLE_MASTERS(face)) {
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(face, &mm) == 0 && mm != nullptr) {
      for (FT_UInt i = 0; i < mm->num_axis; ++i) {
        const FT_Var_Axis& a = mm->axis[i];
        info.axes.push_back({std::uint32_t(a.tag), float(a.minimum) / 65536.0f,
                             float(a.def) / 65536.0f, float(a.maximum) / 65536.0f});
      }
      FT_Done_MM_Var(library, mm);
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return info;
}

}  // namespace

std::expected<Face, std::string> Face::load(std::span<const std::uint8_t> data, unsigned index) {
  if (data.size() > kMaxFontBytes)
    return std::unexpected(fmt::format("font data of {} bytes is larger than the {} byte limit",
                                       data.size(), kMaxFontBytes));
  auto state = std::make_shared<State>();
  if (data.size() >= 4 && std::memcmp(data.data(), "wOF2", 4) == 0) {
    auto decoded = woff2::decode(data);
    if (!decoded) return std::unexpected(decoded.error());
    if (decoded->size() > kMaxFontBytes)
      return std::unexpected(fmt::format("decoded font of {} bytes is larger than the {} byte limit",
                                         decoded->size(), kMaxFontBytes));
    state->bytes = std::move(*decoded);
    state->woff2 = true;
  } else {
    state->bytes.assign(data.begin(), data.end());
  }
  auto info = inspect(state->bytes, index);
  if (!info) return std::unexpected(info.error());
  state->info = std::move(*info);
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(state->bytes.data()),
                                   unsigned(state->bytes.size()), HB_MEMORY_MODE_READONLY,
                                   nullptr, nullptr);
  state->face = hb_face_create(blob, index);
  state->index = index;
  hb_blob_destroy(blob);
  hb_face_make_immutable(state->face);
  return Face(std::move(state));
}

std::expected<Face, std::string> Face::load_file(const std::filesystem::path& path,
                                                 unsigned index) {
  auto bytes = read_capped(path, kMaxFontBytes);
  if (!bytes) return std::unexpected(bytes.error());
  return load(*bytes, index);
}

const FaceInfo& Face::info() const { return state_->info; }
hb_face_t* Face::hb() const { return state_->face; }
std::span<const std::uint8_t> Face::data() const { return state_->bytes; }

unsigned Face::index() const { return state_->index; }

bool Face::from_woff2() const { return state_->woff2; }

std::expected<std::vector<std::uint8_t>, std::string> read_capped(const std::filesystem::path& path,
                                                                  std::size_t cap) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(fmt::format("cannot open {}: {}", path.string(), std::strerror(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(fmt::format("{} is not a regular file", path.string()));
  }
  if (std::uint64_t(st.st_size) > cap) {
    ::close(fd);
    return std::unexpected(fmt::format("{} is {} bytes, larger than the {} byte limit",
                                       path.string(), st.st_size, cap));
  }
  std::vector<std::uint8_t> bytes(std::size_t(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += std::size_t(n);
  }
  ::close(fd);
  // A file that grew after the size check is read only up to the checked size.
  bytes.resize(done);
  return bytes;
}

}  // namespace platform::text
