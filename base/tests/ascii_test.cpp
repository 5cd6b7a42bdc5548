#include "base/ascii.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Ascii, OnlyTheLettersAToZChangeCase) {
  EXPECT_EQ(ascii_lower("Content-Type: ÄB[@]"), "content-type: Äb[@]");
  EXPECT_TRUE(ascii_iequals("Sec-WebSocket-Accept", "sec-websocket-accept"));
  EXPECT_FALSE(ascii_iequals("Ä", "ä"));  // UTF-8 bytes compare as they are
  EXPECT_FALSE(ascii_iequals("inf", "infinity"));
  EXPECT_FALSE(ascii_iequals("[", "{"));  // '[' + 32 is '{': no arithmetic beyond A-Z
}

}  // namespace
}  // namespace base
