// The pasteboard and the openers.

#include <gtest/gtest.h>

#include "platform/desktop/desktop.h"

namespace platform {
namespace {

TEST(Pasteboard, HoldsTheLastText) {
  MemoryPasteboard p;
  EXPECT_FALSE(p.text());
  EXPECT_TRUE(p.set_text("one"));
  EXPECT_TRUE(p.set_text("two"));
  EXPECT_EQ(p.text(), "two");
}

TEST(Opener, RefusesTargetsThatReadAsOptions) {
  RecordingOpener o;
  EXPECT_FALSE(o.open(""));
  EXPECT_FALSE(o.open("--help"));
  EXPECT_FALSE(o.open(std::string_view("a\0b", 3)));
  EXPECT_TRUE(o.open("https://example.com/a b"));
  EXPECT_EQ(o.opened(), std::vector<std::string>{"https://example.com/a b"});
  XdgOpener x;
  EXPECT_FALSE(x.open("-x"));
}

}  // namespace
}  // namespace platform
