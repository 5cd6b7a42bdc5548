#include "kernel/attributes/debug_name.h"

#include <gtest/gtest.h>

namespace kernel::attributes {
namespace {

TEST(AttributeDebugName, WritesUpperCamelCase) {
  struct Case {
    AttributeKey key;
    std::string_view text;
  };
  const Case cases[] = {
      {0, "Text"}, {1, "ImageSource"}, {3, "AccessibilityLabel"}, {18, ""}, {394, "SelectedImage"}, {395, ""}, {65535, ""},
  };
  for (const Case& c : cases) {
    std::string out = "<";
    write_attribute_debug_name(c.key, out);
    EXPECT_EQ(out, "<" + std::string(c.text)) << c.key;
  }
}

}  // namespace
}  // namespace kernel::attributes
