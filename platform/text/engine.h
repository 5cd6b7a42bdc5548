// The text engine as the runtime sees it: the measurement callback and the
// font-face callback, plain functions that take the engine as their context.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "platform/text/answers.h"
#include "platform/text/fonts.h"
#include "platform/text/measure.h"
#include "platform/text/paragraph.h"

namespace platform::text {

class TextEngine {
 public:
  TextEngine(FontConfig config, FontSet::Hooks hooks) : fonts_(std::move(config), std::move(hooks)) {}

  // Shares an answers cache (the engines of one session share one).
  void attach_answers(std::shared_ptr<TextAnswers> answers) { answers_ = std::move(answers); }

  // Measures a 464-byte request.
  LoramMetrics measure(const std::uint8_t* request);
  // Rebuilds the font state from a declaration list (null clears it) and
  // drops the answers measured with the old fonts.
  void register_fonts(const void* declarations);

  FontSet& fonts() { return fonts_; }
  bool requires_markdown_expansion = false;
  // Another engine that measures on this one's behalf, when there is one.
  std::shared_ptr<TextEngine> measurer;
  const std::set<std::uint32_t>& refused_markdown() const { return refused_markdown_; }

 private:
  FontSet fonts_;
  std::shared_ptr<TextAnswers> answers_;
  std::set<std::uint32_t> refused_markdown_;
};

// The runtime's entry points. A null context or request gives the zero
// answer; a null context ignores the declarations.
LoramMetrics text_measure_callback(void* context, const void* request);
void font_faces_callback(void* context, const void* declarations);

}  // namespace platform::text
