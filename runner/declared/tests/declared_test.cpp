#include <gtest/gtest.h>

#include <cmath>

#include "plan/plan.h"
#include "plan/testing/builder.h"
#include "runner/declared/declared_json.h"
#include "runner/declared/nonconformance.h"

namespace runner {
namespace {

using js_value::JsonValue;

JsonValue json(std::string_view text) {
  auto parsed = js_value::parse_json_text(text);
  if (!parsed) throw std::runtime_error("bad test JSON: " + std::string(text));
  return *parsed;
}

struct Types {
  plan::Plan plan;
  std::uint32_t number, boolean, text, unit, opt_number, list_number, item, items, person, color, opt_color, empty,
      holder, bare_option, bare_list;
};

Types make_types() {
  plan::testing::PlanBuilder b;
  Types t;
  t.number = b.number_type();
  t.boolean = b.bool_type();
  t.text = b.text_type();
  t.unit = b.unit_type();
  t.opt_number = b.option_type(t.number);
  t.list_number = b.list_type(t.number);
  t.item = b.record_type("Item", {{"done", t.boolean}, {"title", t.text}});
  t.items = b.record_type("Todo", {{"items", b.list_type(t.item)}, {"note", b.option_type(t.text)}});
  t.person = b.record_type("Person", {{"name", t.text}, {"age", t.number}});
  t.color = b.literal_type("Color", {"red", "green"});
  t.opt_color = b.option_type(t.color);
  t.empty = b.record_type("Nothing", {});
  t.holder = b.record_type("Holder", {{"a", t.number}});
  t.bare_option = b.option_type(t.number);
  t.bare_list = b.list_type(t.number);
  t.plan = b.build();
  t.plan.types[t.bare_option].elem = std::nullopt;
  t.plan.types[t.bare_list].elem = std::nullopt;
  return t;
}

class DeclaredJson : public ::testing::Test {
 protected:
  Types t = make_types();
  std::string located_error(std::uint32_t type, std::string_view text) {
    auto got = decode_declared_json_at(t.plan, type, json(text));
    return got ? "decoded" : got.error();
  }
};

TEST_F(DeclaredJson, LocatedMessagesNameTheFirstProblemAndWhere) {
  struct Row {
    std::uint32_t Types::*type;
    const char* document;
    const char* message;
  };
  const std::vector<Row> rows{
      {&Types::number, "\"1\"", "expected a finite number"},
      {&Types::boolean, "1", "expected a bool"},
      {&Types::text, "true", "expected a string"},
      {&Types::unit, "0", "expected null"},
      {&Types::bare_option, "1", "invalid option type"},
      {&Types::list_number, "{}", "expected an array"},
      {&Types::bare_list, "[]", "invalid list type"},
      {&Types::person, "[]", "expected an object"},
      {&Types::person, "{\"name\":\"a\",\"age\":1,\"zzz\":0}", "field `zzz` is not in the shape"},
      {&Types::person, "{\"name\":\"a\"}", "field `age` is missing"},
      {&Types::person, "{\"name\":\"a\",\"age\":\"x\"}", "expected a finite number at age"},
      {&Types::items, "{\"items\":[{\"done\":true,\"title\":\"a\"},{\"done\":false,\"title\":\"b\"},{\"done\":1,\"title\":\"c\"}]}",
       "expected a bool at items[2].done"},
      {&Types::items, "{\"items\":[{\"done\":true,\"title\":\"a\",\"x\":1}]}", "field `x` is not in the shape at items[0]"},
      {&Types::list_number, "[1,null]", "expected a finite number at [1]"},
      {&Types::color, "\"blue\"", "value does not conform to its shape"},
      {&Types::opt_color, "\"blue\"", "value does not conform to its shape"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(located_error(t.*row.type, row.document), row.message) << row.document;
  auto nested = decode_declared_json_at(t.plan, t.number, json("\"x\""), "config.size");
  EXPECT_EQ(nested.error(), "expected a finite number at config.size");
}

TEST_F(DeclaredJson, BuildsValuesOfTheDeclaredType) {
  auto v = decode_declared_json_at(t.plan, t.items, json("{\"items\":[{\"done\":true,\"title\":\"a long title here\"}]}"));
  ASSERT_TRUE(v) << v.error();
  ASSERT_TRUE(v->is_record());
  const plan::Value& items = v->elements()[0];
  ASSERT_EQ(items.elements().size(), 1u);
  EXPECT_TRUE(items.elements()[0].elements()[0].as_bool());
  EXPECT_EQ(items.elements()[0].elements()[1].as_text(), "a long title here");
  EXPECT_TRUE(v->elements()[1].is_none());  // a missing option member is none

  auto big = decode_declared_json_at(t.plan, t.number, json("9007199254740993"));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->as_number(), 9007199254740992.0);
  auto some = decode_declared_json(t.plan, t.opt_number, json("2"));
  ASSERT_TRUE(some && some->option_value());
  EXPECT_EQ(some->option_value()->as_number(), 2);
  EXPECT_TRUE(decode_declared_json(t.plan, t.opt_color, json("\"red\""))->option_value());
}

TEST_F(DeclaredJson, SilentFormCountsMembers) {
  EXPECT_FALSE(decode_declared_json(t.plan, t.items, json("{\"items\":[]}")));  // the option member is missing
  EXPECT_TRUE(decode_declared_json(t.plan, t.items, json("{\"items\":[],\"note\":null}")));
  EXPECT_FALSE(decode_declared_json(t.plan, t.person, json("{\"name\":\"a\",\"age\":1,\"x\":0}")));
  EXPECT_FALSE(decode_declared_json(t.plan, t.color, json("\"blue\"")));
  EXPECT_FALSE(decode_declared_json(t.plan, t.list_number, json("[1,\"2\"]")));
}

TEST_F(DeclaredJson, LenientFormIgnoresUnnamedMembers) {
  auto v = value_from_json(t.plan, t.holder, json("{\"a\":1,\"b\":2}"));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->elements()[0].as_number(), 1);
  EXPECT_FALSE(value_from_json(t.plan, t.holder, json("{}")));
  EXPECT_FALSE(value_from_json(t.plan, t.list_number, json("[1,2,true]")));
  auto empty = value_from_json(t.plan, t.empty, json("[1,2]"));
  ASSERT_TRUE(empty && empty->is_record());
  EXPECT_TRUE(empty->elements().empty());
  EXPECT_FALSE(value_from_json(t.plan, t.color, json("\"blue\"")));
}

TEST(PasswordsOption, ReadsAnArrayOfStrings) {
  EXPECT_EQ(read_passwords_option("{\"a\":1}"), std::vector<std::string>{});
  EXPECT_EQ(read_passwords_option("{\"passwords\":\"x\"}"), std::nullopt);
  EXPECT_EQ(read_passwords_option("{\"passwords\": [\"a\", \"b]\\\"\"], \"x\":1}"),
            (std::vector<std::string>{"a", "b]\""}));
  EXPECT_EQ(read_passwords_option("{\"passwords\":[\"a\",1]}"), std::nullopt);
  EXPECT_EQ(read_passwords_option("{\"passwords\":[\"a\"]x}"), std::nullopt);
  EXPECT_EQ(read_passwords_option("{\"passwords\":[\"a\""), std::nullopt);
}

TEST_F(DeclaredJson, NonconformanceNamesThePathAndReason) {
  struct Row {
    std::uint32_t Types::*type;
    plan::Value value;
    std::string sentence;
  };
  const std::string forty(40, 'x');
  const std::vector<Row> rows{
      {&Types::person, plan::record_value({plan::text_value("a"), plan::text_value("x")}),
       "Person.age: a Number was declared, and \"x\" answered"},
      {&Types::person, plan::record_value({plan::text_value("a")}),
       "Person: 1 fields where the shape declares 2, from `age` on"},
      {&Types::person, plan::record_value({plan::text_value("a"), plan::Value::number(1), plan::Value::unit()}),
       "Person: 3 fields where the shape declares 2"},
      {&Types::person, plan::record_value({plan::text_value("a"), plan::Value::number(1)}), "Person: it conforms"},
      {&Types::person, plan::list_value({}), "Person: a Record was declared, and a list of 0 answered"},
      {&Types::list_number,
       plan::list_value({plan::Value::number(1), plan::Value::number(2), plan::Value::number(INFINITY)}),
       "list[2]: a Number was declared, and inf answered"},
      {&Types::color, plan::text_value("blue"), "Color: a String was declared, and \"blue\" answered"},
      {&Types::person, plan::record_value({plan::text_value(forty + "yz"), plan::Value::boolean(true)}),
       "Person.age: a Number was declared, and true answered"},
      {&Types::opt_number, plan::some_value(plan::Value::unit()), "option: a Number was declared, and unit answered"},
      {&Types::number, plan::some_value(plan::Value::unit()), "number: a Number was declared, and some(unit) answered"},
      {&Types::number, plan::Value::number(-0.0), "number: it conforms"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    std::string got = describe_nonconformance(t.plan, row.value, t.*row.type);
    EXPECT_EQ(got, row.sentence) << i;
  }
}

TEST(BriefDescriptions, OfEachKind) {
  EXPECT_EQ(describe_value_briefly(plan::Value::number(1.5)), "1.5");
  EXPECT_EQ(describe_value_briefly(plan::Value::number(1e21)), "1000000000000000000000");
  EXPECT_EQ(describe_value_briefly(plan::Value::number(std::nan(""))), "NaN");
  EXPECT_EQ(describe_value_briefly(plan::Value::number(-INFINITY)), "-inf");
  EXPECT_EQ(describe_value_briefly(plan::Value::none()), "none");
  EXPECT_EQ(describe_value_briefly(plan::record_value({plan::Value::unit()})), "a record of 1 fields");
  std::string text41(40, 'a');
  text41 += 'b';
  EXPECT_EQ(describe_value_briefly(plan::text_value(text41)), "\"" + std::string(40, 'a') + "\u2026\"");
  EXPECT_EQ(describe_value_briefly(plan::text_value(std::string(40, 'a'))), "\"" + std::string(40, 'a') + "\"");
  EXPECT_EQ(describe_value_briefly(plan::text_value("a\"\\\t\n")), "\"a\\\"\\\\\\t\\n\"");
}

}  // namespace
}  // namespace runner
