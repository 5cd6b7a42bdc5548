#include "platform/text/engine.h"

#include <array>
#include <cstring>

namespace platform::text {

LoramMetrics TextEngine::measure(const std::uint8_t* request) {
  const auto decoded = spec_from_request(request, requires_markdown_expansion);
  if (decoded.refused_markup) {
    std::uint32_t node = 0;
    std::memcpy(&node, request, 4);
    refused_markdown_.insert(node);
    return {};  // nothing to measure, and nothing worth keeping
  }
  float width = 0;
  std::memcpy(&width, request + 328, 4);
  if (answers_ && answers_->limit() > 0)
    return measure_cached(fonts_, *answers_, decoded.spec, double(width));
  return measure_spec(fonts_, decoded.spec, double(width));
}

void TextEngine::register_fonts(const void* declarations) {
  fonts_.register_fonts(convert_declarations(declarations));
  if (answers_) answers_->remove_all();
}

LoramMetrics text_measure_callback(void* context, const void* request) {
  if (context == nullptr || request == nullptr) return {};
  // The request is copied before anything reads it.
  std::array<std::uint8_t, kMeasureRequestBytes> copy{};
  std::memcpy(copy.data(), request, copy.size());
  return static_cast<TextEngine*>(context)->measure(copy.data());
}

void font_faces_callback(void* context, const void* declarations) {
  if (context == nullptr) return;
  static_cast<TextEngine*>(context)->register_fonts(declarations);
}

}  // namespace platform::text
