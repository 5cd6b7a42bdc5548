#include "kernel/attributes/attributes.h"

#include <gtest/gtest.h>

namespace kernel::attributes {
namespace {

TEST(AttributeTable, KeysKindsAndRetiredKeys) {
  for (std::uint16_t k : {18, 38, 80, 127, 128, 253, 395, 1000, 65535}) {
    EXPECT_EQ(attribute_storage_index(k), kNoStorage) << k;
    EXPECT_FALSE(attribute_name(k)) << k;
  }
  int live = 0, optbool = 0;
  for (std::uint16_t k = 0; k <= kLastAttributeKey; ++k) {
    if (attribute_storage_index(k) == kNoStorage) continue;
    EXPECT_EQ(attribute_storage_index(k), k);
    ++live;
    if (admits_option_bool(k)) {
      ++optbool;
      EXPECT_TRUE(attribute_kind(k) == AttributeKind::Str ||
                  attribute_kind(k) == AttributeKind::Bool)
          << k;
    }
  }
  EXPECT_EQ(live, 389);
  EXPECT_EQ(optbool, 15);
  EXPECT_EQ(attribute_name(0), "text");
  EXPECT_EQ(attribute_name(45), "popover");
  EXPECT_EQ(attribute_name(373), "navigationVisit");
  EXPECT_EQ(attribute_name(394), "selectedImage");
  EXPECT_EQ(attribute_kind(13), AttributeKind::Int);
  EXPECT_EQ(attribute_kind(36), AttributeKind::Num);
  EXPECT_EQ(attribute_kind(392), AttributeKind::Bool);
  EXPECT_EQ(attribute_kind(393), AttributeKind::Str);
}

}  // namespace
}  // namespace kernel::attributes
