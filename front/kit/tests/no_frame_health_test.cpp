#include "front/kit/no_frame_health.h"

#include <gtest/gtest.h>

namespace front::kit {
namespace {

using core::BatchValue;
using core::ValueMap;

TEST(NoFrameHealth, Explanations) {
  struct Case {
    std::optional<std::string> mode;
    const char* title;
  } cases[] = {{std::nullopt, "Frame Health Is Unavailable"},
               {"off", "Frame Health Is Off"},
               {"Off", "Frame Health Is Unavailable"},
               {"on", "Frame Health Is Unavailable"}};
  for (const auto& c : cases) EXPECT_EQ(NoFrameHealth(c.mode).explanation().title, c.title);
}

TEST(NoFrameHealth, Records) {
  NoFrameHealth fh(std::nullopt);
  auto m = fh.metrics(ValueMap{{"format", BatchValue("x")}, {"session", BatchValue(3)}});
  EXPECT_EQ(*m.find("format")->string(), "x");
  EXPECT_EQ(*m.find("session")->number(), 3);
  EXPECT_EQ(*m.find("error")->string(), "collection-disabled");
  int calls = 0;
  std::string json;
  fh.report({}, [&](const std::string& bytes) {
    ++calls;
    json = bytes;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(json.find("\"available\""), 1u);  // keys in ascending order
  EXPECT_LT(json.find("\"error\""), json.find("\"format\""));
  auto live = fh.live_facts();
  EXPECT_TRUE(live.find("ui")->is_equal(BatchValue(fh.overlay())));
  EXPECT_EQ(*live.find("unavailableReason")->string(), fh.explanation().message);
  EXPECT_EQ(*fh.track({}).find("format")->string(), "loram.frame-health.track/1");
  EXPECT_FALSE(*fh.capture().find("capture")->boolean());
}

}  // namespace
}  // namespace front::kit
