#include "plan/fns.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "plan/testing/assembler.h"
#include "plan/testing/builder.h"

namespace plan {
namespace {

using testing::assemble;
using testing::PlanBuilder;

// A plan under construction whose code is written in assembler text.
struct CodePlan {
  PlanBuilder b;
  std::uint32_t num = b.number_type();
  int roots = 0;

  CodeRange code(std::string_view text) { return b.code(assemble(text)); }
  std::uint32_t fn(std::string_view text, std::uint16_t arity = 0) {
    return b.fn(arity, code(text));
  }
  // A code field (a slot's initial value) running `text`.
  void root(std::string_view text) { b.slot(fmt::format("s{}", roots++), num, code(text)); }
  std::uint32_t derive(std::string_view text, bool unsettled) {
    return b.derive(fmt::format("d{}", b.plan().derives.size()), num, code(text), unsettled);
  }
  std::string check() {
    auto r = b.validate();
    return r ? "ok" : error_text(r.error());
  }
};

std::string call(std::uint32_t f, std::uint32_t base = 0) {
  return fmt::format("CallFn {} {}\n", f, base);
}

TEST(FunctionAnalysisTest, CallsAndReachability) {
  CodePlan p;
  p.fn("Unit\nReturn");
  p.fn(call(0) + "Return");
  p.root(call(1) + "Return");
  EXPECT_EQ(p.check(), "ok");

  CodePlan unreached;
  unreached.fn("Unit\nReturn");
  unreached.fn("None\nReturn");
  unreached.root(call(1) + "Return");
  EXPECT_EQ(unreached.check(), "FnUnreached { row: 0 }");

  CodePlan no_value;
  no_value.fn("Unit\nReturn");
  no_value.b.add(FnRow{.arity = 0, .value = false, .body = no_value.code("Unit\nReturn")});
  no_value.root(call(0) + "Return");
  EXPECT_EQ(no_value.check(), "FnValue { row: 1 }");

  struct Case {
    const char* name;
    std::string body;
    const char* error;
  };
  Case cases[] = {
      {"calls itself", call(1) + "Return", "FnOrder { pc: 0, callee: 1 }"},
      {"early return", "Return\nUnit\nReturn", "EarlyReturn { pc: 0 }"},
      {"jump to the body's end", "Jump 6\nReturn", "BadJump { pc: 0, target: 6 }"},
      {"jump to the final return", "Jump 5\nReturn", ""},
      {"locals past 16 bits", call(0, 65535) + "Return", "LocalOverflow { pc: 0 }"},
      {"locals just fit", call(0, 65534) + "Return", ""},
  };
  for (const Case& c : cases) {
    CodePlan q;
    q.fn("LoadLocal 1\nReturn");  // high-water mark 1
    q.fn(c.body);
    q.root(call(1) + call(0) + "Return");
    std::string want = *c.error ? fmt::format(
                                      "BadCode {{ table: \"fns\", row: 1, field: \"body\", "
                                      "error: {} }}",
                                      c.error)
                                : "ok";
    EXPECT_EQ(q.check(), want) << c.name;
  }
  // The root's own call with a base past 16 bits.
  CodePlan root_locals;
  root_locals.fn("LoadLocal 1\nReturn");
  root_locals.root(call(0, 65535) + "Return");
  EXPECT_EQ(root_locals.check(),
            "BadCode { table: \"slots\", row: 0, field: \"init\", error: LocalOverflow { pc: 0 } "
            "}");
}

TEST(FunctionAnalysisTest, DepthAndEntries) {
  for (int n : {33, 34}) {
    CodePlan p;
    p.fn("Unit\nReturn");
    for (int i = 1; i < n; ++i)
      p.fn(call(i - 1) + "Return");
    p.root(call(n - 1) + "Return");
    EXPECT_EQ(p.check(), n == 33 ? "ok"
                                 : "BadCode { table: \"fns\", row: 33, field: \"body\", error: "
                                   "FnDepth { pc: 0 } }");
  }
  // Each function calls the one before twice: function k's tree holds 2^(k+1) - 1 bodies.
  CodePlan p;
  p.fn("Unit\nReturn");
  for (int i = 1; i <= 16; ++i)
    p.fn(call(i - 1) + call(i - 1) + "Return");
  p.root(call(16) + "Return");
  EXPECT_EQ(p.check(),
            "BadCode { table: \"fns\", row: 16, field: \"body\", error: FnEntries { pc: 7 } }");
}

TEST(FunctionAnalysisTest, ExpandedSizeOfACodeField) {
  // Function 15 expands to 2^15 copies of a 70,000-byte body; two calls of it
  // pass 2^32 bytes.
  CodePlan p;
  std::vector<std::uint8_t> big(70'000, static_cast<std::uint8_t>(Opcode::Unit));
  big.push_back(static_cast<std::uint8_t>(Opcode::Return));
  p.b.fn(0, p.b.code(big));
  for (int i = 1; i <= 15; ++i)
    p.fn(call(i - 1) + call(i - 1) + "Return");
  p.root(call(15) + "Return");
  EXPECT_EQ(p.check(), "ok");
  p.root(call(15) + call(15) + "Return");
  EXPECT_EQ(p.check(),
            "BadCode { table: \"slots\", row: 1, field: \"init\", error: ExpandedOverflow { pc: 7 "
            "} }");
}

TEST(FunctionAnalysisTest, UnsettledDeriveOrder) {
  struct Case {
    const char* name;
    std::string body;  // of derive 3
    const char* result;
  };
  Case cases[] = {
      {"reads itself", "LoadDerive 3\nReturn", "DeriveOrder { row: 3, dependency: 3 }"},
      {"reads a later one", "LoadDerive 5\nReturn", "DeriveOrder { row: 3, dependency: 5 }"},
      {"reads an earlier one", "LoadDerive 1\nReturn", "ok"},
      {"a settled one is no dependency", "LoadDerive 4\nReturn", "ok"},
      {"through a function", call(0) + "Return", "DeriveOrder { row: 3, dependency: 5 }"},
  };
  for (const Case& c : cases) {
    CodePlan p;
    p.fn("LoadDerive 5\nReturn");
    p.root(call(0) + "Return");
    for (int d = 0; d < 6; ++d)
      p.derive(d == 3 ? c.body : "Unit\nReturn", d != 4 && d != 0);
    EXPECT_EQ(p.check(), c.result) << c.name;
  }
  CodePlan owned;
  owned.derive("Unit\nReturn", false);
  owned.b.plan().derives[0].owner = 0;
  owned.b.add(RegionRow{.kind = RegionKind::Each,
                        .subject = owned.code("Unit\nReturn"),
                        .key = owned.code("Unit\nReturn"),
                        .arms = {0, 1}});
  owned.b.add(ArmRow{.region = 0});
  EXPECT_EQ(owned.check(), "BadReference { table: \"derives\", row: 0, field: \"owner\" }");
  CodePlan cached;
  cached.derive("Unit\nReturn", false);
  cached.b.plan().derives[0].cached = true;
  EXPECT_EQ(cached.check(), "BadReference { table: \"derives\", row: 0, field: \"cached\" }");
}

TEST(FunctionAnalysisTest, CodeFieldsAreCheckedThroughThePlan) {
  CodePlan p;
  p.root("Str 99\nReturn");
  EXPECT_EQ(p.check(),
            "BadCode { table: \"slots\", row: 0, field: \"init\", error: BadIndex { pc: 0, table: "
            "\"strings\", index: 99 } }");
}

TEST(ForwardingBodyTest, FollowsDerivesAndFunctions) {
  CodePlan p;
  std::uint32_t work = p.fn("Unit\nReturn");
  std::uint32_t one_arg = p.fn(call(work) + "Return", 1);
  p.b.add(ArmRow{});  // not validated here
  std::uint32_t d0 = p.derive(call(work) + "Return", true);
  p.b.plan().derives[d0].owner = 0;
  std::uint32_t d1 = p.derive(fmt::format("LoadDerive {}\nReturn", d0), true);
  std::uint32_t settled = p.derive("None\nReturn", false);
  const Plan& plan = p.b.plan();
  auto bytes = [&](std::string_view text) { return assemble(text); };
  auto body_of = [&](CodeRange r) { return plan.code.bytes().subspan(r.start, r.length); };

  auto start = bytes(fmt::format("LoadDerive {}\nReturn", d1));
  ForwardedBody f = resolve_forwarding_body(plan, start);
  EXPECT_EQ(f.code.data(), body_of(plan.fns[work].body).data());
  EXPECT_EQ(f.owner, ForwardedBody::Owner::Some);
  EXPECT_EQ(f.owner_row, 0u);

  auto direct = bytes(fmt::format("LoadDerive {}\nReturn", d1 + 0));
  f = resolve_forwarding_body(plan, body_of(plan.derives[d1].body));
  EXPECT_EQ(f.owner, ForwardedBody::Owner::Some);

  auto to_settled = bytes(fmt::format("LoadDerive {}\nReturn", settled));
  f = resolve_forwarding_body(plan, to_settled);
  EXPECT_EQ(f.code.data(), to_settled.data());
  EXPECT_EQ(f.owner, ForwardedBody::Owner::NoneReached);

  auto with_arity = bytes(call(one_arg) + "Return");
  f = resolve_forwarding_body(plan, with_arity);
  EXPECT_EQ(f.code.data(), with_arity.data());
  EXPECT_EQ(f.owner, ForwardedBody::Owner::NoneReached);
  (void)direct;
}

TEST(ForwardingBodyTest, StopsAfter64Steps) {
  for (int n : {65, 66}) {
    CodePlan p;
    p.fn("Unit\nReturn");
    for (int i = 1; i < n; ++i)
      p.fn(call(i - 1) + "Return");
    const Plan& plan = p.b.plan();
    auto body_of = [&](std::uint32_t f) {
      return plan.code.bytes().subspan(plan.fns[f].body.start, plan.fns[f].body.length);
    };
    ForwardedBody f = resolve_forwarding_body(plan, body_of(n - 1));
    EXPECT_EQ(f.code.data(), body_of(n == 65 ? 0 : 1).data()) << n;
  }
}

}  // namespace
}  // namespace plan

namespace plan {
namespace {

// A plan written with the assembler reads back from its image and validates.
TEST(FunctionAnalysisTest, AssembledPlanReadsBackFromItsImage) {
  CodePlan p;
  auto strings = [&](std::string_view s) { return p.b.str(s); };
  const auto twice = p.b.fn(1, p.b.code(assemble("LoadLocal 0\nLoadLocal 0\nAdd\nReturn")));
  const auto count = p.b.slot("count", p.num, p.code("Number 1\nReturn"));
  p.b.derive(
      "doubled", p.num,
      p.b.code(assemble(fmt::format("LoadSlot {}\nBindLocal\nCallFn {} 0\nReturn", count, twice))));
  p.b.action("greet", {}, {count},
             p.b.code(assemble("Str \"hello\"\nCommand \"log\" 1\nNumber 2\nStoreSlot 0\n"
                               "Unit\nReturn",
                               strings)));
  const auto root = p.b.node(NodeKind::View);
  p.b.node(
      NodeKind::Text, root,
      {BindingRow{.kind = 0, .property = 1, .expr = p.b.code(assemble("LoadDerive 0\nReturn"))}});
  ASSERT_EQ(p.check(), "ok");
  auto read = read_plan(p.b.image(), "");
  ASSERT_TRUE(read.has_value()) << error_text(read.error());
  EXPECT_EQ(read->fns.size(), 1u);
  EXPECT_EQ(expect_plan_string(*read, p.b.str("hello")), "hello");
}

}  // namespace
}  // namespace plan
