#include <gtest/gtest.h>

#include "plan/facts.h"
#include "plan/interface_plan.h"
#include "plan/testing/sample_plans.h"
#include "plan/writer.h"

namespace plan {
namespace {

using testing::PlanBuilder;

std::vector<std::string> strings_of(const Plan& plan) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < plan.strings.size(); ++i)
    out.emplace_back(*plan_string(plan.strings, i));
  return out;
}

TEST(InterfacePlan, PlanWithoutSourcesKeepsOnlyTheGenericStacks) {
  PlanBuilder b("app");
  b.set_surface("gui").set_kernel_schema(7).set_plan_stamp(9).set_lang("en");
  b.slot("s", b.number_type(), b.code({3, 40}));
  b.set_router(0);
  const Plan ip = build_interface_plan(b.plan());
  EXPECT_EQ(ip.app_id, "app");
  EXPECT_EQ(ip.surface, "gui");
  EXPECT_EQ(ip.kernel_schema, 7u);
  EXPECT_EQ(ip.plan_stamp, 9u);
  EXPECT_EQ(ip.router, std::nullopt);
  EXPECT_EQ(ip.lang, "");
  EXPECT_EQ(ip.types.size(), 0u);
  EXPECT_EQ(ip.sources.size(), 0u);
  EXPECT_EQ(ip.stacks.size(), 8u);
  EXPECT_EQ(ip.strings.size(), 0u);
  EXPECT_EQ(ip.slots.size(), 0u);
  EXPECT_EQ(ip.code.size(), 0u);
  // It writes and reads back like any plan.
  auto image = write_plan(ip);
  auto again = read_plan(image, "app");
  ASSERT_TRUE(again) << error_text(again.error());
  EXPECT_EQ(write_plan(*again), image);
}

TEST(InterfacePlan, CopiesReachableTypesInOrderWithNamesInternedOnce) {
  PlanBuilder b("app");
  const auto num = b.number_type();                                     // 0
  b.bool_type();                                                        // 1: not reachable
  const auto text = b.text_type();                                      // 2
  const auto item = b.record_type("Item", {{"id", text}, {"n", num}});  // 3
  const auto items = b.list_type(item);                                 // 4
  b.record_type("Unused", {{"id", num}});                               // 5
  const auto shared = b.record_type("Shared", {{"n", num}});            // 6
  b.source("first", {items}, shared);
  b.source("second", {}, shared);
  const Plan ip = build_interface_plan(b.plan());

  ASSERT_EQ(ip.types.size(), 5u);  // number, string, Item, list, Shared
  EXPECT_EQ(ip.types[0].kind, TypeKind::Number);
  EXPECT_EQ(ip.types[1].kind, TypeKind::Text);
  EXPECT_EQ(ip.types[2].fields, (RowRange{0, 2}));
  EXPECT_EQ(ip.fields[0].ty, 1u);
  EXPECT_EQ(ip.fields[1].ty, 0u);
  EXPECT_EQ(ip.types[3].elem, 2u);
  EXPECT_EQ(ip.types[3].fields, (RowRange{0, 0}));
  EXPECT_EQ(ip.types[4].fields, (RowRange{2, 1}));
  ASSERT_EQ(ip.sources.size(), 2u);
  EXPECT_EQ(ip.sources[0].ty, 4u);
  EXPECT_EQ(ip.sources[1].ty, 4u);
  EXPECT_EQ(ip.sources[0].params, (RowRange{0, 1}));
  EXPECT_EQ(ip.source_params[0].ty, 3u);
  EXPECT_EQ(ip.sources[1].params, (RowRange{0, 0}));
  EXPECT_EQ(strings_of(ip), (std::vector<std::string>{"number", "string", "id", "n", "Item", "list",
                                                      "Shared", "first", "second"}));
}

TEST(PlanQueries, SourcesModulesAndFetches) {
  PlanBuilder b("app");
  const auto num = b.number_type();
  const auto a = b.source("cameraStatus", {}, num);
  const auto c = b.source("dispatchAction", {}, num);
  b.add(ModuleRow{.source = c});
  b.add(ModuleRow{.source = a});
  b.add(ModuleRow{.source = a});
  EXPECT_EQ(module_for_source(b.plan(), "cameraStatus"), 1u);
  EXPECT_EQ(module_for_source(b.plan(), "dispatchAction"), 0u);
  EXPECT_EQ(module_for_source(b.plan(), "other"), std::nullopt);
  EXPECT_EQ(fetch_for_source(b.plan(), "cameraStatus"), std::nullopt);
  b.add(FetchRow{.source = a});
  EXPECT_EQ(fetch_for_source(b.plan(), "cameraStatus"), 0u);
}

TEST(PlanQueries, EventRecordParameter) {
  PlanBuilder b("app");
  const auto num = b.number_type();
  std::vector<std::pair<std::string, std::uint32_t>> six(6, {"f", num}), thirteen(13, {"f", num});
  const auto mouse = b.record_type("MouseEvent", six);
  const auto pointer = b.record_type("PointerEvent", thirteen);
  const auto body = b.code({3, 40});
  const auto act = b.action("a", {{"m", mouse}, {"p", pointer}, {"n", num}}, {}, body);
  struct Case {
    std::uint32_t position;
    const char* kind;
    EventRecordParameter expected;
  };
  const Case cases[] = {
      {0, "press", {true, 6}},          {1, "press", {false, 6}},
      {1, "pointerdown", {true, 13}},   {1, "contextmenu", {true, 13}},
      {1, "pointercancel", {true, 13}}, {0, "pointermove", {false, 13}},
      {3, "press", {false, 6}},         {0, "change", {false, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(event_record_parameter(b.plan(), act, c.position, *event_kind_named(c.kind)),
              c.expected)
        << c.position << " " << c.kind;
  }
}

TEST(PlanQueries, CodeRangesInTheirOrder) {
  PlanBuilder b("app");
  const auto num = b.number_type();
  auto r = [&](std::uint8_t op) { return b.code({op, 40}); };
  b.slot("s", num, r(3));
  b.derive("d", num, r(4));
  b.add(ArgRow{.expr = r(5)});
  const auto act = b.action("a", {}, {}, r(15));
  b.add(TimerRow{.action = act, .gate = r(16), .key = r(17), .delay = r(18)});
  b.add(TimerRow{.action = act, .gate = r(19), .key = r(20), .delay = r(21)});
  b.add(RegionRow{.subject = r(22), .key = r(23)});
  b.add(SurfaceArgRow{.expr = r(24)});
  b.add(BindingRow{.expr = r(25)});
  b.fn(0, r(26));  // not visited
  std::vector<std::uint8_t> seen;
  for_each_code_range(b.plan(), [&](std::uint32_t start, std::uint32_t length) {
    EXPECT_EQ(length, 2u);
    seen.push_back(b.plan().code.bytes()[start]);
  });
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{3, 4, 5, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}));
}

TEST(PlanFacts, DigestIsTheSha256OfTheWrittenPlanComputedOnce) {
  auto b = testing::sample_plan();
  const Plan plan = b.build();
  PlanFacts facts(plan);
  const std::string& digest = facts.plan_digest();
  EXPECT_EQ(digest, sha256_hex(write_plan(plan)));
  EXPECT_EQ(&facts.plan_digest(), &digest);
  EXPECT_EQ(digest.size(), 64u);
  EXPECT_EQ(sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(facts.first_counter().load(), 1u);
  EXPECT_EQ(facts.second_counter().load(), 1u);
}

}  // namespace
}  // namespace plan
