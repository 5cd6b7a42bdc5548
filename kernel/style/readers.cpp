#include "kernel/style/readers.h"

#include <atomic>
#include <mutex>

namespace kernel::style {

namespace {

// One once-installed reader: written once, then read without a lock.
template <typename Reader>
struct Hook {
  std::once_flag once;
  std::atomic<const Reader*> reader{nullptr};
  bool install(Reader r) {
    bool installed = false;
    std::call_once(once, [&] {
      reader.store(new Reader(std::move(r)), std::memory_order_release);
      installed = true;
    });
    return installed;
  }
  const Reader* get() const { return reader.load(std::memory_order_acquire); }
};

template <typename Reader>
Hook<Reader>& hook() {
  static auto* h = new Hook<Reader>();  // lives until the process ends
  return *h;
}

template <ExternalGrammar G>
Hook<ExternalReaderOf<G>>& grammar_hook() {
  return hook<ExternalReaderOf<G>>();
}

template <ExternalGrammar G>
std::shared_ptr<const ExternalGrammarValue> read_with(std::string_view text) {
  const auto* reader = grammar_hook<G>().get();
  if (!reader) return nullptr;
  return (*reader)(text);
}

}  // namespace

bool install_clip_path_parser(ClipPathReader reader) {
  return grammar_hook<ExternalGrammar::ClipPath>().install(std::move(reader));
}
bool install_filter_parser(FilterReader reader) {
  return grammar_hook<ExternalGrammar::Filter>().install(std::move(reader));
}
bool install_transition_list_reader(TransitionListReader reader) {
  return grammar_hook<ExternalGrammar::Transitions>().install(std::move(reader));
}
bool install_animation_list_reader(AnimationListReader reader) {
  return grammar_hook<ExternalGrammar::Animations>().install(std::move(reader));
}
bool install_exclusion_shape_reader(ExclusionShapeReader reader) {
  return grammar_hook<ExternalGrammar::ShapeOutside>().install(std::move(reader));
}

bool install_grid_tracks_reader(GridTracksReader reader) {
  return grammar_hook<ExternalGrammar::GridTracks>().install(std::move(reader));
}

bool has_external_reader(ExternalGrammar grammar) {
  switch (grammar) {
    case ExternalGrammar::ClipPath:
      return grammar_hook<ExternalGrammar::ClipPath>().get() != nullptr;
    case ExternalGrammar::Filter:
      return grammar_hook<ExternalGrammar::Filter>().get() != nullptr;
    case ExternalGrammar::Transitions:
      return grammar_hook<ExternalGrammar::Transitions>().get() != nullptr;
    case ExternalGrammar::Animations:
      return grammar_hook<ExternalGrammar::Animations>().get() != nullptr;
    case ExternalGrammar::ShapeOutside:
      return grammar_hook<ExternalGrammar::ShapeOutside>().get() != nullptr;
    case ExternalGrammar::GridTracks:
      return grammar_hook<ExternalGrammar::GridTracks>().get() != nullptr;
  }
  return false;
}

std::shared_ptr<const ExternalGrammarValue> read_external(ExternalGrammar grammar,
                                                          std::string_view text) {
  switch (grammar) {
    case ExternalGrammar::ClipPath:
      return read_with<ExternalGrammar::ClipPath>(text);
    case ExternalGrammar::Filter:
      return read_with<ExternalGrammar::Filter>(text);
    case ExternalGrammar::Transitions:
      return read_with<ExternalGrammar::Transitions>(text);
    case ExternalGrammar::Animations:
      return read_with<ExternalGrammar::Animations>(text);
    case ExternalGrammar::ShapeOutside:
      return read_with<ExternalGrammar::ShapeOutside>(text);
    case ExternalGrammar::GridTracks:
      return read_with<ExternalGrammar::GridTracks>(text);
  }
  return nullptr;
}

bool install_animation_check(AnimationCheck check) {
  return hook<AnimationCheck>().install(std::move(check));
}
const AnimationCheck* animation_check() {
  return hook<AnimationCheck>().get();
}

bool install_scale_reader(ScaleReader reader) {
  return hook<ScaleReader>().install(std::move(reader));
}
bool install_rotation_axis_reader(RotationAxisReader reader) {
  return hook<RotationAxisReader>().install(std::move(reader));
}
const ScaleReader* scale_reader() {
  return hook<ScaleReader>().get();
}
const RotationAxisReader* rotation_axis_reader() {
  return hook<RotationAxisReader>().get();
}

}  // namespace kernel::style
