#pragma once
// Readers that other subsystems install once for the property parser: clip
// paths and filters (the SVG scene), transition and animation lists (the
// motion engine) and exclusion shapes (the text-flow engine). Until one is
// installed, its properties are refused with their own error kind.
//
// Each grammar has its own value type, owned here and derived from by the
// subsystem that reads it, so that a reader can only ever be installed for
// the grammar whose values it makes, and a consumer gets its own type back.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kernel::style {

enum class ExternalGrammar : std::uint8_t {
  ClipPath,
  Filter,
  Transitions,
  Animations,
  ShapeOutside,
  GridTracks
};

// The base of every value an installed reader gives.
class ExternalGrammarValue {
 public:
  virtual ~ExternalGrammarValue() = default;
  virtual ExternalGrammar grammar() const = 0;
};

// The value type of one grammar: the owning subsystem derives its value
// (a clip shape, a filter chain, a transition list, ...) from it.
template <ExternalGrammar G>
class ExternalValueOf : public ExternalGrammarValue {
 public:
  ExternalGrammar grammar() const final { return G; }
};
using ClipPathValue = ExternalValueOf<ExternalGrammar::ClipPath>;
using FilterValue = ExternalValueOf<ExternalGrammar::Filter>;
using TransitionListValue = ExternalValueOf<ExternalGrammar::Transitions>;
using AnimationListValue = ExternalValueOf<ExternalGrammar::Animations>;
using ExclusionShapeValue = ExternalValueOf<ExternalGrammar::ShapeOutside>;
using GridTracksValue = ExternalValueOf<ExternalGrammar::GridTracks>;

// A stored value of an external grammar: the reader's value and the text it
// was read from (which is what the property reads back as).
struct ExternalValue {
  std::shared_ptr<const ExternalGrammarValue> value;
  std::string text;  // the value text as read

  // The value as its grammar's type; none when it belongs to another grammar.
  template <ExternalGrammar G>
  const ExternalValueOf<G>* as() const {
    if (!value || value->grammar() != G) return nullptr;
    return static_cast<const ExternalValueOf<G>*>(value.get());
  }
  friend bool operator==(const ExternalValue& a, const ExternalValue& b) {
    return a.value == b.value && a.text == b.text;
  }
};

// A reader gives its grammar's value, or null to refuse the text.
template <ExternalGrammar G>
using ExternalReaderOf =
    std::function<std::shared_ptr<const ExternalValueOf<G>>(std::string_view text)>;
using ClipPathReader = ExternalReaderOf<ExternalGrammar::ClipPath>;
using FilterReader = ExternalReaderOf<ExternalGrammar::Filter>;
using TransitionListReader = ExternalReaderOf<ExternalGrammar::Transitions>;
using AnimationListReader = ExternalReaderOf<ExternalGrammar::Animations>;
using ExclusionShapeReader = ExternalReaderOf<ExternalGrammar::ShapeOutside>;
using GridTracksReader = ExternalReaderOf<ExternalGrammar::GridTracks>;

// Once per grammar for the process; a second installation is refused (false).
bool install_clip_path_parser(ClipPathReader reader);
bool install_filter_parser(FilterReader reader);
bool install_transition_list_reader(TransitionListReader reader);
bool install_animation_list_reader(AnimationListReader reader);
bool install_exclusion_shape_reader(ExclusionShapeReader reader);
// The track lists of grid_template_columns and grid_template_rows.
bool install_grid_tracks_reader(GridTracksReader reader);

// Whether a reader is installed for `grammar`.
bool has_external_reader(ExternalGrammar grammar);
// Reads `text` with the grammar's installed reader: none when no reader is
// installed or the reader refuses the text.
std::shared_ptr<const ExternalGrammarValue> read_external(ExternalGrammar grammar,
                                                         std::string_view text);

// The motion engine's readers of scale texts (x and y factors) and of an
// angle with an optional rotation axis.
using ScaleReader = std::function<std::optional<std::pair<double, double>>(std::string_view)>;
struct RotationAxisReading {
  float angle = 0;
  double x = 0, y = 0, z = 1;
};
using RotationAxisReader = std::function<std::optional<RotationAxisReading>(std::string_view)>;
// The motion engine's check of the animation lists of exit_animation and the
// view transitions: true to accept (it also refuses non-empty lists while
// CSS animations are not linked into the program).
using AnimationCheck = std::function<bool(const AnimationListValue& list)>;
bool install_animation_check(AnimationCheck check);
const AnimationCheck* animation_check();
bool install_scale_reader(ScaleReader reader);
bool install_rotation_axis_reader(RotationAxisReader reader);
const ScaleReader* scale_reader();
const RotationAxisReader* rotation_axis_reader();

}  // namespace kernel::style
