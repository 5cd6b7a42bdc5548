// Held values and lazy lists travelling through the run loop.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "runner/testing/vm_fixture.h"

namespace runner::testing {
namespace {

class LazyRun : public ::testing::Test, public VmFixture {
 protected:
  void SetUp() override {
    plan.resources.push_back(ResourceInfo{{}, "items"});
    std::vector<Value> three{Value::number(10), Value::number(11), Value::number(12)};
    held_ = std::make_shared<HeldValue>();
    held_->kept = LazyList::from_values(three);
    cols_.value = {held_};
    cols_.pending = {0};
    cols_.current = {1};
    cols_.failed = {0};
    cols_.failure = {std::nullopt};
    cols_.mark = {0};
    env.resources = &cols_;
  }
  HeldRef held_;
  ResourceColumns cols_;
};

TEST_F(LazyRun, ListQueriesAnswerWithoutDecoding) {
  struct Case {
    const char* code;
    std::optional<double> number;
  } cases[] = {
      {"LoadResource 0\nCall 2\nReturn", 3},
      {"LoadResource 0\nNumber -1\nCall 32\nUnwrap\nReturn", 12},
      {"LoadResource 0\nNumber 1.9\nCall 32\nUnwrap\nReturn", 11},
      {"LoadResource 0\nNumber 3\nCall 32\nReturn", std::nullopt},
      {"LoadResource 0\nCall 23\nUnwrap\nReturn", 10},
  };
  for (const Case& c : cases) {
    auto v = eval_text(c.code);
    ASSERT_TRUE(v) << c.code << vm_fault_text(v.error());
    if (c.number) {
      EXPECT_EQ(v->as_number(), *c.number) << c.code;
    } else {
      EXPECT_TRUE(v->is_none()) << c.code;
    }
  }
  Assembler nan;
  nan.op(Opcode::LoadResource, 0).number_bits(0x7FF8000000000000ULL).op(Opcode::Call, 32);
  nan.op(Opcode::Unwrap).op(Opcode::Return);
  EXPECT_EQ(eval(add_code(nan))->as_number(), 10);
  EXPECT_TRUE(held_->value.is_absent());  // never decoded
}

TEST_F(LazyRun, PassesThroughLocalsAndCalls) {
  std::uint32_t identity = add_fn("LoadLocal 0\nReturn", 1);
  auto v = eval_text(fmt::format(
      "LoadResource 0\nBindLocal\nCallFn {} 0\nBindLocal\nLoadLocal 1\nCall 2\nReturn", identity));
  ASSERT_TRUE(v) << vm_fault_text(v.error());
  EXPECT_EQ(v->as_number(), 3);
  EXPECT_TRUE(held_->value.is_absent());

  // The callee hands back the very held value.
  VmContext ctx =
      VmContext::top_level(env, add_text("LoadResource 0\nBindLocal\nUnit\nReturn"), shared);
  Machine m;
  ASSERT_TRUE(run(ctx, m, {}, true));
  std::vector<Value> locals{Value::unit()};
  VmContext caller = VmContext::top_level(env, add_text("Unit\nReturn"), shared);
  RunResult r = call_function(caller, identity, 0, locals, {{0, held_}}, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->held, held_);
}

TEST_F(LazyRun, InstructionsThatNeedAListDecodeIt) {
  auto sum = eval_text("LoadResource 0\nCall 53\nReturn");
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->as_number(), 33);
  EXPECT_FALSE(held_->value.is_absent());
  EXPECT_FALSE(held_->forced);  // a lazy list is collected, not forced
  auto add = eval_text("LoadResource 0\nNumber 1\nAdd\nReturn");
  EXPECT_EQ(add.error(), fault(VmFaultKind::TypeMismatch, 14, op(Opcode::Add)));
  auto mapped = eval_text("LoadResource 0\nMap @e\nLoadLocal 1\ne:\nReturn");
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->elements()[2].as_number(), 2);
}

TEST_F(LazyRun, EmptyLazyList) {
  held_->kept = LazyList::from_values({});
  EXPECT_TRUE(eval_text("LoadResource 0\nCall 23\nReturn")->is_none());
  EXPECT_TRUE(eval_text("LoadResource 0\nCall 3\nReturn")->as_bool());
  EXPECT_EQ(eval_text("LoadResource 0\nCall 2\nReturn")->as_number(), 0);
}

TEST_F(LazyRun, CompiledValuesDecodeOnce) {
  int decodes = 0;
  plan.decode_value = [&](std::span<const std::uint8_t> bytes) -> std::optional<Value> {
    ++decodes;
    return Value::number(static_cast<double>(bytes.size()));
  };
  static const std::uint8_t bytes[] = {1, 2, 3, 4};
  plan.values = bytes;
  held_->kept = CompiledValueSpan{1, 2};
  EXPECT_EQ(eval_text("LoadResource 0\nReturn")->as_number(), 2);
  EXPECT_EQ(eval_text("LoadResource 0\nReturn")->as_number(), 2);
  EXPECT_EQ(decodes, 1);
  EXPECT_TRUE(held_->forced);
}

}  // namespace
}  // namespace runner::testing
