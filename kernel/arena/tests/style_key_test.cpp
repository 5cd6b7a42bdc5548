#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/fault.h"
#include "kernel/arena/style_key.h"
#include "kernel/style/parser.h"

namespace kernel::arena {
namespace {

namespace prop = kernel::style::prop;

std::string key_of(const style::ComputedStyle& s, style::PropertyId p) {
  std::string k;
  write_property_key_bytes(s, p, k);
  return k;
}

TEST(StyleKeys, EveryExtendedAndVisualPropertyHasBytes) {
  style::ComputedStyle bare;
  style::StyleRecord with_blocks;
  // Writing a default value makes private blocks holding the defaults.
  style::write_field(with_blocks.style, prop::zoom) = 1.0f;
  style::write_field(with_blocks.style, prop::rotate) = 0.0f;
  int keyed = 0;
  for (unsigned id = 0; id < style::kPropertyCount; ++id) {
    auto p = static_cast<style::PropertyId>(id);
    auto block = static_cast<style::BlockId>(style::kPropertyBlock[p]);
    if (block != style::BlockId::Extended && block != style::BlockId::Visual) continue;
    EXPECT_EQ(key_of(bare, p), key_of(with_blocks.style, p)) << style::property_name(p);
    ++keyed;
  }
  EXPECT_EQ(keyed, 200);
  std::string message;
  EXPECT_FALSE(base::catch_internal_fault([&] { (void)key_of(bare, prop::width); }, message));
  EXPECT_FALSE(base::catch_internal_fault([&] { (void)key_of(bare, 400); }, message));
}

TEST(StyleKeys, ValuesThatDifferKeyDifferently) {
  style::StyleRecord a, b;
  style::write_field(a.style, prop::z_index) = style::ZIndex{true, 3};
  style::write_field(b.style, prop::z_index) = style::ZIndex{true, 4};
  EXPECT_NE(key_of(a.style, prop::z_index), key_of(b.style, prop::z_index));
  style::write_field(a.style, prop::z_index) = style::ZIndex{false, 3};
  style::write_field(b.style, prop::z_index) = style::ZIndex{false, 4};
  EXPECT_EQ(key_of(a.style, prop::z_index), key_of(b.style, prop::z_index));

  ASSERT_TRUE(style::parse_style_value(a, prop::transform, style::StyleInput::text("scale(2)")));
  EXPECT_NE(key_of(a.style, prop::transform), key_of(b.style, prop::transform));

  style::StyleRecord anchored;
  ASSERT_TRUE(style::parse_style_value(anchored, prop::anchor_top, style::StyleInput::text("anchor(center)")));
  std::string k = key_of(anchored.style, prop::anchor_top);
  std::uint32_t len = 0;
  std::memcpy(&len, k.data(), 4);
  EXPECT_EQ(len, 14u);
  EXPECT_EQ(k.substr(4), "anchor(center)");
}

}  // namespace
}  // namespace kernel::arena
