#pragma once
// The layout engine's shared records: the key of an engine node, what one
// computation is asked (LayoutRequest) and what comes out (LayoutAnswer),
// and the text measurement service the front end supplies to a pass.
//
// Header only and free of other project headers, so that the node arena
// (which keeps each node's engine key) and the engine itself can both use it.

#include <cstdint>
#include <optional>

namespace morle {

// A node of the engine tree's slot map: a slot in use carries an odd
// version; a key matches when its version with bit 0 set equals the slot's.
struct EngineNodeId {
  std::uint32_t index = 0;
  std::uint32_t version = 0;
  friend bool operator==(const EngineNodeId&, const EngineNodeId&) = default;
};

// Space available on one axis.
struct SpaceLimit {
  enum Kind : std::uint32_t { Bounded = 0, MinContentProbe = 1, MaxContentProbe = 2 };
  Kind kind = Bounded;
  float value = 0;  // Bounded only
  friend bool operator==(const SpaceLimit&, const SpaceLimit&) = default;
};

enum class PassKind : std::uint8_t { Arrange = 0, Measure = 1, Hide = 2 };
enum class AxesAsked : std::uint8_t { Width = 0, Height = 1, Both = 2 };

struct LayoutRequest {
  std::optional<float> given_width, given_height;
  std::optional<float> basis_width, basis_height;
  SpaceLimit space_width, space_height;
  std::uint8_t width_given_final = 1, height_given_final = 1;
  std::uint8_t collapse_top = 0, collapse_bottom = 0;
  std::uint8_t own_sizes = 1;
  PassKind pass = PassKind::Arrange;
  AxesAsked axes = AxesAsked::Both;
  friend bool operator==(const LayoutRequest&, const LayoutRequest&) = default;
};

// The outcome of one computation. All zero with both baselines absent is the
// hidden answer.
struct LayoutAnswer {
  std::optional<float> baseline, cross_baseline;
  float width = 0, height = 0;
  // Low and high extent on the horizontal axis, then on the vertical axis.
  float content_extents[4] = {0, 0, 0, 0};
  float top_margin_set[2] = {0, 0};     // largest positive, most negative
  float bottom_margin_set[2] = {0, 0};  // largest positive, most negative
  std::uint8_t collapses_through = 0;
  friend bool operator==(const LayoutAnswer&, const LayoutAnswer&) = default;
  bool is_hidden() const { return *this == LayoutAnswer{}; }
};

// ---- Text measurement -------------------------------------------------------

// How a measurement encodes the constraint on one axis.
enum class MeasureSpaceKind : std::uint32_t { Bounded = 0, MaxContent = 1, MinContent = 2 };

inline MeasureSpaceKind measure_space_kind(SpaceLimit::Kind k) {
  switch (k) {
    case SpaceLimit::Bounded:
      return MeasureSpaceKind::Bounded;
    case SpaceLimit::MaxContentProbe:
      return MeasureSpaceKind::MaxContent;
    case SpaceLimit::MinContentProbe:
      return MeasureSpaceKind::MinContent;
  }
  return MeasureSpaceKind::Bounded;
}

struct MeasureConstraints {
  MeasureSpaceKind width_kind = MeasureSpaceKind::Bounded;
  float width_value = 0;
  MeasureSpaceKind height_kind = MeasureSpaceKind::MaxContent;
  float height_value = 0;
  friend bool operator==(const MeasureConstraints&, const MeasureConstraints&) = default;
};

struct MeasureAnswer {
  std::optional<float> baseline;  // from the top of the content
  float width = 0, height = 0;
  std::uint8_t flags = 0;  // bit 0: volatile (may change without a style change)
  MeasureConstraints measured_for;
  float scale = 1;  // shrink-to-fit text: the scale it was laid out at
  static constexpr std::uint8_t kVolatile = 1;
  friend bool operator==(const MeasureAnswer&, const MeasureAnswer&) = default;
};

// The requests are built by the kernel's text code; the measurer only reads
// them. Each is declared where it is built.
struct TextRequest;       // one text with a text style (labels, reservation lines)
struct TextSource;        // the text source of a paragraph root
struct RunListRequest;    // a paragraph's style, constraints, runs and shapes
struct ButtonMeasure;     // a button record and its request

enum class FieldKind : std::uint8_t { Other = 0, Password = 1, Search = 2, TextArea = 3 };

// The text measurement service of a layout pass, implemented by the host
// side. Every operation may have no answer; the caller then falls through to
// its next way of measuring.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual std::optional<MeasureAnswer> measure_text(const TextRequest&) { return std::nullopt; }
  virtual std::optional<MeasureAnswer> measure_paragraph(const TextSource&,
                                                         const MeasureConstraints&) {
    return std::nullopt;
  }
  virtual std::optional<MeasureAnswer> measure_field(FieldKind, const TextSource*,
                                                     const RunListRequest&) {
    return std::nullopt;
  }
  virtual std::optional<MeasureAnswer> measure_source(const TextSource&, const RunListRequest&) {
    return std::nullopt;
  }
  virtual std::optional<MeasureAnswer> measure_runs(const RunListRequest&) { return std::nullopt; }
  virtual std::optional<float> measure_max_content(const TextSource&) { return std::nullopt; }
  virtual std::optional<MeasureAnswer> measure_button(const ButtonMeasure&) { return std::nullopt; }
};

}  // namespace morle
