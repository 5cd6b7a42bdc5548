#include "front/text/session_core.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "front/core/owner.h"
#include "front/inline/date_text.h"
#include "front/inline/inline_boxes.h"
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
      if (call.entry.starts_with("set_") && call.entry != "set_options" && call.entry != "set_log_sink")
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
  EXPECT_EQ(installed.locale, as_callback(&inline_text::date_text_callback));
  EXPECT_EQ(installed.line_bottoms, as_callback(&inline_text::line_bottoms_callback));
  EXPECT_EQ(installed.inline_box, as_callback(&inline_text::inline_box_callback));
  EXPECT_EQ(setter_calls(),
            (std::vector<std::string>{"set_text_engine", "set_locale_callback", "set_line_bottoms_callback",
                                      "set_inline_box_callback", "set_text_callback_runs", "set_text_callback_lines",
                                      "set_text_context", "set_batch_hook"}));
  EXPECT_EQ(host->calls_off(core::Owner::shared().thread()), 0u);
}

TEST_F(SessionCoreTest, TheInstalledCallbacksAnswerThroughTheirContext) {
  auto runtime = std::make_shared<core::Runtime>(core::RuntimeHooks{});
  auto text = engine();
  SessionCore session(runtime, text);
  ASSERT_TRUE(session.register_text_callbacks(text));
  const auto& installed = host->installed;
  ASSERT_NE(installed.inline_box, nullptr);
  ASSERT_NE(installed.line_bottoms, nullptr);
  ASSERT_NE(installed.locale, nullptr);

  // The runtime calls them back with the context it was given; a request it
  // cannot read is answered with no values, not a crash.
  using Floats = std::uint64_t (*)(void*, const void*, float*, std::uint64_t);
  float out[4] = {};
  EXPECT_EQ(reinterpret_cast<Floats>(installed.inline_box)(installed.measure_context, nullptr, out, 4), 0u);
  EXPECT_EQ(reinterpret_cast<Floats>(installed.line_bottoms)(installed.measure_context, nullptr, out, 4), 0u);
  EXPECT_EQ(reinterpret_cast<Floats>(installed.inline_box)(nullptr, out, out, 4), 0u);

  // The date-text entry words a real date.
  const std::string mode = "date-medium", locale = "en-US", zone = "UTC";
  inline_text::DateTextRequest request;
  request.date = 1'773'446'400'000.0;  // 2026-03-14, midnight UTC
  request.mode = mode.data();
  request.modeLength = mode.size();
  request.locale = locale.data();
  request.localeLength = locale.size();
  request.timeZone = zone.data();
  request.timeZoneLength = zone.size();
  using Words = std::uint64_t (*)(void*, const inline_text::DateTextRequest*, std::uint8_t*, std::uint64_t);
  std::uint8_t words[32] = {};
  const auto length = reinterpret_cast<Words>(installed.locale)(nullptr, &request, words, sizeof words);
  ASSERT_LE(length, sizeof words);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(words), length), "Mar 14, 2026");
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
  EXPECT_EQ(host->installed.line_bottoms, nullptr);
  EXPECT_EQ(host->installed.inline_box, nullptr);
  // Date texts need no engine: they are still worded.
  EXPECT_EQ(host->installed.locale, as_callback(&inline_text::date_text_callback));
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
