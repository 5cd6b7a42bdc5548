// Instance creation and the binding pass: ids, slots, shared values, prop
// refusals, repeated style properties, the mode binding and theme variants,
// the static style cache, the ambient context and the registry's lists. The
// style side is the recording stand-in, so the tests read the pass's
// decisions from its log.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "runner/instance/registry.h"
#include "runner/instance/sites.h"
#include "runner/instance/theme_context.h"
#include "runner/testing/index_fixture.h"

namespace runner::testing {
namespace {

using plan::Value;
using K = plan::NodeKind;

constexpr std::uint16_t kOpacity = 48, kWidth = 0, kTextColor = 75, kFill = 97, kMode = 210,
                        kAnimation = 111, kTranslate = 60, kTranslatePercent = 178;

class PassFixture : public TemplateBuilder {
 public:
  // A theme token row: style values then count as token-tracked.
  void themed() { b.add(plan::ThemeRow{.name = b.str("accent"), .value = b.str("red")}); }
  // Slots of any type, holding the values given to `finish`.
  std::uint32_t slot(std::string_view name) {
    return b.slot(name, b.number_type(), code("Number 0\nReturn"));
  }

  InstanceRunner& finish(std::vector<Value> slots = {}) {
    runner = std::make_unique<InstanceRunner>(std::make_shared<plan_index::PlanHolder>(b.build()));
    if (!slots.empty()) runner->values.slots = std::move(slots);
    runner->hooks.style = &style_side;
    return *runner;
  }
  Instance create(std::uint32_t node) {
    auto made = create_instance(*runner, node, {});
    EXPECT_TRUE(made) << (made ? "" : made.error().text);
    return made ? std::move(*made) : Instance{};
  }
  // Sets a slot and marks it as the one change of the next refresh.
  void change_slot(std::uint32_t slot, Value v) {
    runner->values.slots[slot] = std::move(v);
    plan_index::DepBits bits;
    bits.set(slot);
    runner->walk.change.changed = bits;
  }
  std::expected<void, InstanceError> refresh(Instance& instance) {
    return bind_instance(*runner, instance, {}, false);
  }
  // The stand-in's decisions (applications, withdrawals) or the lines that
  // start with `prefix`; the log is cleared.
  std::vector<std::string> take(std::string_view prefix = "") {
    std::vector<std::string> out;
    for (const std::string& line : style_side.log) {
      const bool decision =
          line.starts_with("apply") || line.starts_with("retract") || line.starts_with("forget");
      if (prefix.empty() ? decision : line.starts_with(prefix)) out.push_back(line);
    }
    style_side.log.clear();
    return out;
  }
  std::vector<std::string> ops() {
    std::vector<std::string> out;
    for (const ViewOp& op : runner->out.ops)
      out.push_back(view_op_text(op));
    runner->out.ops.clear();
    return out;
  }

  RecordingStyleSide style_side;
  std::unique_ptr<InstanceRunner> runner;
};

using Lines = std::vector<std::string>;

// ---- Creation ----

TEST(InstanceCreation, UnknownKindsFailBeforeAnIdIsTaken) {
  PassFixture f;
  const auto bad = f.b.node(static_cast<K>(38));
  const auto last = f.b.node(static_cast<K>(37));
  InstanceRunner& r = f.finish();
  auto failed = create_instance(r, bad, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, InstanceError::Kind::UnknownNodeType);
  EXPECT_EQ(failed.error().text, "UnknownNodeType { kind: 38 }");
  EXPECT_EQ(r.registry.id_counter, 0u);
  EXPECT_TRUE(r.out.ops.empty());
  EXPECT_EQ(r.counters.instance_creations, 1u);
  EXPECT_EQ(f.create(last).id, 1u);  // the first id ever made

  // With the counter spent and nothing recycled, nothing is announced.
  r.registry.id_counter = 0xFFFFFFFF;
  r.out.ops.clear();
  auto exhausted = create_instance(r, last, {});
  ASSERT_FALSE(exhausted);
  EXPECT_EQ(exhausted.error().text, "the session exhausted its view ids");
  EXPECT_TRUE(r.out.ops.empty());
  EXPECT_EQ(r.registry.id_map.size(), 1u);
}

TEST(InstanceCreation, CountingOffCreatesAndRefreshesWithoutPerNodeCounters) {
  PassFixture f;
  const auto n = f.slot("n");
  const auto node = f.b.node(K::Text, std::nullopt,
                             {f.prop(0, fmt::format("LoadSlot {}\nCall 4\nReturn", n)),
                              f.style(kOpacity, "Number 1\nReturn")});
  InstanceRunner& r = f.finish({Value::number(1)});
  r.registry.node_counters.clear();  // counting is off
  Instance a = f.create(node);
  Instance b = f.create(node);  // the second takes the static style set
  EXPECT_EQ(a.id, 1u);
  EXPECT_EQ(b.id, 2u);
  f.change_slot(n, Value::number(2));
  ASSERT_TRUE(f.refresh(a));
  EXPECT_TRUE(r.registry.node_counters.empty());
  EXPECT_EQ(r.counters.instance_creations, 2u);
  const Lines ops = f.ops();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.front(), "CreateView 1 kind 1");
  EXPECT_EQ(ops.back(), "SetProp 1 0 Str(\"2\")");
}

TEST(InstanceCreation, ConstantBindingsHaveNoSlotsAndAreSharedByInstances) {
  PassFixture f;
  const auto node =
      f.b.node(K::Text, std::nullopt,
               {f.prop(0, "Str \"hi\"\nReturn"), f.style(kOpacity, "Number 1\nReturn")});
  InstanceRunner& r = f.finish();
  Instance a = f.create(node);
  EXPECT_FALSE(a.slots);
  EXPECT_EQ(r.counters.binding_evaluations, 2u);
  Instance b = f.create(node);
  EXPECT_EQ(r.counters.binding_evaluations, 2u);  // the second takes the shared values
  EXPECT_EQ(f.ops(), (Lines{"CreateView 1 kind 1", "SetProp 1 0 Str(\"hi\")", "CreateView 2 kind 1",
                            "SetProp 2 0 Str(\"hi\")"}));
  EXPECT_EQ(r.registry.node_counters[node].created, 2u);
  EXPECT_EQ(r.registry.node_counters[node].evaluations, 2u);

  // A refresh that is not forced visits none of its bindings, even when
  // everything counts as changed.
  f.take();
  r.walk.change.changed.reset();
  ASSERT_TRUE(f.refresh(a));
  EXPECT_EQ(r.counters.binding_evaluations, 2u);
  EXPECT_TRUE(f.ops().empty());
  EXPECT_TRUE(f.take().empty());
}

TEST(InstanceCreation, PropRefusals) {
  struct Case {
    std::uint16_t key;
    const char* code;
    Lines ops;
    Lines warnings;
    const char* error;
  };
  const Case cases[] = {
      // An empty hint means no hint: cleared without a word.
      {22, "Str \"\"\nReturn", {"CreateView 1 kind 1", "ClearProp 1 22"}, {}, nullptr},
      {4,
       "Str \"yes\"\nReturn",
       {"CreateView 1 kind 1", "ClearProp 1 4"},
       {"view 1: invalid checked value \"yes\"; unset"},
       nullptr},
      // A text prop takes a number as its text.
      {3, "Number 0.1\nReturn", {"CreateView 1 kind 1", "SetProp 1 3 Str(\"0.1\")"}, {}, nullptr},
      // A retired key is a fault of the plan: the creation fails.
      {18,
       "Str \"x\"\nReturn",
       {"CreateView 1 kind 1", "DestroyView 1"},
       {},
       "Bridge(UnknownProp { key: 18 })"},
  };
  for (const Case& c : cases) {
    PassFixture f;
    const auto node = f.b.node(K::Text, std::nullopt, {f.prop(c.key, c.code)});
    InstanceRunner& r = f.finish();
    auto made = create_instance(r, node, {});
    EXPECT_EQ(f.ops(), c.ops) << c.key;
    EXPECT_EQ(r.out.warnings, c.warnings) << c.key;
    if (c.error) {
      ASSERT_FALSE(made);
      EXPECT_EQ(made.error().kind, InstanceError::Kind::Bridge);
      EXPECT_EQ(made.error().text, c.error);
      EXPECT_TRUE(r.registry.id_map.empty());
    } else {
      EXPECT_TRUE(made);
    }
  }
}

TEST(BindingPass, AFailedBindingIsClearedOutsideFromScratchBuilds) {
  for (const bool from_scratch : {false, true}) {
    PassFixture f;
    f.slot("n");
    const auto node = f.b.node(K::Text, std::nullopt, {f.prop(0, "LoadSlot 0\nNeg\nReturn")});
    InstanceRunner& r = f.finish({Value::number(1)});
    Instance e = f.create(node);
    f.ops();
    r.walk.from_scratch = from_scratch;
    f.change_slot(0, plan::text_value("x"));
    ASSERT_TRUE(f.refresh(e));
    EXPECT_EQ(f.ops(), from_scratch ? Lines{} : Lines{"ClearProp 1 0"});
    EXPECT_EQ(r.out.warnings.size(), 1u);
    EXPECT_TRUE((*e.slots)[0].is_absent());
    // The same failure again is not reported again: counted as unchanged.
    f.change_slot(0, plan::text_value("y"));
    ASSERT_TRUE(f.refresh(e));
    EXPECT_TRUE(f.ops().empty());
    EXPECT_EQ(r.registry.node_counters[node].evaluations, 3u);
    EXPECT_EQ(r.registry.node_counters[node].unchanged, 1u);
  }
}

// ---- Repeated style properties ----

TEST(BindingPass, RepeatedPropertiesTakeTheLastBindingWithAValue) {
  struct Case {
    const char* name;
    const char* later_code;
    Value later;
    Lines created;    // the stand-in's decisions at creation
    Lines refreshed;  // after a change of the earlier binding
  };
  const Case cases[] = {
      {"later empty",
       "LoadSlot 1\nReturn",
       Value::none(),
       {"apply 1 @0 style 48 Number(0.5)"},
       {"apply 1 @0 style 48 Number(0.25)"}},
      {"later holds a value",
       "LoadSlot 1\nReturn",
       Value::number(0.75),
       {"apply 1 @1 style 48 Number(0.75)"},
       {}},
      // The later binding traps on a text: its reported failure withdraws
      // the property although the earlier one holds a value.
      {"later fails",
       "LoadSlot 1\nNeg\nReturn",
       plan::text_value("x"),
       {"retract 1 @1 style 48"},
       {}},
  };
  for (const Case& c : cases) {
    PassFixture f;
    f.slot("a");
    f.slot("b");
    const auto node =
        f.b.node(K::View, std::nullopt,
                 {f.style(kOpacity, "LoadSlot 0\nReturn"), f.style(kOpacity, c.later_code)});
    f.finish({Value::number(0.5), c.later});
    Instance e = f.create(node);
    EXPECT_EQ(f.take(), c.created) << c.name;
    f.ops();
    f.change_slot(0, Value::number(0.25));
    ASSERT_TRUE(f.refresh(e));
    EXPECT_EQ(f.take(), c.refreshed) << c.name;
    EXPECT_TRUE(f.ops().empty()) << c.name;
  }
}

TEST(BindingPass, RepeatedPropertyWithoutAnyValueIsCleared) {
  PassFixture f;
  f.slot("a");
  const auto node =
      f.b.node(K::View, std::nullopt,
               {f.style(kOpacity, "LoadSlot 0\nReturn"), f.style(kOpacity, "None\nReturn")});
  f.finish({Value::number(0.5)});
  Instance e = f.create(node);
  f.ops();
  f.take();
  f.change_slot(0, Value::none());
  ASSERT_TRUE(f.refresh(e));
  EXPECT_EQ(f.ops(), (Lines{"ClearStyle 1 flag 0 [48]"}));
  EXPECT_EQ(f.take(), (Lines{"forget 1 @1 style 48"}));
}

// ---- Offsets, modes and variants ----

TEST(BindingPass, AnOffsetJoiningADeclaredTranslateIsKeptNotApplied) {
  PassFixture f;
  f.slot("offset");
  // Identical code: the percentage takes the translate's value.
  const auto node = f.b.node(K::View, std::nullopt,
                             {f.style(kTranslate, "LoadSlot 0\nReturn"),
                              f.style(kTranslatePercent, "LoadSlot 0\nReturn")});
  f.finish({plan::text_value("1px")});
  f.style_side.replies[kTranslate].declares = true;
  f.style_side.plain_offsets = {"1px", "2px"};
  Instance e = f.create(node);
  EXPECT_EQ(f.runner->counters.binding_evaluations, 1u);
  EXPECT_EQ(f.take(),
            (Lines{"apply 1 @0 style 60 Str(\"1px\")", "apply 1 @1 style 178 Str(\"1px\")"}));
  f.change_slot(0, plan::text_value("2px"));
  ASSERT_TRUE(f.refresh(e));
  EXPECT_EQ(f.take(), (Lines{"apply 1 @0 style 60 Str(\"2px\")"}));
  EXPECT_EQ((*e.slots)[1].as_text(), "2px");
  // A text that is not a plain offset is applied.
  f.change_slot(0, plan::text_value("calc(1px)"));
  ASSERT_TRUE(f.refresh(e));
  EXPECT_EQ(f.take().size(), 2u);
}

// Notes the thread's theme variant at each application.
class VariantSide : public RecordingStyleSide {
 public:
  std::expected<StyleApplyOutcome, InstanceError> apply_style_binding(
      InstanceRunner& runner, Instance& instance, std::uint32_t position,
      const plan::BindingRow& binding, const Value& value, bool track,
      std::shared_ptr<PendingStyleBlock>& block) override {
    variants.push_back(theme::theme_variant);
    return RecordingStyleSide::apply_style_binding(runner, instance, position, binding, value,
                                                   track, block);
  }
  std::vector<std::uint32_t> variants;
};

// An element whose mode keeps a variant other than its parent's hands its
// children a full refresh only when its variant moves.
TEST(AmbientContext, ChildrenRefreshInFullOnlyWhenTheVariantMoves) {
  PassFixture f;
  f.themed();
  f.slot("mode");
  f.slot("label");
  f.slot("child");
  const auto parent =
      f.b.node(K::View, std::nullopt,
               {f.style(kMode, "LoadSlot 0\nReturn"),
                f.prop(kernel::attributes::key::accessibilityLabel, "LoadSlot 1\nReturn")});
  f.b.node(K::View, parent,
           {f.prop(kernel::attributes::key::accessibilityLabel, "LoadSlot 2\nReturn")});
  InstanceRunner& r =
      f.finish({plan::text_value("scheme=dark"), plan::text_value("a"), plan::text_value("b")});
  VariantSide side;
  side.mode_variants = {{"scheme=dark", 1}, {"scheme=light", 0}};
  r.hooks.style = &side;
  ASSERT_TRUE(build_view(r));
  ASSERT_EQ(r.view.root[0].instance()->theme_variant, 1u);

  // Only the parent's label changed: the child is left alone.
  f.change_slot(1, plan::text_value("c"));
  std::uint64_t before = r.counters.binding_evaluations;
  ASSERT_TRUE(refresh_view(r));
  EXPECT_EQ(r.counters.binding_evaluations - before, 1u);
  EXPECT_FALSE(r.walk.ambient.changed);

  // The mode moves the parent's variant: the child refreshes in full.
  f.change_slot(0, plan::text_value("scheme=light"));
  before = r.counters.binding_evaluations;
  ASSERT_TRUE(refresh_view(r));
  EXPECT_EQ(r.view.root[0].instance()->theme_variant, 0u);
  EXPECT_EQ(r.counters.binding_evaluations - before, 2u);  // the mode, then the child's label
}

TEST(BindingPass, TheModeBindingComesFirstAndSetsTheVariant) {
  PassFixture f;
  f.themed();
  f.slot("mode");
  const auto node =
      f.b.node(K::View, std::nullopt,
               {f.style(kTextColor, "Str \"red\"\nReturn"), f.style(kMode, "LoadSlot 0\nReturn")});
  InstanceRunner& r = f.finish({plan::text_value("scheme=dark")});
  VariantSide side;
  side.mode_variants = {{"scheme=dark", 1}, {"scheme=light", 0}};
  r.hooks.style = &side;
  r.walk.ambient.variant = 0;
  theme::theme_variant = 9;
  Instance e = f.create(node);
  EXPECT_EQ(e.theme_variant, 1u);
  EXPECT_EQ(e.seen_variant, 0u);
  EXPECT_EQ(theme::theme_variant, 9u);  // restored after the pass
  EXPECT_EQ(side.log, (Lines{"apply 1 @1 style 210 Str(\"scheme=dark\") tracked",
                             "mode_variant Str(\"scheme=dark\") 0",
                             "apply 1 @0 style 75 Str(\"red\") tracked",
                             "finish 1 first variant 0 -> 1 scheme"}));
  EXPECT_EQ(side.variants, (std::vector<std::uint32_t>{0, 1}));

  // A new ambient variant runs the mode binding again; the same mode keeps
  // the instance's variant, so nothing else is applied.
  side.log.clear();
  const auto evaluations = r.counters.binding_evaluations;
  r.walk.change.changed = plan_index::DepBits{};
  r.walk.ambient.variant = 2;
  ASSERT_TRUE(f.refresh(e));
  EXPECT_EQ(r.counters.binding_evaluations, evaluations + 1);
  EXPECT_EQ(side.log,
            (Lines{"mode_variant Str(\"scheme=dark\") 2", "finish 1 variant 1 -> 1 scheme"}));
  EXPECT_EQ(e.seen_variant, 2u);

  // A mode binding with nothing after it still gives the variant.
  PassFixture g;
  g.themed();
  const auto only =
      g.b.node(K::View, std::nullopt, {g.style(kMode, "Str \"scheme=dark\"\nReturn")});
  g.finish();
  g.style_side.mode_variants = {{"scheme=dark", 3}};
  EXPECT_EQ(g.create(only).theme_variant, 3u);
  EXPECT_EQ(theme::theme_variant, 9u);
  theme::theme_variant = 0;
}

TEST(BindingPass, TokenDependentBindingsFollowTheVariant) {
  PassFixture f;
  f.themed();
  const auto node = f.b.node(
      K::View, std::nullopt,
      {f.style(kTextColor, "Str \"accent\"\nReturn"), f.style(kOpacity, "Number 1\nReturn")});
  InstanceRunner& r = f.finish();
  f.style_side.replies[kTextColor].outcome = {.token_dependent = true, .applied = true};
  f.style_side.replies[kOpacity].outcome = {.token_dependent = false, .applied = true};
  Instance e = f.create(node);
  EXPECT_EQ(e.token_dependent, 0b01u);
  EXPECT_EQ(e.applied, 0b11u);
  EXPECT_FALSE(e.has_ambient_binding);  // handed on to the children's context
  f.take();
  r.walk.change.changed = plan_index::DepBits{};
  // The same variant: nothing to do.
  ASSERT_TRUE(f.refresh(e));
  EXPECT_TRUE(f.take().empty());
  // A new ambient variant re-applies only what reads tokens.
  r.walk.ambient.variant = 2;
  ASSERT_TRUE(f.refresh(e));
  EXPECT_EQ(f.take(), (Lines{"apply 1 @0 style 75 Str(\"accent\") tracked"}));
  EXPECT_TRUE(e.has_ambient_binding);
  EXPECT_EQ(e.theme_variant, 2u);
  EXPECT_EQ(e.seen_variant, 2u);
  EXPECT_EQ(r.counters.binding_evaluations, 2u);  // constants are not run again
}

// A pass that cannot finish leaves the variants as they were, so the next
// pass still applies what reads tokens under the new variant.
TEST(BindingPass, AnUnfinishedPassKeepsTheVariantChangeForTheNext) {
  PassFixture f;
  f.themed();
  f.b.derive("later", f.b.text_type(), f.code("Str \"x\"\nReturn"));
  const auto node =
      f.b.node(K::View, std::nullopt,
               {f.prop(0, "LoadDerive 0\nReturn"), f.style(kTextColor, "Str \"accent\"\nReturn")});
  InstanceRunner& r = f.finish();
  f.style_side.replies[kTextColor].outcome = {.token_dependent = true, .applied = true};
  r.values.derives[0] = plan::text_value("x");
  Instance e = f.create(node);
  f.take();
  r.values.derives[0] = Value::absent();
  r.walk.ambient.variant = 2;
  r.walk.change.changed.reset();
  auto failed = f.refresh(e);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(f.take().empty());
  EXPECT_EQ(e.theme_variant, 0u);
  EXPECT_EQ(e.seen_variant, 0u);

  r.values.derives[0] = plan::text_value("y");
  ASSERT_TRUE(f.refresh(e));
  EXPECT_EQ(f.take(), (Lines{"apply 1 @1 style 75 Str(\"accent\") tracked"}));
  EXPECT_EQ(e.theme_variant, 2u);
  EXPECT_EQ(e.seen_variant, 2u);
}

// ---- The static style cache ----

TEST(StaticStyles, ConstantStyleSetsAreSharedByEqualDescriptors) {
  struct Case {
    const char* name;
    std::uint16_t second_key;
    const char* second_code;
    bool appends;
    bool themed;
    std::size_t entries;
    std::size_t applied_by_second;  // style applications of the second node
  };
  const Case cases[] = {
      {"shared", kWidth, "Number 10\nReturn", false, false, 1, 0},
      {"animation", kAnimation, "Str \"spin 1s\"\nReturn", false, false, 0, 2},
      {"slot", kWidth, "LoadSlot 0\nReturn", false, false, 0, 2},
      {"appending pass", kWidth, "Number 10\nReturn", true, false, 0, 2},
      {"themed plan", kWidth, "Number 10\nReturn", false, true, 0, 2},
  };
  for (const Case& c : cases) {
    PassFixture f;
    if (c.themed) f.themed();
    f.slot("w");
    const std::vector<plan::BindingRow> bindings = {f.style(kOpacity, "Number 0.5\nReturn"),
                                                    f.style(c.second_key, c.second_code)};
    // Two nodes whose style bindings share code: equal descriptors.
    const auto a = f.b.node(K::View, std::nullopt, bindings);
    const auto b = f.b.node(K::Text, std::nullopt, bindings);
    InstanceRunner& r = f.finish({Value::number(3)});
    f.style_side.replies[kOpacity] = {.outcome = {.appended = c.appends}, .declares = true};
    f.create(a);
    EXPECT_EQ(f.take().size(), 2u) << c.name;
    EXPECT_EQ(r.caches.static_styles.size(), c.entries) << c.name;
    const auto evaluations = r.counters.binding_evaluations;
    f.create(b);
    const Lines second = f.take();
    EXPECT_EQ(second.size(), c.applied_by_second) << c.name;
    if (c.entries == 1) {
      // The hit counts its values as evaluations and hands the block on.
      EXPECT_EQ(r.counters.binding_evaluations, evaluations + 2) << c.name;
      EXPECT_EQ(r.registry.node_counters[b].evaluations, 2u);
      EXPECT_EQ(f.take("finish"), Lines{}) << c.name;
      const auto& entry = r.caches.static_styles.begin()->second;
      ASSERT_EQ(entry.values.size(), 2u);
      EXPECT_EQ(entry.values[1]->as_number(), 10);
      ASSERT_TRUE(entry.block);
      EXPECT_TRUE(property_set_has(entry.block->declared, kOpacity));
    }
  }
}

TEST(StaticStyles, AHitHandsTheBlockToTheEndOfThePass) {
  PassFixture f;
  const auto bindings = std::vector<plan::BindingRow>{f.style(kOpacity, "Number 0.5\nReturn")};
  const auto a = f.b.node(K::View, std::nullopt, bindings);
  f.finish();
  f.style_side.replies[kOpacity].declares = true;
  f.create(a);
  f.style_side.log.clear();
  f.create(a);
  EXPECT_EQ(f.style_side.log, (Lines{"finish 2 first variant 0 -> 0 block"}));
}

// ---- The ambient context ----

TEST(AmbientContext, CellsComeFromTokenBindingsOwnCellsOrTheParent) {
  PassFixture f;
  f.themed();
  f.slot("c");
  const auto node =
      f.b.node(K::View, std::nullopt,
               {f.style(kTextColor, "LoadSlot 0\nReturn"), f.style(kFill, "Str \"blue\"\nReturn")});
  InstanceRunner& r = f.finish({plan::text_value("accent")});
  f.style_side.replies[kTextColor].outcome = {.token_dependent = true, .applied = true};
  f.style_side.replies[kFill].outcome = {.token_dependent = false, .applied = true};
  r.walk.ambient.cells[2] = plan::text_value("parent fill");
  r.walk.ambient.cells[3] = plan::text_value("parent stroke");
  r.walk.ambient.variant = 1;
  Instance e = f.create(node);
  ensure_side(e).ambient = AmbientCells{};
  (*e.side->ambient)[1] = plan::text_value("own caret");
  e.theme_variant = 4;
  e.has_ambient_binding = true;

  const AmbientContext before = r.walk.ambient;
  AmbientContext previous = enter_ambient_context(r, e, 1);
  EXPECT_EQ(previous.cells[3]->as_text(), "parent stroke");
  EXPECT_EQ(r.walk.ambient.cells[0]->as_text(), "accent");  // a token binding
  EXPECT_EQ(r.walk.ambient.cells[1]->as_text(), "own caret");
  EXPECT_FALSE(r.walk.ambient.cells[2]);  // bound without tokens
  EXPECT_EQ(r.walk.ambient.cells[3]->as_text(), "parent stroke");
  EXPECT_EQ(r.walk.ambient.variant, 4u);
  EXPECT_TRUE(r.walk.ambient.changed);
  EXPECT_FALSE(e.has_ambient_binding);
  r.walk.ambient = std::move(previous);

  // With the variant handed down and no ambient binding left, nothing
  // changed unless the parent's context says so.
  (void)enter_ambient_context(r, e, 4);
  EXPECT_FALSE(r.walk.ambient.changed);
  r.walk.ambient = before;
  r.walk.ambient.changed = true;
  (void)enter_ambient_context(r, e, 4);
  EXPECT_TRUE(r.walk.ambient.changed);
}

TEST(AmbientContext, UnthemedPlansLeaveTheContextAlone) {
  PassFixture f;
  const auto node = f.b.node(K::View, std::nullopt, {f.style(kTextColor, "Str \"red\"\nReturn")});
  InstanceRunner& r = f.finish();
  r.walk.ambient.cells[0] = plan::text_value("parent");
  r.walk.ambient.variant = 2;
  Instance e = f.create(node);
  e.theme_variant = 5;
  AmbientContext previous = enter_ambient_context(r, e, 0);
  EXPECT_EQ(r.walk.ambient.variant, 2u);
  EXPECT_EQ(r.walk.ambient.cells[0]->as_text(), "parent");
  EXPECT_EQ(previous.cells[0]->as_text(), "parent");
  EXPECT_FALSE(r.walk.ambient.changed);
}

TEST(AmbientContext, AFailingChildLeavesTheParentsContextBehind) {
  PassFixture f;
  f.themed();
  const auto parent = f.b.node(K::View, std::nullopt, {f.style(kMode, "Str \"dark\"\nReturn")});
  f.b.node(K::Text, parent, {f.prop(18, "Str \"x\"\nReturn")});
  InstanceRunner& r = f.finish();
  f.style_side.mode_variants = {{"dark", 1}};
  r.walk.ambient.variant = 0;
  r.walk.ambient.cells[0] = plan::text_value("outer");
  theme::theme_variant = 5;
  auto failed = create_instance(r, parent, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(theme::theme_variant, 5u);
  theme::theme_variant = 0;
  EXPECT_EQ(r.walk.ambient.variant, 0u);
  EXPECT_EQ(r.walk.ambient.cells[0]->as_text(), "outer");
  EXPECT_FALSE(r.walk.ambient.changed);
  // Both announced views are destroyed again: no orphan, no stale id.
  EXPECT_EQ(f.ops(), (Lines{"CreateView 1 kind 0", "CreateView 2 kind 1", "DestroyView 2",
                            "DestroyView 1"}));
  EXPECT_TRUE(r.registry.id_map.empty());
}

// ---- Registry lists and records ----

TEST(InstanceRegistry, TabPanelsNavigationAndResizeAtCreation) {
  PassFixture f;
  const auto container = f.b.node(K::View, std::nullopt,
                                  {f.prop(51, "Str \"k\"\nReturn"), f.prop(52, "Bool 1\nReturn")});
  const auto panel = f.b.node(K::View, container, {f.prop(21, "Str \"tabpanel\"\nReturn")});
  f.b.node(K::Text, panel);
  const auto destination = f.b.node(K::View, container, {f.prop(51, "Str \"d\"\nReturn")});
  f.b.node(K::Text, destination);
  const auto resizing = f.b.node(K::View, std::nullopt, {},
                                 {plan::HandlerRow{.event = static_cast<plan::EventKind>(50)}});
  InstanceRunner& r = f.finish();

  Instance p = f.create(panel);
  EXPECT_FALSE(p.children);
  EXPECT_EQ(r.registry.new_tab_panels, (std::vector<std::uint32_t>{p.id}));
  // Destinations wait only when the registry asks for them.
  Instance d1 = f.create(destination);
  EXPECT_TRUE(d1.children);
  r.registry.wants_navigation = true;
  Instance d2 = f.create(destination);
  EXPECT_FALSE(d2.children);
  EXPECT_EQ(r.registry.new_navigation, (std::vector<std::uint32_t>{d2.id}));

  r.walk.from_scratch = true;
  f.create(resizing);
  EXPECT_TRUE(r.registry.new_resize.empty());
  r.walk.from_scratch = false;
  Instance later = f.create(resizing);
  EXPECT_EQ(r.registry.new_resize, (std::vector<std::uint32_t>{later.id}));
}

TEST(InstanceRegistry, FindStyleBindingReadsPresenceBytesFrom64On) {
  PassFixture f;
  std::vector<plan::BindingRow> bindings;
  for (int i = 0; i < 66; ++i)
    bindings.push_back(f.style(i == 0 || i == 65 ? 70 : 71, "Number 1\nReturn"));
  const auto node = f.b.node(K::View, std::nullopt, bindings);
  const plan::Plan& p = f.b.plan();
  const auto range = p.nodes[node].bindings;
  const std::vector<std::uint8_t> later{0, 1}, other_bit{0, 2}, short_bytes{0};
  EXPECT_EQ(find_style_binding(p, range, 1, &later, 70), 65u);
  EXPECT_EQ(find_style_binding(p, range, 1, &other_bit, 70), 0u);
  EXPECT_EQ(find_style_binding(p, range, 1, &short_bytes, 70), 0u);
  EXPECT_EQ(find_style_binding(p, range, 1, nullptr, 70), 0u);
  EXPECT_EQ(find_style_binding(p, range, 0, &later, 70), 65u);
}

TEST(InstanceRegistry, BindingFlagsOverflowFrom64On) {
  Instance e;
  set_binding_flags(e, 63, true, false);
  EXPECT_EQ(e.token_dependent, std::uint64_t{1} << 63);
  EXPECT_FALSE(e.flag_overflow);
  set_binding_flags(e, 70, false, false);  // clearing makes nothing
  EXPECT_FALSE(e.flag_overflow);
  set_binding_flags(e, 66, false, true);
  ASSERT_TRUE(e.flag_overflow);
  EXPECT_EQ(e.flag_overflow->applied, (std::vector<std::uint8_t>{0, 0, 1}));
  EXPECT_TRUE(binding_applied(e, 66));
  EXPECT_FALSE(binding_token_dependent(e, 66));
  EXPECT_FALSE(binding_applied(e, 200));
}

// ---- Theme-dependent props ----

Value faces(std::string_view colour) {
  std::vector<Value> texts(8, plan::text_value(""));
  texts[4] = plan::text_value(colour);
  return plan::list_value({plan::record_value(std::move(texts))});
}

TEST(BindingPass, AtomFacesReportNewInvalidColoursOnly) {
  PassFixture f;
  f.slot("faces");
  const auto node = f.b.node(K::Text, std::nullopt, {f.prop(288, "LoadSlot 0\nReturn")});
  InstanceRunner& r = f.finish({faces("nope")});
  f.style_side.face_mask = 1;
  f.style_side.invalid_face_colours = {"nope"};
  Instance e = f.create(node);
  EXPECT_EQ(r.out.warnings,
            (Lines{"view 1: invalid atomFaces colour \"nope\"; its kind's paint stands"}));
  ASSERT_TRUE(r.registry.faces.contains(e.id));
  EXPECT_TRUE(binding_token_dependent(e, 0));
  r.out.warnings.clear();
  f.style_side.invalid_face_colours = {"nope", "worse"};
  f.change_slot(0, faces("worse"));
  ASSERT_TRUE(f.refresh(e));
  EXPECT_EQ(r.out.warnings,
            (Lines{"view 1: invalid atomFaces colour \"worse\"; its faces stay as they were"}));
  // A value the prop refuses clears it and drops the record.
  f.change_slot(0, Value::number(1));
  r.out.warnings.clear();
  f.ops();
  ASSERT_TRUE(f.refresh(e));
  EXPECT_EQ(f.ops(), (Lines{"ClearProp 1 288"}));
  EXPECT_FALSE(r.registry.faces.contains(e.id));
  EXPECT_FALSE(binding_token_dependent(e, 0));
}

TEST(BindingPass, DecorationStylesRecordsLiveWhileTheyReadTokens) {
  PassFixture f;
  f.slot("styles");
  const auto node = f.b.node(K::Text, std::nullopt, {f.prop(278, "LoadSlot 0\nReturn")});
  InstanceRunner& r = f.finish({plan::text_value("{\"a\":[[75,\"accent\"]]}")});
  f.style_side.decoration_mask = 4;
  Instance e = f.create(node);
  ASSERT_TRUE(r.registry.decoration_styles.contains(e.id));
  EXPECT_TRUE(binding_token_dependent(e, 0));
  r.registry.decoration_styles.at(e.id).wide_colour_reader = 7;
  f.style_side.decoration_mask = 0;
  f.change_slot(0, plan::text_value("{}"));
  ASSERT_TRUE(f.refresh(e));
  EXPECT_FALSE(r.registry.decoration_styles.contains(e.id));
  EXPECT_FALSE(binding_token_dependent(e, 0));
  EXPECT_EQ(f.take("release"), (Lines{"release reader 7"}));

  // Retiring an instance drops its records.
  r.registry.faces[e.id] = FacesRecord{};
  r.registry.looks = std::make_shared<std::unordered_map<std::uint32_t, LooksRecord>>();
  auto shared_looks = r.registry.looks;
  (*r.registry.looks)[e.id] = LooksRecord{};
  unregister_instance(r, e.id);
  EXPECT_FALSE(r.registry.faces.contains(e.id));
  EXPECT_FALSE(r.registry.looks->contains(e.id));
  EXPECT_TRUE(shared_looks->contains(e.id));  // a shared map is copied first
}

}  // namespace
}  // namespace runner::testing
