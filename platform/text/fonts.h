// The font registry: generic families, installed families (through
// fontconfig), the faces declared by the application, face matching, and
// the resolved fonts of text runs with their OpenType feature settings.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/text/face.h"
#include "platform/text/variations.h"

struct _FcConfig;

namespace platform::text {

// ---- Generic families --------------------------------------------------------

struct GenericFamily {
  std::string_view keyword;     // the CSS keyword
  std::string_view fontconfig;  // the fontconfig alias that stands for it here
};

// Indexed by stack number 0...7; a run whose family is one of these stack
// numbers is set in that generic family without any declaration.
inline constexpr std::array<GenericFamily, 8> kGenericFamilies{{
    {"system-ui", "sans-serif"},
    {"ui-sans-serif", "sans-serif"},
    {"sans-serif", "sans-serif"},
    {"ui-serif", "serif"},
    {"serif", "serif"},
    {"ui-monospace", "monospace"},
    {"monospace", "monospace"},
    {"ui-rounded", "sans-serif"},
}};

// The generic index of a keyword in any case, or none.
std::optional<int> generic_index(std::string_view name);

// ---- Font discovery ------------------------------------------------------------

struct FontLocation {
  std::filesystem::path file;
  unsigned index = 0;
};

// A fontconfig configuration: the process's own, or one read from a file
// (tests pin their fonts this way).
class FontConfig {
 public:
  static std::expected<FontConfig, std::string> from_file(const std::filesystem::path& file);
  static FontConfig system();

  // The best installed match of a family (or alias) at a weight and style.
  std::optional<FontLocation> match(std::string_view family, int weight, bool italic) const;
  // The best installed face whose family is exactly `family`, then every
  // other face of that family.
  std::vector<FontLocation> family_members(std::string_view family) const;
  // The best installed face that has the character, or none.
  std::optional<FontLocation> match_char(char32_t c, int weight, bool italic) const;
  // Makes the fonts of a file available to every later look-up.
  bool add_file(const std::filesystem::path& file) const;

 private:
  explicit FontConfig(std::shared_ptr<_FcConfig> config) : config_(std::move(config)) {}
  std::shared_ptr<_FcConfig> config_;
};

// ---- Registered faces ----------------------------------------------------------

struct RegisteredFace {
  std::string family;
  std::optional<int> generic;
  std::pair<int, int> weights{400, 400};
  std::pair<double, double> stretches{100, 100};
  bool italic = false;
  Face face;
  std::optional<float> pinned_weight;  // a fixed 'wght' variation
  bool optical_size = false;
};

// The face of `faces` (non-empty, one stack's in order) that serves weight,
// style and stretch; later families of a stack are only fallbacks.
const RegisteredFace& best_face(std::span<const RegisteredFace> faces, int weight, bool italic,
                                double stretch);

// Pins a face's 'wght' axis to the weight, within the axis limits; a face
// without that axis is returned unchanged.
std::optional<float> pin_weight(const Face& face, int weight);

// ---- Face declarations from the runtime ------------------------------------------

struct FontCatalog {
  struct Entry {
    int stack = 0;
    std::optional<std::string> family;
    std::optional<std::string> source;
    std::int64_t source_length = 0;
    int weight = 0;
    int weight_max = 0;
    int stretch_min = 0;
    int stretch_max = 0;
    bool italic = false;
  };
  std::vector<Entry> faces;
};

inline constexpr std::size_t kDeclarationRecordBytes = 48;

// Converts the runtime's declaration list (a 16-byte header: pointer to the
// first 48-byte record, record count). A null header gives no catalog.
std::optional<FontCatalog> convert_declarations(const void* header);

// ---- OpenType features -----------------------------------------------------------

struct FontFeature {
  std::string tag;
  std::uint32_t value = 0;
  bool operator==(const FontFeature&) const = default;
};

// The settings a run asks for: tabular figures from `numeric`, the four
// ligature groups from `ligatures`, then the explicit features (a later
// setting of a tag replaces an earlier one and moves to the end).
std::vector<FontFeature> feature_settings(std::uint32_t numeric, std::uint32_t ligatures,
                                          std::span<const FontFeature> features);
// "tag=value" joined with ",".
std::string feature_text(std::span<const FontFeature> settings);
// The features of a measurement request's run record (count at byte 113, at
// most 16; tags at 116, values at 180).
std::vector<FontFeature> features_of_record(std::span<const std::uint8_t> record);

// ---- Resolved fonts --------------------------------------------------------------

// A face at a size with its variations and features, ready for shaping.
struct Font {
  Face face;
  double size = 16;
  AxisValues variations;
  std::vector<FontFeature> features;
  std::vector<Font> cascade;  // fallbacks of the stack's later families
};

struct FontKey {
  int family = 0;
  std::uint64_t size_bits = 0;
  int weight = 400;
  bool italic = false;
  bool control = false;
  std::uint64_t stretch_bits = 0;
  std::optional<std::string> extra;
  bool operator==(const FontKey&) const = default;
  static std::uint64_t bits(double value);  // negative zero gives 0
};

struct FontKeyHash {
  std::size_t operator()(const FontKey& key) const;
};

// ---- The engine's font state -------------------------------------------------------

class FontSet {
 public:
  static constexpr std::size_t kFontCacheLimit = 256;

  struct Hooks {
    // Source text to a file inside the application's folders, or none.
    std::function<std::optional<std::filesystem::path>(std::string_view)> resolve;
    // Source text to font data, or none.
    std::function<std::optional<std::vector<std::uint8_t>>(std::string_view)> read;
    // Diagnostic lines (each ends in a line feed); standard error by default.
    std::function<void(std::string_view)> log;
  };

  FontSet(FontConfig config, Hooks hooks);

  // Rebuilds the catalog from a declaration list; an absent list empties it.
  void register_fonts(const std::optional<FontCatalog>& catalog);
  // Installs whole stacks from family names (literal flag, name); stack
  // numbers start at 8.
  void install_family_stacks(
      const std::vector<std::vector<std::pair<bool, std::string>>>& stacks);

  // The faces a family name stands for; generic keywords count when asked.
  std::vector<RegisteredFace> registered_faces(std::string_view family, bool generic);
  std::vector<RegisteredFace> installed_faces(std::string_view family) const;

  // The base font of a stack, cached by its key.
  const Font& resolve_font(int weight, int family, bool italic, double size, double stretch,
                           std::span<const FontAxis> axes = {});
  // The run font: the base font plus its feature settings.
  const Font& font(double size, int weight, int family, bool italic, std::uint32_t numeric,
                   std::uint32_t ligatures, double stretch, std::span<const FontFeature> features,
                   std::span<const FontAxis> axes = {});

  // Splits text into stretches, each set in `base` or, for characters `base`
  // lacks, in the first of its cascade or the installed fonts that has them:
  // (length in UTF-16 units, font) in order.
  std::vector<std::pair<std::size_t, Font>> fallback_stretches(const Font& base, std::u16string_view text);

  // The 'wght' values of the system font at the nine named weights.
  std::span<const float> weight_stops();

  const std::map<int, std::vector<RegisteredFace>>& catalog() const { return catalog_; }
  const std::map<std::string, int>& family_stacks() const { return family_stacks_; }
  const std::vector<std::filesystem::path>& pending_fonts() const { return pending_fonts_; }
  std::size_t cached_fonts() const { return fonts_.size(); }
  std::uint64_t generation() const { return generation_; }

  // Registers the queued font files with the process's font configuration.
  void register_pending();

  // The font files registered for the whole process (shared by all sets).
  static bool register_file(const FontConfig& config, const std::filesystem::path& file);
  static bool is_registered(const std::filesystem::path& file);

 private:
  struct Loaded {
    std::optional<Face> face;
    bool registrable = false;
  };
  Loaded load_source(std::string_view source) const;
  const Font& keep(FontKey key, Font font);
  Font system_font(int generic, int weight, bool italic, double size);
  Font font_of(const RegisteredFace& face, int weight, bool italic, double size, double stretch,
               std::span<const FontAxis> axes);
  void log(std::string_view line) const;

  FontConfig config_;
  Hooks hooks_;
  std::map<int, std::vector<RegisteredFace>> catalog_;
  std::map<std::string, int> family_stacks_;
  std::vector<std::filesystem::path> pending_fonts_;
  std::unordered_map<FontKey, Font, FontKeyHash> fonts_;
  std::uint64_t generation_ = 0;
  std::optional<std::vector<float>> stops_;
  // Installed faces found for characters, by file and index (none when the
  // file did not load).
  std::map<std::pair<std::string, unsigned>, std::optional<Face>> fallback_faces_;
  std::map<std::pair<char32_t, int>, std::optional<std::pair<std::string, unsigned>>> fallback_chars_;
};

// A resolve hook that accepts only relative paths that stay inside `root`
// (after symbolic links are followed).
std::function<std::optional<std::filesystem::path>(std::string_view)> folder_resolver(
    std::filesystem::path root);

}  // namespace platform::text
