#include <gtest/gtest.h>

#include <cmath>

#include "base/utf.h"

#include "runner/builtins/copies.h"
#include "runner/testing/vm_fixture.h"
#include "runner/vm/json_text.h"
#include "runner/vm/reachable.h"
#include "runner/vm/warnings.h"

namespace runner::testing {
namespace {

TEST(JsonNumbers, Texts) {
  struct Case {
    double d;
    const char* text;
  } cases[] = {
      {3, "3"},
      {-42, "-42"},
      {0, "0"},
      {-0.0, "0"},
      {999999999999999, "999999999999999"},
      {1e15, "1000000000000000"},
      {1e21, "1000000000000000000000"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1.5e-7, "0.00000015"},
      {NAN, "null"},
      {HUGE_VAL, "null"},
      {-HUGE_VAL, "null"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(json_number_text(c.d), c.text) << c.d;
  std::string out;
  push_json_number_keep_sign(out, -0.0);
  EXPECT_EQ(out, "-0");
  out.clear();
  write_value_json(plan::list_value({Value::number(1), Value::number(-0.0)}), out);
  EXPECT_EQ(out, "[1,0]");
}

TEST(InvalidValueWarning, BoundedValueText) {
  EXPECT_EQ(invalid_value_warning(4, "x1", Value::number(-0.0)),
            "runtime-svg-length: view 4: invalid x1 value 0; unset");
  EXPECT_EQ(invalid_value_warning(4, "title", plan::list_value({Value::inline_text("a")})),
            "view 4: invalid title value [\"a\"]; unset");
  std::string big(1 << 20, '\xC3');
  for (std::size_t i = 1; i < big.size(); i += 2)
    big[i] = '\xA9';  // é repeated
  std::vector<Value> many(100'000, plan::text_value(big));
  std::string w = invalid_value_warning(1, "value", plan::list_value(many));
  EXPECT_LT(w.size(), kWarningValueBytes + 64);
  EXPECT_TRUE(w.ends_with("\xE2\x80\xA6; unset"));
  EXPECT_TRUE(base::is_valid_utf8(w));
}

class Walk : public ::testing::Test, public VmFixture {};

TEST_F(Walk, EachBodyOnceDepthFirst) {
  // fn 0 calls itself and fn 1; fn 1 calls fn 0.
  plan.fns.push_back(FnInfo{});
  plan.fns.push_back(FnInfo{});
  plan.fns[0] = FnInfo{add_text("CallFn 0 0\nCallFn 1 0\nReturn"), 0, true};
  plan.fns[1] = FnInfo{add_text("CallFn 0 0\nReturn"), 0, true};
  plan.derives.push_back(DeriveInfo{{}, add_text("Number 1\nReturn"), true, false, "d"});
  plan.derives.push_back(DeriveInfo{{}, std::nullopt, false, false, "settled"});
  CodeSpan body =
      add_text("LoadDerive 0\nLoadDerive 0\nLoadDerive 1\nLoadDerive 9\nCallFn 0 0\nReturn");
  auto list = reachable_instructions(plan, body);
  std::vector<std::uint8_t> ops;
  for (const auto& r : list)
    ops.push_back(static_cast<std::uint8_t>(r.ins.op));
  using O = Opcode;
  std::vector<O> expect{O::LoadDerive, O::LoadDerive, O::LoadDerive, O::LoadDerive, O::CallFn,
                        O::Return,
                        // fn 0, found last, walked first
                        O::CallFn, O::CallFn, O::Return,
                        // fn 1
                        O::CallFn, O::Return,
                        // derive 0
                        O::Number, O::Return};
  ASSERT_EQ(ops.size(), expect.size());
  for (std::size_t i = 0; i < expect.size(); ++i)
    EXPECT_EQ(ops[i], static_cast<std::uint8_t>(expect[i])) << i;
}

TEST_F(Walk, TruncatedBodyGivesOneFailedRecord) {
  Assembler a;
  a.op(Opcode::CallFn, 0, 0).raw({0x00, 0x01});
  plan.fns.push_back(FnInfo{add_text("Unit\nReturn"), 0, true});
  auto list = reachable_instructions(plan, add_code(a));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_TRUE(list[1].fault);
  EXPECT_EQ(list[1].fault->pc, 7u);
  EXPECT_EQ(static_cast<std::uint8_t>(list[1].ins.op), 255);
  EXPECT_EQ(list[2].ins.op, Opcode::Unit);
}

TEST_F(Walk, TypeDefaults) {
  string("a literal of twenty b");
  plan.fields = {FieldInfo{"a literal of twenty b", 0}, FieldInfo{"short", 0}, FieldInfo{"name", 2},
                 FieldInfo{"tags", 4}};
  plan.types = {
      TypeInfo{.kind = TypeKind::Text, .literal_start = 0, .literal_count = 1, .element = {}},
      TypeInfo{.kind = TypeKind::Text, .literal_start = 1, .literal_count = 1, .element = {}},
      TypeInfo{.kind = TypeKind::Text, .element = {}},
      TypeInfo{.kind = TypeKind::Record, .field_start = 2, .field_count = 2, .element = {}},
      TypeInfo{.kind = TypeKind::List, .element = 0},
      TypeInfo{.kind = TypeKind::Record, .field_start = 3, .field_count = 5, .element = {}},
  };
  auto long_text = default_value_of_type(plan, 0);
  ASSERT_TRUE(long_text);
  EXPECT_NE(long_text->text_block(), nullptr);
  EXPECT_EQ(default_value_of_type(plan, 1)->tag(), plan::ValueTag::InlineStr);
  EXPECT_EQ(plan::value_debug_string(*default_value_of_type(plan, 3)),
            "Record([Str(\"\"), List([])])");
  EXPECT_FALSE(default_value_of_type(plan, 5));
  EXPECT_FALSE(default_value_of_type(plan, 6));
  EXPECT_TRUE(clone_values({}).empty());
}

}  // namespace
}  // namespace runner::testing
