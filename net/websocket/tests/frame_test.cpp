#include "net/websocket/frame.h"

#include <gtest/gtest.h>

#include <string>

namespace websocket {
namespace {

TEST(WebSocketFrame, EncodesAndDecodes) {
  for (std::size_t n : {0u, 125u, 126u, 65535u, 65536u}) {
    std::string payload(n, 'p');
    std::string wire = encode_frame(Opcode::Binary, payload, 0x01020304u);
    Frame frame;
    std::string partial = wire.substr(0, wire.size() - 1);
    EXPECT_EQ(decode_frame(partial, 1 << 20, frame), Decode::NeedMore);
    ASSERT_EQ(decode_frame(wire, 1 << 20, frame), Decode::Frame) << n;
    EXPECT_EQ(frame.payload, payload);
    EXPECT_TRUE(wire.empty());
  }
  std::string big = encode_frame(Opcode::Text, std::string(100, 'x'), std::nullopt);
  Frame f;
  EXPECT_EQ(decode_frame(big, 99, f), Decode::TooLong);
  std::string bad("\x89\x7e\x00\x80", 4);  // a ping longer than 125
  EXPECT_EQ(decode_frame(bad, 1 << 20, f), Decode::Malformed);
  EXPECT_EQ(accept_for("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

// The example frames of RFC 6455 section 5.7, and heads that must be refused.
TEST(WebSocketFrame, HeadsOfTheStandardsExamplesAndBadOnes) {
  std::string masked("\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58", 11);
  FrameHead head;
  ASSERT_EQ(decode_head(masked, 1 << 20, head), Decode::Frame);
  EXPECT_EQ(head.size, 6u);
  EXPECT_EQ(head_size(0x81, 0x85), 6u);
  EXPECT_TRUE(head.masked);
  EXPECT_EQ(head.length, 5u);
  Frame frame;
  ASSERT_EQ(decode_frame(masked, 1 << 20, frame), Decode::Frame);
  EXPECT_EQ(frame.payload, "Hello");
  EXPECT_EQ(encode_frame(Opcode::Text, "Hello", 0x37fa213du), std::string("\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58", 11));
  EXPECT_EQ(encode_frame(Opcode::Text, "Hel", std::nullopt), std::string("\x81\x03Hel", 5));
  std::string first("\x01\x03Hel", 5);
  ASSERT_EQ(decode_frame(first, 1 << 20, frame), Decode::Frame);
  EXPECT_FALSE(frame.fin);
  EXPECT_EQ(head_size(0x82, 0x7f), 10u);
  EXPECT_EQ(head_size(0x82, 0xfe), 8u);

  struct Case {
    std::string bytes;
    Decode want;
  };
  const Case cases[] = {
      {std::string("\x81", 1), Decode::NeedMore},
      {std::string("\x82\x7e\x01", 3), Decode::NeedMore},
      {std::string("\x82\xfe\x01\x00\xaa", 5), Decode::NeedMore},  // mask key not all there
      {std::string("\xc1\x00", 2), Decode::Malformed},             // an extension bit
      {std::string("\x83\x00", 2), Decode::Malformed},             // a reserved opcode
      {std::string("\x09\x00", 2), Decode::Malformed},             // a fragmented ping
      {std::string("\x82\x7f\x80\x00\x00\x00\x00\x00\x00\x00", 10), Decode::Malformed},  // 64th bit
      {std::string("\x82\x7f\x00\x00\x00\x01\x00\x00\x00\x00", 10), Decode::TooLong},
  };
  for (const auto& c : cases) {
    FrameHead h;
    EXPECT_EQ(decode_head(c.bytes, 1 << 20, h), c.want) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace websocket
