// The pasteboard and link helpers.

#include <gtest/gtest.h>

#include "orvanel/data/agents/desktop_links.h"
#include "orvanel/data/agents/tests/env_scope.h"

namespace orvanel::agents {
namespace {

TEST(DesktopLinks, CopiesAndOpens) {
  EnvScope agent("LORAM_AGENT", nullptr);
  platform::MemoryPasteboard board;
  copy_to_pasteboard(&board, "");
  EXPECT_EQ(board.text(), "");  // an empty text is still copied
  copy_to_pasteboard(&board, "https://example.com/mcp");
  EXPECT_EQ(board.text(), "https://example.com/mcp");

  platform::RecordingOpener opener;
  EXPECT_TRUE(open_url(&opener, "https://claude.ai/settings/connectors"));
  EXPECT_EQ(open_url(&opener, "https://a b").error(), "Not a valid URL: https://a b");
  EXPECT_EQ(open_url(&opener, "x%zz").error(), "Not a valid URL: x%zz");
  EXPECT_EQ(open_url(&opener, "-flag").error(), "Couldn't open -flag.");  // the opener refuses option-like targets
  EXPECT_EQ(open_url(nullptr, "https://x").error(), "NSWorkspace unavailable.");
  EXPECT_EQ(opener.opened(), (std::vector<std::string>{"https://claude.ai/settings/connectors"}));
}

TEST(DesktopLinks, AutomationTouchesNothing) {
  EnvScope agent("LORAM_AGENT", "");
  platform::MemoryPasteboard board;
  copy_to_pasteboard(&board, "secret");
  EXPECT_FALSE(board.text());
  platform::RecordingOpener opener;
  EXPECT_TRUE(open_url(&opener, "not a url"));
  EXPECT_TRUE(opener.opened().empty());
}

}  // namespace
}  // namespace orvanel::agents
