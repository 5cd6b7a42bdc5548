#include "runner/session/call_scan.h"

#include <gtest/gtest.h>

#include "plan/plan.h"
#include "plan/testing/assembler.h"
#include "plan/testing/builder.h"

namespace runner {
namespace {

TEST(CallScans, FindNamedMembersAndRememberTheFind) {
  plan::testing::PlanBuilder b;
  auto ids = [&](std::string_view s) { return b.str(s); };
  auto with_call = b.code(plan::testing::assemble(R"(
      Number 1
      Command "setScheme" 2
      Unit
      Return
  )", ids));
  auto without = b.code(plan::testing::assemble(R"(
      Unit
      Command "other" 0
      Return
  )", ids));
  plan::Plan p = b.build();

  CallScan scheme;
  int asked = 0;
  auto is_scheme = [&](std::string_view name, std::uint64_t) {
    ++asked;
    return is_set_scheme(name);
  };
  EXPECT_FALSE(scan_calls(p, without, is_scheme, scheme));
  EXPECT_TRUE(scan_calls(p, with_call, is_scheme, scheme));
  int after_find = asked;
  EXPECT_TRUE(scan_calls(p, without, is_scheme, scheme));  // remembered
  EXPECT_EQ(asked, after_find);

  CallScan locale;
  EXPECT_FALSE(scan_calls(p, with_call, [](std::string_view n, std::uint64_t) { return is_set_locale(n); }, locale));
  std::uint64_t operand = 0;
  CallScan any;
  scan_calls(p, with_call, [&](std::string_view, std::uint64_t o) { operand = o; return true; }, any);
  EXPECT_EQ(operand, 2u);
}

}  // namespace
}  // namespace runner
