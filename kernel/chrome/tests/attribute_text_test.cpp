#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "kernel/attributes/attributes.h"
#include "kernel/chrome/attribute_text.h"

namespace kernel::chrome {
namespace {

namespace key = kernel::attributes::key;

TEST(AttributeText, KeysAndTypes) {
  EXPECT_FALSE(attribute_key_from_u16(18));
  EXPECT_EQ(attribute_key_from_u16(17), 17);
  EXPECT_FALSE(attribute_key_from_u16(395));
  for (std::uint16_t retired : {18, 38, 80, 127, 128, 253}) EXPECT_FALSE(attribute_key_from_u16(retired));
  int named = 0;
  for (std::uint16_t k = 0; k <= 394; ++k) named += attribute_key_from_u16(k).has_value();
  EXPECT_EQ(named, 395 - 6);
  EXPECT_EQ(attribute_value_type(key::listRows), 1);
  EXPECT_EQ(attribute_value_type(key::accessibilityRole), 0);
}

TEST(AttributeText, NumberTexts) {
  std::array<std::string_view, 3> sides = {"left", "center", "right"};
  EXPECT_TRUE(number_text_admitted(sides, false, "  center "));
  EXPECT_FALSE(number_text_admitted(sides, false, "middle"));
  EXPECT_TRUE(number_text_admitted({}, false, "10"));
  EXPECT_TRUE(number_text_admitted({}, false, "10px"));
  EXPECT_TRUE(number_text_admitted({}, false, " 50% "));
  EXPECT_FALSE(number_text_admitted({}, false, "abc"));
  EXPECT_FALSE(number_text_admitted({}, false, ""));
  EXPECT_TRUE(number_text_admitted({}, true, "10 20,30"));
  EXPECT_TRUE(number_text_admitted({}, true, "10,,20"));
  EXPECT_FALSE(number_text_admitted({}, true, ""));
  EXPECT_FALSE(number_text_admitted({}, true, " , "));
  EXPECT_FALSE(number_text_admitted({}, true, "10 abc"));
}

TEST(AttributeText, ByteReads) {
  std::vector<std::uint8_t> bytes = {7, 0x78, 0x56, 0x34, 0x12, 1, 2, 3};
  ByteCursor c{bytes};
  EXPECT_EQ(read_byte(c), 7);
  EXPECT_EQ(read_u32_le(c), 0x12345678u);
  auto short_read = read_u32_le(c);
  ASSERT_FALSE(short_read);
  EXPECT_EQ(short_read.error(), (TruncatedRead{4, 3}));
  EXPECT_EQ(c.position, 5u);
  EXPECT_EQ(read_byte(c), 1);
  EXPECT_EQ(read_byte(c), 2);
  EXPECT_EQ(read_byte(c), 3);
  EXPECT_EQ(read_byte(c).error(), (TruncatedRead{1, 0}));
}

}  // namespace
}  // namespace kernel::chrome
