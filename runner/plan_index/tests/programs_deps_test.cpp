#include <gtest/gtest.h>

#include <string>

#include "runner/plan_index/runtime_tables.h"
#include "runner/testing/index_fixture.h"
#include "runner/testing/shape_bodies.h"

namespace runner::testing {
namespace {

using plan_index::BindingShape;
using plan_index::DepRecord;

// ---- Shapes ----

struct ShapeCase {
  const char* name;
  const char* code;
  BindingShape shape;
};

const ShapeCase kShapes[] = {
    {"item field", "LoadItem 0\nField 2\nReturn", BindingShape::ItemField},
    {"bound field", "LoadBound 3\nField 1\nReturn", BindingShape::BoundField},
    {"no return", "LoadItem 0\nField 2\nNot", BindingShape::None},
    {"text map", R"(LoadItem 0
Field 1
BindLocal
LoadLocal 0
Str "a"
Eq
JumpIfFalse @keep
Str "b"
Jump @end
keep:
LoadLocal 0
end:
DropLocal
Return)",
     BindingShape::ItemTextMap},
    {"number choice", R"(LoadBound 0
Field 0
JumpIfFalse @no
Number 1
Jump @end
no:
Number 2
end:
Return)",
     BindingShape::NumberChoice},
    {"text choice", R"(LoadItem 1
Field 0
JumpIfFalse @no
Str "y"
Jump @end
no:
Str "n"
end:
Return)",
     BindingShape::TextChoice},
    {"number choice of three", R"(LoadItem 0
Field 0
BindLocal
LoadBound 0
Field 1
BindLocal
LoadLocal 0
JumpIfFalse @second
Number 1
Jump @end
second:
LoadLocal 1
JumpIfFalse @third
Number 2
Jump @end
third:
Number 3
end:
DropLocal
DropLocal
Return)",
     BindingShape::NumberChoice3},
    {"text choice of four", kTextChoice4Body, BindingShape::TextChoice4},
};

TEST(BindingShapes, RecognisedBodiesGetShapesAndNoProgram) {
  for (const ShapeCase& c : kShapes) {
    TemplateBuilder t;
    t.node(std::nullopt, std::nullopt, 0, {t.prop(0, c.code)});
    auto index = t.index();
    EXPECT_EQ(index->binding_shapes[0], c.shape) << c.name;
    if (c.shape != BindingShape::None) {
      EXPECT_EQ(index->binding_program_of[0], -1) << c.name;
    }
  }
}

// ---- Compilation ----

TEST(FastCompile, FusesPairsUnlessTheSecondIsAJumpTarget) {
  TemplateBuilder t;
  t.b.slot("s", t.b.number_type(), t.code("Number 0\nReturn"));
  auto fused =
      plan_index::fast_compile(t.b.plan(), t.code("LoadSlot 0\nNumber 2\nAdd\nReturn"), 100);
  ASSERT_TRUE(fused);
  ASSERT_EQ(fused->size(), 3u);
  EXPECT_EQ((*fused)[1].op, FastOp::AddImm);
  EXPECT_EQ(std::bit_cast<double>((*fused)[1].c), 2.0);

  auto kept = plan_index::fast_compile(t.b.plan(), t.code(R"(Bool 1
JumpIfFalse @add
Number 2
add:
Add
Return)"),
                                       100);
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 5u);
  EXPECT_EQ((*kept)[1].b, 3u);  // the jump lands on Add, index 3
  EXPECT_EQ((*kept)[2].op, FastOp::Number);

  auto to_end = plan_index::fast_compile(t.b.plan(), t.code(R"(Bool 1
JumpIfFalse @end
Unit
Return
end:)"),
                                         100);
  // The assembler's slice ends at the label: the jump maps to the count.
  ASSERT_TRUE(to_end);
  EXPECT_EQ((*to_end)[1].b, to_end->size());

  // A jump into the middle of an instruction.
  auto bytes = plan::testing::assemble("Bool 1\nJumpIfFalse 9\nNumber 1\nReturn");
  EXPECT_FALSE(plan_index::fast_compile(t.b.plan(), t.b.code(bytes), 100));
  // An instruction without a fast form, and a budget too small.
  EXPECT_FALSE(plan_index::fast_compile(t.b.plan(), t.code("Unit\nSome\nReturn"), 100));
  EXPECT_FALSE(plan_index::fast_compile(t.b.plan(), t.code("Unit\nPop\nUnit\nReturn"), 3));
  EXPECT_TRUE(plan_index::fast_compile(t.b.plan(), t.code("Unit\nPop\nUnit\nReturn"), 4));
}

TEST(BindingPrograms, SharedSlicesBudgetAndInlining) {
  TemplateBuilder t;
  const auto num = t.b.number_type();
  t.b.slot("s", num, t.code("Number 0\nReturn"));
  const auto f0 = t.b.fn(1, t.code("LoadLocal 0\nNumber 1\nAdd\nReturn"));
  const auto f1 = t.b.fn(1, t.code("LoadLocal 0\nCallFn " + std::to_string(f0) + " 0\nReturn"));
  const auto later = t.b.fn(0, t.code("CallFn 4 0\nReturn"));  // calls a later function
  const auto f3 = t.b.fn(0, t.code("Number 3\nReturn"));
  auto& no_inline = t.b.plan().fns.emplace_back(
      plan::FnRow{.arity = 0, .value = false, .body = t.code("Number 4\nReturn")});
  (void)no_inline;
  (void)f3;
  const std::string call_f1 = "LoadSlot 0\nBindLocal\nCallFn " + std::to_string(f1) + " 0\nReturn";
  t.node(std::nullopt, std::nullopt, 0,
         {t.prop(0, call_f1), t.prop(1, call_f1),
          t.prop(2, "CallFn " + std::to_string(later) + " 0\nReturn"),
          t.prop(3, "CallFn 4 0\nReturn")});
  auto index = t.index();
  ASSERT_EQ(index->binding_program_of[0], 0);
  EXPECT_EQ(index->binding_program_of[1], 0);  // the same slice shares its program
  EXPECT_EQ(index->binding_program_of[2], -1);
  EXPECT_EQ(index->binding_program_of[3], -1);
  const auto& p = index->binding_programs[0];
  EXPECT_EQ(p.main_length, 4u);
  ASSERT_EQ(p.spans.size(), 2u);  // f1, then f0 called from it
  EXPECT_EQ(p.instructions[2].op, FastOp::CallFn);
  EXPECT_EQ(p.instructions[2].b, 0u);
  EXPECT_EQ(p.spans[0].frame, 1);
  EXPECT_EQ(p.instructions[p.spans[0].start + 1].b, 1u);

  // The budget: one body of 16,384 instructions takes all of it.
  TemplateBuilder big;
  std::string body;
  for (int i = 0; i < 8191; ++i)
    body += "Number 1\nPop\n";
  body += "Number 1\nReturn";
  big.node(std::nullopt, std::nullopt, 0, {big.prop(0, body), big.prop(1, "Unit\nReturn")});
  auto bi = big.index();
  EXPECT_EQ(bi->binding_program_of[0], 0);
  EXPECT_EQ(bi->binding_programs[0].instructions.size(), 16384u);
  EXPECT_EQ(bi->binding_program_of[1], -1);
}

// ---- Dependencies ----

TEST(Dependencies, ReadsFieldsLevelsAndFlags) {
  TemplateBuilder t;
  const auto num = t.b.number_type();
  t.b.slot("a", num, t.code("Number 0\nReturn"));
  t.b.slot("b", num, t.code("Number 0\nReturn"));
  t.node(std::nullopt, std::nullopt, 0,
         {t.prop(0, "Number 1\nReturn"), t.prop(1, "LoadSlot 1\nReturn"),
          t.prop(2, "LoadSlot 1\nNumber 1\nAdd\nReturn"), t.prop(3, "Call 0\nReturn"),
          t.prop(4, "Unit\nUnit\nCall 9\nReturn"), t.prop(5, "LoadItem 0\nField 3\nReturn"),
          t.prop(6, "LoadItem 0\nPop\nUnit\nReturn"), t.prop(7, "LoadItem 70\nReturn")});
  auto index = t.index();
  const auto& d = index->deps();
  EXPECT_EQ(d.bindings.index[0], 0u);
  EXPECT_EQ(d.bindings.index[1], d.bindings.index[2]);
  EXPECT_TRUE(d.bindings.of(1).reads.test(1));
  EXPECT_TRUE(d.bindings.of(3).reads.test(d.clock_bit()));
  EXPECT_TRUE(d.reads_clock);
  EXPECT_TRUE(d.bindings.of(4).opaque);
  EXPECT_EQ(d.bindings.of(5).item_fields, std::uint64_t{1} << 3);
  EXPECT_EQ(d.bindings.of(5).item_levels, 1u);
  EXPECT_EQ(d.bindings.of(6).item_fields, ~std::uint64_t{0});
  EXPECT_EQ(d.bindings.of(7).item_levels, std::uint64_t{1} << 63);
}

TEST(Dependencies, DerivesInlineOnlyEarlierUnsettledOnes) {
  TemplateBuilder t;
  const auto num = t.b.number_type();
  t.b.slot("a", num, t.code("Number 0\nReturn"));
  t.b.derive("early", num, t.code("LoadSlot 0\nReturn"), true);
  t.b.derive("reads_later", num, t.code("LoadDerive 2\nReturn"), false);
  t.b.derive("late", num, t.code("LoadSlot 0\nReturn"), true);
  t.b.derive("reads_early", num, t.code("LoadDerive 0\nReturn"), false);
  t.b.derive("settled_reader", num, t.code("LoadDerive 1\nReturn"), false);
  auto index = t.index();
  const auto& d = index->deps();
  EXPECT_TRUE(d.derives_records[1].opaque);
  EXPECT_FALSE(d.derives_records[3].opaque);
  EXPECT_TRUE(d.derives_records[3].reads.test(0));
  EXPECT_TRUE(d.derives_records[4].reads.test(d.derive_bit(1)));
}

TEST(Dependencies, LiftingIntoTheEnclosingLevel) {
  DepRecord target, rec;
  rec.item_levels = 2;
  rec.item_fields = 4;
  plan_index::lift_dep_record(target, rec, true);
  EXPECT_EQ(target.item_levels, 1u);
  EXPECT_EQ(target.item_fields, ~std::uint64_t{0});

  DepRecord t2, r2;
  r2.item_levels = 1;
  plan_index::lift_dep_record(t2, r2, true);
  EXPECT_EQ(t2.item_levels, 0u);
  EXPECT_TRUE(t2.empty());

  DepRecord t3, r3;
  r3.item_levels = std::uint64_t{1} << 63;
  plan_index::lift_dep_record(t3, r3, true);
  EXPECT_EQ(t3.item_levels, (std::uint64_t{3} << 62));
}

TEST(Dependencies, RegionsKeyedByPositionAndSubtreeRecords) {
  TemplateBuilder t;
  const auto num = t.b.number_type();
  t.b.slot("list", t.b.list_type(num), t.code("List 0\nReturn"));
  t.b.slot("other", num, t.code("Number 0\nReturn"));
  const auto root = t.node(std::nullopt, std::nullopt, 0);
  const auto by_index = t.region(root, std::nullopt, 0, 1, plan::RegionKind::Each,
                                 t.code("LoadSlot 0\nReturn"), t.code("LoadIndex 0\nReturn"));
  const auto by_outer = t.region(root, std::nullopt, 1, 1, plan::RegionKind::Each,
                                 t.code("LoadSlot 0\nReturn"), t.code("LoadIndex 1\nReturn"));
  const auto row_node =
      t.node(std::nullopt, t.first_arm(by_index), 0, {t.prop(0, "LoadSlot 1\nReturn")});
  // A key that forwards through an unsettled derive of the row's arm.
  const auto forwarded = t.region(root, std::nullopt, 2, 1, plan::RegionKind::Each,
                                  t.code("LoadSlot 0\nReturn"), t.code("LoadDerive 0\nReturn"));
  t.b.add(plan::DeriveRow{.name = t.b.str("index"),
                          .ty = num,
                          .body = t.code("LoadIndex 0\nReturn"),
                          .owner = t.first_arm(forwarded),
                          .unsettled = true});
  auto index = t.index();
  const auto& d = index->deps();
  EXPECT_EQ(d.keyed_by_position[by_index], 1);
  EXPECT_EQ(d.keyed_by_position[by_outer], 0);
  EXPECT_EQ(d.keyed_by_position[forwarded], 1);
  EXPECT_TRUE(d.nodes.of(row_node).reads.test(1));
  EXPECT_TRUE(d.region_contents.of(by_index).reads.test(1));
  EXPECT_TRUE(d.region_totals.of(by_index).reads.test(0));
  const auto& root_rec = d.nodes.of(root);
  EXPECT_TRUE(root_rec.reads.test(0));
  EXPECT_TRUE(root_rec.reads.test(1));
  EXPECT_EQ(root_rec.item_levels, 1u);  // LoadIndex 1 of the key, lifted out once
}

// ---- The decoded code blob ----

TEST(DecodedCode, LargeBlobsAreNotDecoded) {
  for (std::size_t size : {std::size_t{65536}, std::size_t{65537}}) {
    plan::Plan p;
    std::vector<std::uint8_t> bytes(size, 4);  // Unit
    bytes.back() = 40;
    p.code = plan::Blob(std::move(bytes));
    auto decoded = predecode_code_blob(p);
    if (size == 65536) {
      EXPECT_EQ(decoded.decoded.size(), 4096u);
      EXPECT_EQ(decoded.offset_index[4096], 0u);  // the blob was not consumed
    } else {
      EXPECT_TRUE(decoded.empty());
    }
  }
  plan::Plan p;
  p.code = plan::Blob(std::vector<std::uint8_t>{4, 200, 40});
  auto d = predecode_code_blob(p);
  ASSERT_EQ(d.decoded.size(), 2u);
  EXPECT_EQ(d.fast[0].op, FastOp::Decline);  // followed by a skipped byte
  EXPECT_EQ(d.offset_index, (std::vector<std::uint16_t>{1, 0, 2, 3}));
}

TEST(RuntimeTables, ValueSlotsAndKeyframes) {
  TemplateBuilder t;
  t.b.add(plan::KeyframeRow{.name = t.b.str("fade"), .css = t.b.str("from{opacity:0}")});
  t.node(std::nullopt, std::nullopt, 0, {t.prop(0, "Number 1\nReturn")});
  plan_index::PlanHolder holder(t.b.build());
  ValueSlots slots = new_value_slots(holder, 3);
  EXPECT_EQ(slots.slots.size(), holder.plan().strings.size());
  EXPECT_NE(slots.decoded, nullptr);
  EXPECT_EQ(slots.platform_class, 3);
  KeyframeState k = new_keyframe_state(holder, {1.0f, 2.0f});
  ASSERT_EQ(k.keyframes.size(), 1u);
  EXPECT_EQ(k.keyframes[0].name, "fade");
  EXPECT_EQ(k.keyframes[0].css, "from{opacity:0}");
  EXPECT_EQ(k.index.get(), holder.shared_plan_index().get());
  EXPECT_EQ(holder.index_builds(), 1);

  plan_index::PlanHolder empty(plan::Plan{});
  EXPECT_EQ(new_value_slots(empty, 0).decoded, nullptr);
}

}  // namespace
}  // namespace runner::testing
