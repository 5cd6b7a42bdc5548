#include "platform/text/fonts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <fmt/format.h>
#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "base/ascii.h"
#include "base/fault.h"

namespace platform::text {

// ---- Generic families --------------------------------------------------------

std::optional<int> generic_index(std::string_view name) {
  for (std::size_t i = 0; i < kGenericFamilies.size(); ++i)
    if (base::ascii_iequals(name, kGenericFamilies[i].keyword)) return int(i);
  return std::nullopt;
}

// ---- Font discovery ------------------------------------------------------------

namespace {

std::shared_ptr<_FcConfig> own(FcConfig* config) {
  return std::shared_ptr<_FcConfig>(config, [](FcConfig* c) { FcConfigDestroy(c); });
}

std::optional<FontLocation> location_of(FcPattern* pattern) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
    return std::nullopt;
  int index = 0;
  FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
  return FontLocation{reinterpret_cast<const char*>(file), unsigned(std::max(index, 0))};
}

}  // namespace

std::expected<FontConfig, std::string> FontConfig::from_file(const std::filesystem::path& file) {
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return std::unexpected("fontconfig could not start");
  auto owned = own(config);
  if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) !=
      FcTrue)
    return std::unexpected(fmt::format("cannot read the font configuration {}", file.string()));
  if (FcConfigBuildFonts(config) != FcTrue)
    return std::unexpected(fmt::format("cannot build the fonts of {}", file.string()));
  return FontConfig(std::move(owned));
}

FontConfig FontConfig::system() {
  FcInit();
  FcConfig* config = FcConfigGetCurrent();
  FcConfigReference(config);
  return FontConfig(own(config));
}

namespace {

// Completes the pattern with the weight and slant, matches it and frees it;
// the best match or null (the caller frees it).
FcPattern* best_match(FcConfig* config, FcPattern* pattern, int weight, bool italic) {
  FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(double(weight)));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  return found;
}

}  // namespace

std::optional<FontLocation> FontConfig::match(std::string_view family, int weight,
                                              bool italic) const {
  FcPattern* pattern = FcPatternCreate();
  const std::string name(family);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPattern* found = best_match(config_.get(), pattern, weight, italic);
  if (found == nullptr) return std::nullopt;
  auto location = location_of(found);
  FcPatternDestroy(found);
  return location;
}

std::optional<FontLocation> FontConfig::match_char(char32_t c, int weight, bool italic) const {
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* chars = FcCharSetCreate();
  FcCharSetAddChar(chars, FcChar32(c));
  FcPatternAddCharSet(pattern, FC_CHARSET, chars);
  FcPattern* found = best_match(config_.get(), pattern, weight, italic);
  std::optional<FontLocation> location;
  if (found != nullptr) {
    // Only a font that really has the character serves.
    FcCharSet* has = nullptr;
    if (FcPatternGetCharSet(found, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, FcChar32(c)))
      location = location_of(found);
    FcPatternDestroy(found);
  }
  FcCharSetDestroy(chars);
  return location;
}

std::vector<FontLocation> FontConfig::family_members(std::string_view family) const {
  const std::string name(family);
  std::vector<FontLocation> out;
  // The best match comes first, and only when it really is of that family
  // (fontconfig otherwise falls back to any font).
  if (auto best = match(family, 400, false)) {
    FcPattern* probe = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(best->file.c_str()),
                                       best->index, nullptr, nullptr);
    if (probe != nullptr) {
      for (int i = 0;; ++i) {
        FcChar8* f = nullptr;
        if (FcPatternGetString(probe, FC_FAMILY, i, &f) != FcResultMatch) break;
        if (name == reinterpret_cast<const char*>(f)) {
          out.push_back(*best);
          break;
        }
      }
      FcPatternDestroy(probe);
    }
  }
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(config_.get(), pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  if (set != nullptr) {
    std::vector<FontLocation> listed;
    for (int i = 0; i < set->nfont; ++i)
      if (auto location = location_of(set->fonts[i])) listed.push_back(*location);
    FcFontSetDestroy(set);
    // fontconfig lists in no defined order; a fixed order keeps results stable.
    std::sort(listed.begin(), listed.end(), [](const FontLocation& a, const FontLocation& b) {
      return std::tie(a.file, a.index) < std::tie(b.file, b.index);
    });
    out.insert(out.end(), listed.begin(), listed.end());
  }
  return out;
}

bool FontConfig::add_file(const std::filesystem::path& file) const {
  return FcConfigAppFontAddFile(config_.get(), reinterpret_cast<const FcChar8*>(file.c_str())) ==
         FcTrue;
}

// ---- Face matching ---------------------------------------------------------------

const RegisteredFace& best_face(std::span<const RegisteredFace> faces, int weight, bool italic,
                                double stretch) {
  base::check(!faces.empty(), "best_face needs at least one face");
  std::vector<const RegisteredFace*> pool;
  for (const auto& face : faces)
    if (face.family == faces.front().family) pool.push_back(&face);

  auto stretch_distance = [stretch](const RegisteredFace& f) {
    const auto [lo, hi] = f.stretches;
    if (lo <= stretch && stretch <= hi) return 0.0;
    double d = stretch > hi ? stretch - hi : lo - stretch;
    if ((stretch <= 100) != (stretch > hi)) d += 100000;
    return d;
  };
  double least = std::numeric_limits<double>::infinity();
  for (const auto* f : pool) least = std::min(least, stretch_distance(*f));
  std::erase_if(pool, [&](const RegisteredFace* f) { return stretch_distance(*f) != least; });

  std::vector<const RegisteredFace*> styled;
  for (const auto* f : pool)
    if (f->italic == italic) styled.push_back(f);
  if (!styled.empty()) pool = std::move(styled);

  // A rank (group, distance); smaller is better.
  auto rank = [weight](const RegisteredFace& f) -> std::pair<int, long> {
    const auto [lo, hi] = f.weights;
    const long c = std::clamp(weight, lo, std::max(lo, hi));
    const long w = weight;
    if (w >= 400 && w <= 500) {
      if (c >= w && c <= 500) return {0, c - w};
      if (hi < w) return {1, -long(hi)};
      return {2, c - 500};
    }
    if (w < 400) {
      if (c <= w) return {0, w - c};
      return {1, c - w};
    }
    if (c >= w) return {0, c - w};
    return {1, w - c};
  };
  const RegisteredFace* chosen = pool.front();
  auto best = rank(*chosen);
  for (const auto* f : pool) {
    const auto r = rank(*f);
    if (r < best) {
      best = r;
      chosen = f;
    }
  }
  return *chosen;
}

std::optional<float> pin_weight(const Face& face, int weight) {
  const auto* axis = face.info().axis(tag_of("wght"));
  if (axis == nullptr) return std::nullopt;
  return std::min(axis->max, std::max(float(weight), axis->min));
}

// ---- Face declarations ---------------------------------------------------------------

namespace {

template <typename T>
T read_at(const std::uint8_t* p, std::size_t offset) {
  T value;
  std::memcpy(&value, p + offset, sizeof value);
  return value;
}

// UTF-8 with invalid sequences replaced by U+FFFD.
std::string repaired_utf8(const std::uint8_t* p, std::size_t n) {
  std::string out;
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t b = p[i];
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    bool ok = len != 0 && i + len <= n;
    std::uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (ok && len > 1) {
      static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (ok) {
      out.append(reinterpret_cast<const char*>(p + i), len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::optional<std::string> text_at(const std::uint8_t* record, std::size_t offset) {
  const auto* p = read_at<const std::uint8_t*>(record, offset);
  const auto n = read_at<std::uint64_t>(record, offset + 8);
  if (p == nullptr) return std::nullopt;
  return repaired_utf8(p, std::size_t(n));
}

}  // namespace

std::optional<FontCatalog> convert_declarations(const void* header) {
  if (header == nullptr) return std::nullopt;
  const auto* h = static_cast<const std::uint8_t*>(header);
  const auto* first = read_at<const std::uint8_t*>(h, 0);
  const auto count = read_at<std::uint64_t>(h, 8);
  FontCatalog catalog;
  if (count == 0 || first == nullptr) return catalog;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t* r = first + i * kDeclarationRecordBytes;
    FontCatalog::Entry e;
    e.family = text_at(r, 0);
    e.source = text_at(r, 16);
    e.source_length = std::int64_t(read_at<std::uint64_t>(r, 24));
    e.stack = read_at<std::uint16_t>(r, 32);
    e.weight = read_at<std::uint16_t>(r, 34);
    e.weight_max = read_at<std::uint16_t>(r, 36);
    e.stretch_min = read_at<std::uint16_t>(r, 38);
    e.stretch_max = read_at<std::uint16_t>(r, 40);
    e.italic = r[42] != 0;
    catalog.faces.push_back(std::move(e));
  }
  return catalog;
}

// ---- OpenType features -----------------------------------------------------------

std::vector<FontFeature> feature_settings(std::uint32_t numeric, std::uint32_t ligatures,
                                          std::span<const FontFeature> features) {
  struct Group {
    unsigned shift;
    std::array<std::string_view, 2> tags;
  };
  static constexpr std::array<Group, 4> kGroups{{
      {0, {"liga", "clig"}},
      {2, {"dlig", ""}},
      {4, {"hlig", ""}},
      {6, {"calt", ""}},
  }};
  std::vector<FontFeature> out;
  if ((numeric & 1u) != 0) out.push_back({"tnum", 1});
  for (const auto& group : kGroups) {
    const bool on = ((ligatures >> group.shift) & 1u) != 0;
    const bool off = ((ligatures >> group.shift) & 2u) != 0;
    if (!on && !off) continue;
    for (auto tag : group.tags)
      if (!tag.empty()) out.push_back({std::string(tag), on ? 1u : 0u});
  }
  for (const auto& f : features) {
    std::erase_if(out, [&](const FontFeature& s) { return s.tag == f.tag; });
    out.push_back(f);
  }
  return out;
}

std::string feature_text(std::span<const FontFeature> settings) {
  std::string out;
  for (const auto& s : settings) {
    if (!out.empty()) out += ',';
    out += fmt::format("{}={}", s.tag, s.value);
  }
  return out;
}

std::vector<FontFeature> features_of_record(std::span<const std::uint8_t> record) {
  std::vector<FontFeature> out;
  if (record.size() < 180 + 16 * 4) return out;
  const unsigned count = std::min<unsigned>(record[113], 16);
  for (unsigned i = 0; i < count; ++i) {
    const auto tag = read_at<std::uint32_t>(record.data(), 116 + 4 * i);
    const auto value = read_at<std::uint32_t>(record.data(), 180 + 4 * i);
    const std::uint8_t bytes[4] = {std::uint8_t(tag >> 24), std::uint8_t(tag >> 16),
                                   std::uint8_t(tag >> 8), std::uint8_t(tag)};
    out.push_back({repaired_utf8(bytes, 4), value});
  }
  return out;
}

// ---- Font keys -----------------------------------------------------------------------

std::uint64_t FontKey::bits(double value) {
  return value == 0 ? 0 : std::bit_cast<std::uint64_t>(value);
}

std::size_t FontKeyHash::operator()(const FontKey& k) const {
  std::size_t h = std::hash<int>{}(k.family);
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<std::uint64_t>{}(k.size_bits));
  mix(std::hash<int>{}(k.weight));
  mix(k.italic);
  mix(k.control);
  mix(std::hash<std::uint64_t>{}(k.stretch_bits));
  mix(k.extra ? std::hash<std::string>{}(*k.extra) : 0x51);
  return h;
}

// ---- The engine's font state -------------------------------------------------------

namespace {

std::mutex& registry_lock() {
  static std::mutex lock;
  return lock;
}
std::set<std::filesystem::path>& registered_files() {
  static std::set<std::filesystem::path> files;
  return files;
}

bool has_scheme(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  }
  return false;
}

}  // namespace

FontSet::FontSet(FontConfig config, Hooks hooks)
    : config_(std::move(config)), hooks_(std::move(hooks)) {}

void FontSet::log(std::string_view line) const {
  if (hooks_.log) {
    hooks_.log(line);
  } else {
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

bool FontSet::register_file(const FontConfig& config, const std::filesystem::path& file) {
  std::lock_guard lock(registry_lock());
  if (registered_files().contains(file)) return true;
  if (!config.add_file(file)) return false;
  registered_files().insert(file);
  return true;
}

bool FontSet::is_registered(const std::filesystem::path& file) {
  std::lock_guard lock(registry_lock());
  return registered_files().contains(file);
}

void FontSet::register_pending() {
  for (const auto& file : pending_fonts_) register_file(config_, file);
  pending_fonts_.clear();
}

FontSet::Loaded FontSet::load_source(std::string_view source) const {
  std::optional<std::vector<std::uint8_t>> data;
  if (hooks_.resolve) {
    if (auto path = hooks_.resolve(source)) {
      auto bytes = read_capped(*path, kMaxFontBytes);
      if (bytes) data = std::move(*bytes);
    }
  }
  if (!data && hooks_.read) data = hooks_.read(source);
  if (!data) return {};
  const bool woff2 = data->size() >= 4 && std::memcmp(data->data(), "wOF2", 4) == 0;
  auto face = Face::load(*data);
  if (!face) {
    if (woff2) log(fmt::format("[Fonts] font source `{}` is refused: {}\n", source, face.error()));
    return {};
  }
  return {std::move(*face), !woff2};
}

void FontSet::register_fonts(const std::optional<FontCatalog>& declarations) {
  fonts_.clear();
  ++generation_;
  catalog_.clear();
  family_stacks_.clear();
  pending_fonts_.clear();
  if (!declarations) return;

  std::map<int, std::vector<RegisteredFace>> catalog;
  std::set<int> failed;
  std::set<std::filesystem::path> queued;
  for (const auto& d : declarations->faces) {
    if (d.family && !d.family->empty()) family_stacks_.try_emplace(*d.family, d.stack);
    if (d.source_length != 0) {
      if (!d.source || has_scheme(*d.source) || d.source->starts_with('/')) {
        failed.insert(d.stack);
        continue;
      }
      auto loaded = load_source(*d.source);
      if (!loaded.face) {
        failed.insert(d.stack);
        continue;
      }
      if (loaded.registrable && hooks_.resolve) {
        if (auto file = hooks_.resolve(*d.source);
            file && !is_registered(*file) && queued.insert(*file).second)
          pending_fonts_.push_back(*file);
      }
      RegisteredFace face{.family = d.family.value_or(""),
                          .generic = std::nullopt,
                          .weights = {d.weight, std::max(d.weight, d.weight_max)},
                          .stretches = {d.stretch_min / 10.0,
                                        std::max(d.stretch_min, d.stretch_max) / 10.0},
                          .italic = d.italic,
                          .face = *loaded.face,
                          .pinned_weight = std::nullopt,
                          .optical_size = loaded.face->info().axis(tag_of("opsz")) != nullptr};
      if (face.weights.first == face.weights.second)
        face.pinned_weight = pin_weight(face.face, face.weights.first);
      catalog[d.stack].push_back(std::move(face));
    } else if (d.stack > 7) {
      auto& list = catalog[d.stack];
      auto faces = registered_faces(d.family.value_or(""), d.weight == 1);
      list.insert(list.end(), faces.begin(), faces.end());
    }
  }
  for (int stack : failed) {
    catalog.erase(stack);
    log(fmt::format("[Fonts] font.registration.failed: stack={}\n", stack));
  }
  catalog_ = std::move(catalog);
}

void FontSet::install_family_stacks(
    const std::vector<std::vector<std::pair<bool, std::string>>>& stacks) {
  register_fonts(std::nullopt);
  for (std::size_t i = 0; i < stacks.size(); ++i) {
    std::vector<RegisteredFace> faces;
    for (const auto& [literal, name] : stacks[i]) {
      auto found = registered_faces(name, !literal);
      faces.insert(faces.end(), found.begin(), found.end());
    }
    catalog_[int(i) + 8] = std::move(faces);
  }
}

std::vector<RegisteredFace> FontSet::installed_faces(std::string_view family) const {
  std::vector<RegisteredFace> faces;
  std::vector<bool> normal;
  std::set<std::string> seen;
  for (const auto& location : config_.family_members(family)) {
    auto face = Face::load_file(location.file, location.index);
    if (!face) continue;
    const auto& info = face->info();
    if (!seen.insert(info.postscript_name).second) continue;
    normal.push_back(info.width_class == 5);
    faces.push_back({.family = std::string(family),
                     .generic = std::nullopt,
                     .weights = {info.weight, info.weight},
                     .stretches = {100, 100},
                     .italic = info.italic,
                     .face = *face,
                     .pinned_weight = std::nullopt,
                     .optical_size = info.axis(tag_of("opsz")) != nullptr});
  }
  if (std::find(normal.begin(), normal.end(), true) == normal.end()) return faces;
  std::vector<RegisteredFace> kept;
  for (std::size_t i = 0; i < faces.size(); ++i)
    if (normal[i]) kept.push_back(std::move(faces[i]));
  return kept;
}

std::vector<RegisteredFace> FontSet::registered_faces(std::string_view family, bool generic) {
  if (generic) {
    if (auto index = generic_index(family)) {
      const Font& font = resolve_font(400, *index, false, 16, 100);
      return {RegisteredFace{.family = std::string(family),
                             .generic = *index,
                             .weights = {0, 0},
                             .stretches = {100, 100},
                             .italic = false,
                             .face = font.face,
                             .pinned_weight = std::nullopt,
                             .optical_size = font.face.info().axis(tag_of("opsz")) != nullptr}};
    }
  }
  return installed_faces(family);
}

const Font& FontSet::keep(FontKey key, Font font) {
  if (fonts_.size() >= kFontCacheLimit) fonts_.clear();
  return fonts_.insert_or_assign(std::move(key), std::move(font)).first->second;
}

Font FontSet::system_font(int generic, int weight, bool italic, double size) {
  const std::string_view alias =
      generic >= 0 && generic < int(kGenericFamilies.size()) ? kGenericFamilies[std::size_t(generic)].fontconfig
                                                             : std::string_view("sans-serif");
  auto location = config_.match(alias, weight, italic);
  base::check(location.has_value(), "no font is installed for the generic families");
  auto face = Face::load_file(location->file, location->index);
  base::check(face.has_value(), "the installed system font cannot be loaded");
  Font font{.face = *face, .size = size, .variations = {}, .features = {}, .cascade = {}};
  if (face->info().axis(tag_of("wght")) != nullptr)
    font.variations[tag_of("wght")] = *pin_weight(*face, weight);
  return font;
}

Font FontSet::font_of(const RegisteredFace& face, int weight, bool italic, double size,
                      double stretch, std::span<const FontAxis> axes) {
  if (face.generic) return resolve_font(weight, *face.generic, italic, size, stretch, axes);
  return Font{.face = face.face,
              .size = size,
              .variations = varied_values(face, weight, axes, stretch, size),
              .features = {},
              .cascade = {}};
}

std::span<const float> FontSet::weight_stops() {
  if (!stops_) {
    std::vector<float> stops;
    for (int w = 100; w <= 900; w += 100) {
      const auto axis = weight_axis(system_font(0, w, false, 17));
      stops.push_back(axis ? axis->value : 400.0f);
    }
    stops_ = std::move(stops);
  }
  return *stops_;
}

const Font& FontSet::resolve_font(int weight, int family, bool italic, double size,
                                  double stretch, std::span<const FontAxis> axes) {
  FontKey key{family,
              FontKey::bits(size),
              weight,
              italic,
              false,
              FontKey::bits(stretch),
              axes.empty() ? std::nullopt : std::optional("v:" + axis_text(axes))};
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  if (auto it = catalog_.find(family); it != catalog_.end() && !it->second.empty()) {
    const auto faces = it->second;  // copied: resolving a generic face may change the cache
    const RegisteredFace& primary = best_face(faces, weight, italic, stretch);
    Font font = font_of(primary, weight, italic, size, stretch, axes);
    std::set<std::string> seen{primary.family};
    for (const auto& f : faces) {
      if (!seen.insert(f.family).second) continue;
      std::vector<RegisteredFace> same;
      for (const auto& g : faces)
        if (g.family == f.family) same.push_back(g);
      Font fallback =
          font_of(best_face(same, weight, italic, stretch), weight, italic, size, stretch, axes);
      fallback.cascade.clear();
      font.cascade.push_back(std::move(fallback));
    }
    return keep(std::move(key), std::move(font));
  }
  Font font = weight % 100 == 0 && weight >= 100 && weight <= 900
                  ? system_font(family, weight, italic, size)
                  : interpolated_font(weight, [&](int named) {
                      return system_font(family, named, italic, size);
                    });
  if (auto values = applied_values(font, axes, stretch, size)) font.variations = std::move(*values);
  return keep(std::move(key), std::move(font));
}

const Font& FontSet::font(double size, int weight, int family, bool italic,
                          std::uint32_t numeric, std::uint32_t ligatures, double stretch,
                          std::span<const FontFeature> features, std::span<const FontAxis> axes) {
  const Font& base_ref = resolve_font(weight, family, italic, size, stretch, axes);
  if (ligatures == 0 && (numeric & 1u) == 0 && features.empty()) return base_ref;
  auto settings = feature_settings(numeric, ligatures, features);
  if (settings.empty()) return base_ref;
  std::string extra = "f:";
  if (!axes.empty()) extra += axis_text(axes) + "/";
  extra += feature_text(settings);
  FontKey key{family,         FontKey::bits(size),    weight,          italic, false,
              FontKey::bits(stretch), std::move(extra)};
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  Font font = base_ref;  // copied: storing may empty the cache
  font.features = std::move(settings);
  return keep(std::move(key), std::move(font));
}

std::function<std::optional<std::filesystem::path>(std::string_view)> folder_resolver(
    std::filesystem::path root) {
  std::error_code ec;
  auto canonical_root = std::filesystem::weakly_canonical(root, ec);
  if (ec) canonical_root = root.lexically_normal();
  return [canonical_root](std::string_view source) -> std::optional<std::filesystem::path> {
    if (source.empty() || source.starts_with('/') || has_scheme(source)) return std::nullopt;
    if (source.find('\0') != std::string_view::npos) return std::nullopt;
    std::error_code error;
    auto full = std::filesystem::weakly_canonical(canonical_root / std::filesystem::path(source), error);
    if (error) return std::nullopt;
    auto rel = full.lexically_relative(canonical_root);
    if (rel.empty() || *rel.begin() == "..") return std::nullopt;
    return full;
  };
}

}  // namespace platform::text

namespace platform::text {

namespace {

constexpr std::size_t kFallbackCharLimit = 4096;

// Characters that never ask for another font: they stay with the text
// around them (controls, format characters, separators, combining marks).
bool stays_with_neighbours(char32_t c) {
  switch (u_charType(UChar32(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
      return true;
    default:
      return false;
  }
}

struct Coverage {
  explicit Coverage(const Face& face) : font(hb_font_create(face.hb())) {}
  Coverage(const Coverage&) = delete;
  Coverage& operator=(const Coverage&) = delete;
  ~Coverage() { hb_font_destroy(font); }
  bool has(char32_t c) const {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(font, hb_codepoint_t(c), &glyph) != 0;
  }
  hb_font_t* font;
};

}  // namespace

std::vector<std::pair<std::size_t, Font>> FontSet::fallback_stretches(const Font& base,
                                                                    std::u16string_view text) {
  std::vector<std::pair<std::size_t, Font>> out;
  if (text.empty()) return out;
  // Candidates in order: the base font, its cascade, then fonts found for
  // characters; index into `fonts`.
  std::vector<Font> fonts{base};
  std::vector<std::unique_ptr<Coverage>> coverage;
  coverage.push_back(std::make_unique<Coverage>(base.face));
  for (const auto& c : base.cascade) {
    fonts.push_back(c);
    coverage.push_back(std::make_unique<Coverage>(c.face));
  }
  const int weight = base.face.info().weight;
  const bool italic = base.face.info().italic;
  auto font_for = [&](char32_t c) -> std::size_t {
    for (std::size_t i = 0; i < coverage.size(); ++i)
      if (coverage[i]->has(c)) return i;
    const auto key = std::pair{c, weight * 2 + (italic ? 1 : 0)};
    auto it = fallback_chars_.find(key);
    if (it == fallback_chars_.end()) {
      if (fallback_chars_.size() >= kFallbackCharLimit) fallback_chars_.clear();
      std::optional<std::pair<std::string, unsigned>> where;
      if (auto location = config_.match_char(c, weight, italic))
        where = std::pair{location->file.string(), location->index};
      it = fallback_chars_.emplace(key, where).first;
    }
    if (!it->second) return 0;
    auto face = fallback_faces_.find(*it->second);
    if (face == fallback_faces_.end()) {
      auto loaded = Face::load_file(it->second->first, it->second->second);
      face = fallback_faces_.emplace(*it->second, loaded ? std::optional<Face>(*loaded) : std::nullopt).first;
    }
    if (!face->second) return 0;
    for (std::size_t i = 0; i < fonts.size(); ++i)
      if (fonts[i].face.same(*face->second)) return i;
    fonts.push_back(Font{.face = *face->second, .size = base.size, .variations = {},
                         .features = base.features, .cascade = {}});
    coverage.push_back(std::make_unique<Coverage>(*face->second));
    return fonts.size() - 1;
  };
  std::size_t current = 0, start = 0, i = 0;
  bool first = true;
  while (i < text.size()) {
    const std::size_t at = i;
    UChar32 c = 0;
    U16_NEXT(text.data(), i, text.size(), c);
    std::size_t chosen = current;
    if (!stays_with_neighbours(char32_t(c))) chosen = font_for(char32_t(c));
    if (first) {
      current = chosen;
      first = false;
    } else if (chosen != current) {
      out.emplace_back(at - start, fonts[current]);
      start = at;
      current = chosen;
    }
  }
  out.emplace_back(text.size() - start, fonts[current]);
  return out;
}

}  // namespace platform::text
