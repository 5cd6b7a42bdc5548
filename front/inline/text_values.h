#pragma once
// The prepared-text values the text residency keeps, and their keys.
//
// A paragraph description splits into its geometry (everything that
// decides line breaking and measuring) and its paint (colours and the other
// fields that only matter when the text is drawn). Equal geometries are
// interned into one shared `TextIdentity`, named in keys by an empty token
// object, so that texts differing only in paint share every answer keyed by
// the identity. A `TextShape` is one identity under one paint; paragraphs are
// laid out from a shape at one width; scalars are small kept answers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "front/core/inline_text.h"
#include "front/inline/inline_records.h"
#include "platform/text/decorations.h"
#include "platform/text/lines.h"
#include "platform/text/paragraph.h"

namespace front::inline_text {

using platform::text::LoramMetrics;
using platform::text::Spec;
using platform::text::TextRange;

// Seeded per process: equal values hash alike within a process only.
class TextHasher {
 public:
  TextHasher();
  void feed(std::uint64_t v);
  void feed_bool(bool b) { feed(b ? 1 : 0); }
  // Both zeros are fed alike.
  void feed_double(double d);
  void feed_bytes(std::string_view bytes);
  void feed_doubles(const std::vector<double>& list);
  void feed_optional_doubles(const std::optional<std::vector<double>>& list);
  std::size_t finish() const;

 private:
  std::uint64_t state_;
};

// The bit pattern of a width, with both zeros written as 0.
std::uint64_t width_bits(double width);

// ---- Paint ------------------------------------------------------------------

// The paint of one run. Outer backgrounds and icon atoms join this record
// with the inline styles that carry them.
struct TextPaintInline {
  bool hidden = false;
  bool fixed_ink = false;
  std::optional<std::vector<double>> color;
  std::string decoration;
  platform::text::RunDecoration decoration_spec;
  std::string href;
  std::optional<std::vector<double>> background;
  std::vector<InlineOpacity> opacity;
  std::vector<InlineOpacity> background_opacity;
  std::uint32_t background_box = 0;
  std::vector<core::InlineRadius> background_radii;
  std::array<double, 4> background_reach{};  // before, after, above, below
  std::optional<InlineBorder> border;
  bool box_decoration_break_clone = false;
  std::vector<InlineCloneReach> clone_reaches;
  std::optional<std::vector<double>> shadow;
  std::optional<std::vector<double>> stroke;

  bool operator==(const TextPaintInline& o) const;
  void hash(TextHasher& h) const;
  // The bytes one record is charged when a shape holding it is kept.
  std::int64_t owned_bytes() const;
};

struct TextPaint {
  std::vector<double> color{0, 0, 0, 255};
  std::vector<TextPaintInline> runs;
  std::optional<TextPaintInline> clamp;
  bool ellipsis = false;
  bool antialiased = false;

  bool operator==(const TextPaint& o) const;
  void hash(TextHasher& h) const;
  // What a residency key holding this paint costs to keep.
  std::int64_t key_bytes() const;
};

// ---- Identities ---------------------------------------------------------------

// Empty objects named by their address: each token names one identity, each
// catalog one residency's generation of identities.
struct TextIdentityToken {};
struct TextCatalogIdentity {};
using TokenRef = std::shared_ptr<const TextIdentityToken>;

// The paint-free copy of a description: colour opaque black, no ellipsis
// or antialiasing, an empty source map and an empty strut text.
Spec stripping_paint(const Spec& spec);
std::size_t geometry_hash(const Spec& geometry);

class TextIdentity {
 public:
  TextIdentity(Spec geometry, std::shared_ptr<const TextCatalogIdentity> catalog);

  const Spec geometry;
  const TokenRef token;
  const std::shared_ptr<const TextCatalogIdentity> catalog;
  const std::int64_t utf8_bytes;
  const std::int64_t utf16_count;
  const std::vector<std::int64_t> run_ends;  // cumulative UTF-16 ends

  std::size_t run_count() const { return geometry.runs.size(); }
  // The geometry painted again: the paragraph colour and flags of `paint`.
  Spec spec(const TextPaint& paint) const;

 private:
  struct RunCounts {
    std::int64_t utf8 = 0, utf16 = 0;
    std::vector<std::int64_t> ends;
  };
  static RunCounts count_runs(const Spec& g);
  TextIdentity(Spec&& geometry, std::shared_ptr<const TextCatalogIdentity> catalog, RunCounts counts);
};

// ---- Keys ---------------------------------------------------------------------

struct TextShapeKey {
  TokenRef token;
  std::shared_ptr<const TextPaint> paint;
  std::size_t cached_hash = 0;

  static TextShapeKey make(const TextIdentity& identity, TextPaint paint);
  bool operator==(const TextShapeKey& o) const;
};

struct TextParagraphKey {
  TextShapeKey shape;
  std::uint64_t width_bits = 0;
  bool operator==(const TextParagraphKey&) const = default;
};

struct TextGeometryKey {
  const TextIdentityToken* token = nullptr;
  std::uint64_t width_bits = 0;
  bool operator==(const TextGeometryKey&) const = default;
};

enum class TextScalarCase : std::uint8_t { minimum_width, min_content, max_content, definite };
struct TextScalarKind {
  TextScalarCase which = TextScalarCase::minimum_width;
  std::uint64_t width_bits = 0;  // `definite` only
  static TextScalarKind definite(std::uint64_t bits) { return {TextScalarCase::definite, bits}; }
  bool operator==(const TextScalarKind& o) const {
    return which == o.which && (which != TextScalarCase::definite || width_bits == o.width_bits);
  }
};

struct TextScalarKey {
  TokenRef token;
  TextScalarKind kind;
  bool operator==(const TextScalarKey&) const = default;
};

using TextEntryKey = std::variant<TextParagraphKey, TextShapeKey, TextScalarKey>;

struct TextEntryKeyHash {
  std::size_t operator()(const TextEntryKey& key) const;
};
struct TextGeometryKeyHash {
  std::size_t operator()(const TextGeometryKey& key) const;
};

// ---- Values -------------------------------------------------------------------

class TextParagraph;

// The lazily built flow source of a shape, by what it costs.
struct TextFlowCost {
  std::int64_t advances = 0;
  std::int64_t runtime_bytes = 0;
};

class TextShape {
 public:
  TextShape(TextShapeKey key, std::shared_ptr<const TextIdentity> identity,
            std::shared_ptr<const platform::text::ShapedText> shaped = nullptr);

  const TextShapeKey key;
  const std::shared_ptr<const TextIdentity> identity;
  const Spec spec;
  const std::shared_ptr<const platform::text::ShapedText> shaped;
  std::weak_ptr<TextParagraph> last_paragraph;
  std::optional<std::vector<std::int64_t>> line_break_boundaries;
  std::optional<TextFlowCost> flow;
  std::int64_t prepare_count = 0;

  std::int64_t owned_payload_bytes() const;
  std::int64_t opaque_estimate_bytes() const;
};

// One laid-out paragraph as the residency sees it: its shape and key, its
// size and line data, and the byte estimates of what it keeps alive.
class TextParagraph {
 public:
  std::shared_ptr<TextShape> shape;
  std::optional<TextParagraphKey> residency_key;
  double width = 0;
  double height = 0;
  std::vector<TextRange> line_ranges;
  std::vector<double> baselines;
  std::vector<double> origins;
  std::int64_t owned_estimate_bytes = 0;
  std::int64_t engine_estimate_bytes = 0;
  // The engine's own laid-out lines, when it keeps them here.
  std::shared_ptr<platform::text::Paragraph> layout;
};

struct TextScalarLines {
  std::vector<TextRange> ranges;
  std::vector<double> baselines;
};

class TextScalar {
 public:
  TextScalar(std::shared_ptr<const TextIdentity> identity, LoramMetrics metrics,
             std::optional<double> minimum = std::nullopt,
             std::optional<TextScalarLines> lines = std::nullopt)
      : identity(std::move(identity)), metrics(metrics), minimum(minimum), lines(std::move(lines)) {}
  const std::shared_ptr<const TextIdentity> identity;
  const LoramMetrics metrics;
  const std::optional<double> minimum;
  const std::optional<TextScalarLines> lines;
};

using TextValue =
    std::variant<std::shared_ptr<TextParagraph>, std::shared_ptr<TextShape>, std::shared_ptr<TextScalar>>;

}  // namespace front::inline_text
