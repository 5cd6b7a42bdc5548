#include "textflow/style/readers.h"

#include <gtest/gtest.h>

namespace textflow::style {
namespace {

TEST(ShapeOutsideReader, InstalledOnceAndRead) {
  namespace ks = kernel::style;
  EXPECT_TRUE(install_shape_outside_reader());
  EXPECT_FALSE(install_shape_outside_reader());
  auto v = ks::read_external(ks::ExternalGrammar::ShapeOutside, "circle(10px at center)");
  ASSERT_TRUE(v);
  const auto* s = dynamic_cast<const ShapeOutsideStyleValue*>(v.get());
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(std::holds_alternative<shape_value::Circle>(s->shape.v));
  EXPECT_FALSE(ks::read_external(ks::ExternalGrammar::ShapeOutside, "square(1px)"));
}

}  // namespace
}  // namespace textflow::style
