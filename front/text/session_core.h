#pragma once
// A session's runtime paired with its text engine. The runtime measures text
// by calling back into the engine on the owner thread; the core installs
// those callbacks and keeps the engine they point at alive for as long as
// the runtime may call them.

#include <memory>

#include "front/core/runtime.h"
#include "platform/text/engine.h"

namespace front::text {

class SessionCore {
 public:
  SessionCore(std::shared_ptr<core::Runtime> runtime, std::shared_ptr<platform::text::TextEngine> text);

  core::Runtime& runtime() const { return *runtime_; }
  const std::shared_ptr<platform::text::TextEngine>& text() const { return text_; }
  // Replaces the session's engine; its callbacks are installed separately.
  void set_text(std::shared_ptr<platform::text::TextEngine> text) { text_ = std::move(text); }

  // Installs `engine`'s measurement callback and its font-face hook in the
  // runtime. Their context is the engine's measurer when it has one, else the
  // engine itself. Answers false when the owner refused a hop; whatever the
  // runtime was last given stays alive while it may be called.
  bool register_text_callbacks(const std::shared_ptr<platform::text::TextEngine>& engine);
  // The engine the runtime's callbacks were last given as their context.
  const platform::text::TextEngine* registered_context() const { return registered_context_.get(); }

 private:
  // The contexts are declared first so that they outlive this core's share of
  // the runtime that calls them.
  std::shared_ptr<platform::text::TextEngine> registered_context_;
  std::shared_ptr<platform::text::TextEngine> previous_context_;
  std::shared_ptr<platform::text::TextEngine> text_;
  std::shared_ptr<core::Runtime> runtime_;
};

}  // namespace front::text
