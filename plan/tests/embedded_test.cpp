#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "plan/embedded.h"
#include "plan/writer.h"

// The sample plan image, carried in this program's own plan section.
asm(".pushsection __loram_plan,\"a\",@progbits\n"
    ".incbin \"" ORV_EMBEDDED_SAMPLE
    "\"\n"
    ".popsection\n");

namespace plan {
namespace {

TEST(EmbeddedPlan, ReadsFromTheProgramsOwnSectionInBorrowedMode) {
  auto backing = embedded_plan_section();
  ASSERT_TRUE(backing.has_value());
  auto file = base::read_file(ORV_EMBEDDED_SAMPLE);
  ASSERT_TRUE(file);
  ASSERT_EQ(backing->bytes().size(), file->size());

  auto plan = read_plan(*backing, "embedded");
  ASSERT_TRUE(plan) << error_text(plan.error());
  EXPECT_TRUE(plan->strings.borrowed());
  EXPECT_TRUE(plan->nodes.is_raw());
  EXPECT_TRUE(plan->code.is_borrowed());
  // Texts point into the section itself.
  const auto name = expect_plan_string(*plan, plan->slots[0].name);
  EXPECT_EQ(name, "count");
  EXPECT_GE(reinterpret_cast<const std::uint8_t*>(name.data()), backing->bytes().data());
  EXPECT_LT(reinterpret_cast<const std::uint8_t*>(name.data()),
            backing->bytes().data() + backing->bytes().size());

  const auto image = write_plan(*plan);
  EXPECT_EQ(std::string(image.begin(), image.end()), *file);
}

}  // namespace
}  // namespace plan
