#include "front/text/session_core.h"

#include "base/fault.h"
#include "front/inline/date_text.h"
#include "front/inline/inline_boxes.h"

namespace front::text {

namespace {

template <typename F>
core::HostCalls::Callback callback(F* function) {
  return reinterpret_cast<core::HostCalls::Callback>(function);
}

}  // namespace

SessionCore::SessionCore(std::shared_ptr<core::Runtime> runtime, std::shared_ptr<platform::text::TextEngine> text)
    : text_(std::move(text)), runtime_(std::move(runtime)) {
  base::check(runtime_ != nullptr, "a session core needs a runtime");
}

bool SessionCore::register_text_callbacks(const std::shared_ptr<platform::text::TextEngine>& engine) {
  std::shared_ptr<platform::text::TextEngine> context = engine && engine->measurer ? engine->measurer : engine;
  core::Runtime::TextEngineCallbacks callbacks;
  // The date texts need no engine: that callback stays installed without one.
  callbacks.localeFormat = callback(&inline_text::date_text_callback);
  if (context) {
    callbacks.measure = callback(&platform::text::text_measure_callback);
    callbacks.lineBottoms = callback(&inline_text::line_bottoms_callback);
    callbacks.inlineBox = callback(&inline_text::inline_box_callback);
  }
  const bool engine_set = runtime_->set_text_engine(callbacks, context.get());
  const bool hook_set =
      runtime_->set_batch_hook(context ? callback(&platform::text::font_faces_callback) : nullptr, context.get());
  if (engine_set && hook_set) {
    previous_context_.reset();
  } else if (engine_set || hook_set) {
    // One callback still points at the old context: keep it alive too.
    if (registered_context_) previous_context_ = std::move(registered_context_);
  } else {
    return false;  // nothing changed in the runtime
  }
  registered_context_ = std::move(context);
  return engine_set && hook_set;
}

}  // namespace front::text
