#include "runner/json_text/value_json.h"

#include <gtest/gtest.h>

#include <cmath>

#include "plan/plan.h"
#include "plan/testing/builder.h"

namespace runner {
namespace {

struct Fixture {
  plan::Plan plan;
  std::uint32_t number, person, people, opt_person, bare_option, bare_list;
};

Fixture make() {
  plan::testing::PlanBuilder b;
  Fixture f;
  f.number = b.number_type();
  auto text = b.text_type();
  f.person = b.record_type("Person", {{"name", text}, {"age", f.number}});
  f.people = b.list_type(f.person);
  f.opt_person = b.option_type(f.person);
  f.bare_option = b.option_type(f.person);
  f.bare_list = b.list_type(f.person);
  f.plan = b.build();
  f.plan.types[f.bare_option].elem = std::nullopt;
  f.plan.types[f.bare_list].elem = std::nullopt;
  return f;
}

std::string typed(const Fixture& f, std::uint32_t type, const plan::Value& v) {
  std::string out;
  write_typed_value_json(f.plan, type, v, out);
  return out;
}

TEST(TypedValueJson, RecordsBecomeObjectsWhenTheTypeFits) {
  Fixture f = make();
  plan::Value ann = plan::record_value({plan::text_value("Ann"), plan::Value::number(-0.0)});
  EXPECT_EQ(typed(f, f.person, ann), R"({"name":"Ann","age":-0})");
  EXPECT_EQ(typed(f, f.people, plan::list_value({ann})), R"([{"name":"Ann","age":-0}])");
  EXPECT_EQ(typed(f, f.opt_person, plan::some_value(ann)), R"({"name":"Ann","age":-0})");
  EXPECT_EQ(typed(f, f.opt_person, plan::Value::none()), "null");
  // A field count that differs, an option or list type without an element
  // type: written untyped, records as arrays.
  EXPECT_EQ(typed(f, f.person, plan::record_value({plan::text_value("Ann")})), R"(["Ann"])");
  EXPECT_EQ(typed(f, f.bare_option, plan::some_value(ann)), R"(["Ann",-0])");
  EXPECT_EQ(typed(f, f.bare_list, plan::list_value({ann})), R"([["Ann",-0]])");
  EXPECT_EQ(typed(f, f.number, plan::Value::number(INFINITY)), "null");
}

TEST(RenderValues, ReusesTheTextOfUnchangedValues) {
  Fixture f = make();
  std::vector<plan::Value> values{plan::Value::number(1), plan::record_value({plan::text_value("A"), plan::Value::number(2)})};
  std::vector<std::string> names{"count", "who"};
  std::vector<TypeSlot> types{{}, {true, f.person}};
  RenderedValues first = render_values_json(f.plan, {values, names, types}, {});
  EXPECT_EQ(*first.whole, R"({"count":1,"who":{"name":"A","age":2}})");

  std::vector<plan::Value> next{plan::Value::number(-0.0), values[1]};
  RenderedValues second = render_values_json(f.plan, {next, names, types}, {std::span<const plan::Value>(values), first.texts});
  EXPECT_EQ(second.texts[1].get(), first.texts[1].get());  // shared, not re-rendered
  EXPECT_NE(second.texts[0].get(), first.texts[0].get());
  EXPECT_EQ(*second.whole, R"({"count":-0,"who":{"name":"A","age":2}})");

  RenderedValues positional = render_values_json(f.plan, {next, {}, {}}, {});
  EXPECT_EQ(*positional.whole, R"([-0,["A",2]])");
  EXPECT_EQ(*render_values_json(f.plan, {{}, names, {}}, {}).whole, "{}");
  EXPECT_EQ(*render_values_json(f.plan, {{}, {}, {}}, {}).whole, "[]");
}

TEST(JsonReplies, ErrorReplyAndNumberMembers) {
  EXPECT_EQ(json_error_reply("bad \"x\""), R"({"error":"bad \"x\""})");
  const char* object = R"({"n": 12.5e1 , "s":"7", "t":true})";
  EXPECT_EQ(json_number_member(object, "n"), 125);
  EXPECT_EQ(json_number_member(object, "s"), std::nullopt);
  EXPECT_EQ(json_number_member(object, "t"), std::nullopt);
  EXPECT_EQ(json_number_member(object, "missing"), std::nullopt);
}

TEST(ScrollTermsJson, FixedKeysAndNumberForms) {
  std::string rect;
  write_rect_json({0.5f, -3, 100, 0.25f}, rect);
  EXPECT_EQ(rect, "[0.5,-3,100,0.25]");
  rect.clear();
  write_rect_json({-0.0f, 1e20f, 0, 0}, rect);
  EXPECT_EQ(rect, "[0,100000002004087730000,0,0]");

  ScrollTerms t;
  t.reserved[1] = 4;
  t.carried[0] = std::nanf("");
  std::string out;
  write_scroll_terms_json(t, out);
  EXPECT_EQ(out,
            R"({"reach":[0,0,0,0],"reserved":[null,4,null,null],"carried":[null,null,null,null],)"
            R"("bandExtra":[null,null,null,null],"keyboard":[0,0,0,0],"crossAxisX":false,"pinnedDepth":null})");
  t.band_reaches = std::array<bool, 4>{true, false, false, true};
  t.container = std::array<bool, 4>{false, false, false, false};
  t.cross_axis_x = true;
  t.pinned_depth = 2;
  out.clear();
  write_scroll_terms_json(t, out);
  EXPECT_NE(out.find(R"("bandReaches":[true,false,false,true],"container":[false,false,false,false],"crossAxisX":true,"pinnedDepth":2})"),
            std::string::npos);
}

}  // namespace
}  // namespace runner
