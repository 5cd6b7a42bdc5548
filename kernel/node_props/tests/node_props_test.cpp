#include "kernel/node_props/node_props.h"

#include <gtest/gtest.h>

namespace kernel::node_props {
namespace {

TEST(PropSchema, KeysKindsAndRetiredKeys) {
  for (std::uint16_t k : {18, 38, 80, 127, 128, 253, 395, 1000, 65535}) {
    EXPECT_EQ(prop_storage_index(k), kNoStorage) << k;
    EXPECT_FALSE(prop_name(k)) << k;
  }
  int live = 0, optbool = 0;
  for (std::uint16_t k = 0; k <= kLastPropKey; ++k) {
    if (prop_storage_index(k) == kNoStorage) continue;
    EXPECT_EQ(prop_storage_index(k), k);
    ++live;
    if (admits_option_bool(k)) {
      ++optbool;
      EXPECT_TRUE(prop_kind(k) == PropKind::Str || prop_kind(k) == PropKind::Bool) << k;
    }
  }
  EXPECT_EQ(live, 389);
  EXPECT_EQ(optbool, 15);
  EXPECT_EQ(prop_name(0), "text");
  EXPECT_EQ(prop_name(45), "popover");
  EXPECT_EQ(prop_name(373), "navigationVisit");
  EXPECT_EQ(prop_name(394), "selectedImage");
  EXPECT_EQ(prop_kind(13), PropKind::Int);
  EXPECT_EQ(prop_kind(36), PropKind::Num);
  EXPECT_EQ(prop_kind(392), PropKind::Bool);
  EXPECT_EQ(prop_kind(393), PropKind::Str);
}

}  // namespace
}  // namespace kernel::node_props
