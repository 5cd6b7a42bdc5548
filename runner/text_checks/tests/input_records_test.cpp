#include "runner/text_checks/input_records.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(PointerRecord, Layouts) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"10.5,20,-1,0,0.5,mouse,1,110.5,220", true},
      {"10.5,20,-1,0,0.5,mouse,1,110.5,220,", true},
      {"10.5,20,-1,0,0.5,mouse,1,110.5,220,,", false},
      {"10.5,20,-1,0,0.5,mouse,1,110.5,220,Control,false", true},
      {"10.5,20,-1,0,0.5,mouse,1,110.5,220,Control,false,", false},
      {"10.5,20,-1,0,1.5,mouse,1,110.5,220", false},
      {"10.5,20,-2,0,0.5,mouse,1,110.5,220", false},
      {"10.5,20,-1,-1,0.5,mouse,1,110.5,220", false},
      {"x,20,-1,0,0.5,mouse,1,110.5,220", false},
      {"inf,20,-1,0,0.5,mouse,1,110.5,220", false},
      {"10.5,20,-1,0,0.5,Mouse,1,110.5,220", false},
      {"10.5,20,-1,0,0.5,pen,1,110.5", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_pointer_record(c.text).has_value(), c.ok) << c.text;
  auto r = parse_pointer_record("10.5,20,-1,0,0.5,mouse,1,110.5,220,Control,false");
  EXPECT_TRUE(r->modifiers.control);
  EXPECT_FALSE(r->is_primary);
  auto v = pointer_value(*r, r->is_primary);
  EXPECT_EQ(plan::value_debug_string(v),
            "Record([Number(10.5), Number(20.0), Number(-1.0), Number(0.0), Number(0.5), Str(\"mouse\"), "
            "Number(1.0), Number(110.5), Number(220.0), Bool(false), Bool(true), Bool(false), "
            "Bool(false), Bool(false)])");
}

TEST(Modifiers, Tokens) {
  EXPECT_EQ(parse_modifiers("Shift+Meta"), (Modifiers{true, false, false, true}));
  EXPECT_FALSE(parse_modifiers("shift"));
  EXPECT_EQ(parse_modifiers("Alt++Alt"), (Modifiers{false, false, true, false}));
  EXPECT_EQ(parse_modifiers(""), Modifiers{});
}

TEST(FieldSelection, Records) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"0,5,forward,hello", true},  {"3,2,none,hello", false},     {"0,6,none,hello", false},
      {"0,2,none,a,b", true},       {"0,2,none,\xC3\xA9", false},  {"0,2,none,\xF0\x9F\x98\x80", true},
      {"+1,+2,backward,abc", true}, {"+,2,none,abc", false},       {"0,0,none,", true},
      {"0,1,none,", false},         {"0,4294967296,none,x", false}, {"0,1,sideways,x", false},
      {"0,1,none", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_field_selection(c.text).has_value(), c.ok) << c.text;
  auto s = parse_field_selection("0,2,none,a,b");
  EXPECT_EQ(s->text, "a,b");
  EXPECT_EQ(s->direction, 2);
}

TEST(AppListItems, JsonBothWays) {
  AppListItem empty{7, "", {}};
  auto json = app_list_item_json(empty);
  auto back = app_list_item_from_json(json);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, empty);
  for (auto bad : {R"({"ref":1.5,"source":"","fields":{}})", R"({"ref":-1,"source":"","fields":{}})",
                   R"({"ref":"1","source":"","fields":{}})", R"({"ref":1,"source":"","fields":[]})"})
    EXPECT_FALSE(app_list_item_from_json(*js_value::parse_json_text(bad))) << bad;
  EXPECT_TRUE(app_list_item_from_json(*js_value::parse_json_text(R"({"ref":1,"source":"s","fields":{},"note":0})")));
  auto [ids, value] = copy_desktop_ids(nullptr);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(value, 0u);
}

}  // namespace
}  // namespace runner
