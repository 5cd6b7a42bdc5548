#include "front/text/session_core.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "front/core/owner.h"
#include "front/testing/fake_host.h"
#include "platform/dispatch/main_queue.h"

namespace front::text {
namespace {

using front::testing::FakeHost;

std::shared_ptr<platform::text::TextEngine> engine() {
  auto config = platform::text::FontConfig::from_file(std::filesystem::path(ORV_TEST_DIR) / "fonts.conf");
  if (!config) throw std::runtime_error(config.error());
  return std::make_shared<platform::text::TextEngine>(*config, platform::text::FontSet::Hooks{});
}

template <typename F>
core::HostCalls::Callback as_callback(F* f) {
  return reinterpret_cast<core::HostCalls::Callback>(f);
}

class SessionCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::dispatch::adopt_main_thread());
    host = &FakeHost::install();
  }
  std::vector<std::string> setter_calls() {
    std::vector<std::string> names;
    for (const auto& call : host->calls())
      if (call.entry.starts_with("set_text") || call.entry == "set_locale_callback" || call.entry == "set_batch_hook")
        names.push_back(call.entry);
    return names;
  }
  FakeHost* host = nullptr;
};

TEST_F(SessionCoreTest, InstallsTheEngineCallbacksOnTheOwnerThread) {
  auto runtime = std::make_shared<core::Runtime>(core::RuntimeHooks{});
  auto text = engine();
  SessionCore session(runtime, text);
  EXPECT_EQ(session.text(), text);
  ASSERT_TRUE(session.register_text_callbacks(text));

  const auto& installed = host->installed;
  EXPECT_EQ(installed.measure, as_callback(&platform::text::text_measure_callback));
  EXPECT_EQ(installed.measure_context, text.get());
  EXPECT_EQ(installed.batch_hook, as_callback(&platform::text::font_faces_callback));
  EXPECT_EQ(installed.batch_context, text.get());
  EXPECT_EQ(session.registered_context(), text.get());
  EXPECT_EQ(setter_calls(), (std::vector<std::string>{"set_text_engine", "set_locale_callback",
                                                       "set_text_callback_runs", "set_text_callback_lines",
                                                       "set_text_context", "set_batch_hook"}));
  EXPECT_EQ(host->calls_off(core::Owner::shared().thread()), 0u);
}

TEST_F(SessionCoreTest, AMeasurerMeasuresForItsEngine) {
  auto runtime = std::make_shared<core::Runtime>(core::RuntimeHooks{});
  auto text = engine();
  text->measurer = engine();
  SessionCore session(runtime, text);
  ASSERT_TRUE(session.register_text_callbacks(text));
  EXPECT_EQ(host->installed.measure_context, text->measurer.get());
  EXPECT_EQ(host->installed.batch_context, text->measurer.get());

  // Replacing the engine installs the new one; the runtime's context moves.
  auto replacement = engine();
  session.set_text(replacement);
  ASSERT_TRUE(session.register_text_callbacks(replacement));
  EXPECT_EQ(host->installed.measure_context, replacement.get());
  EXPECT_EQ(session.registered_context(), replacement.get());
}

TEST_F(SessionCoreTest, NoEngineUninstallsEveryCallback) {
  auto runtime = std::make_shared<core::Runtime>(core::RuntimeHooks{});
  SessionCore session(runtime, engine());
  ASSERT_TRUE(session.register_text_callbacks(session.text()));
  ASSERT_TRUE(session.register_text_callbacks(nullptr));
  EXPECT_EQ(host->installed.measure, nullptr);
  EXPECT_EQ(host->installed.measure_context, nullptr);
  EXPECT_EQ(host->installed.batch_hook, nullptr);
  EXPECT_EQ(session.registered_context(), nullptr);
}

TEST_F(SessionCoreTest, TheInstalledEngineOutlivesTheCallerShare) {
  auto runtime = std::make_shared<core::Runtime>(core::RuntimeHooks{});
  SessionCore session(runtime, nullptr);
  std::weak_ptr<platform::text::TextEngine> watch;
  {
    auto text = engine();
    watch = text;
    ASSERT_TRUE(session.register_text_callbacks(text));
  }
  // The runtime may still call the engine: the core keeps it.
  EXPECT_FALSE(watch.expired());
  ASSERT_TRUE(session.register_text_callbacks(nullptr));
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace front::text
