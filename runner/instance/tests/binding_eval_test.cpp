#include "runner/instance/binding_eval.h"

#include <gtest/gtest.h>

#include "runner/instance/registry.h"
#include "runner/testing/index_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer allocator's hook registration (its header is not shipped).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));
#define ORV_COUNTS_ALLOCATIONS 1
#endif

// Counts this thread's allocations while a test asks for it (through the
// sanitizer allocator's hooks; without the sanitizer the test is skipped).
namespace {
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
#ifdef ORV_COUNTS_ALLOCATIONS
void on_malloc(const volatile void*, std::size_t) {
  if (counting) ++allocations;
}
void on_free(const volatile void*) {}
bool install_hooks() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
  return installed;
}
#else
bool install_hooks() {
  return false;
}
#endif
}  // namespace

namespace runner::testing {
namespace {

using plan::Value;

class BindingFixture : public TemplateBuilder {
 public:
  BindingFixture() : TemplateBuilder("bindings") {}

  void finish() {
    runner = std::make_unique<InstanceRunner>(std::make_shared<plan_index::PlanHolder>(b.build()));
    runner->hooks.names.prop = [](std::uint16_t key) -> std::optional<std::string_view> {
      if (key == 0) return "text";
      if (key == 74) return "toolbarPlacement";
      return std::nullopt;
    };
    runner->hooks.names.style = [](std::uint16_t key) -> std::optional<std::string_view> {
      if (key == 70) return "background_color";
      return std::nullopt;
    };
    instance.id = 7;
    instance.node_row = 0;
  }
  BindingOutcome eval(std::uint32_t binding) {
    return evaluate_binding(instance, *runner, binding, scopes);
  }

  std::unique_ptr<InstanceRunner> runner;
  Instance instance;
  std::vector<ScopeEntry> scopes;
};

ScopeEntry item_scope(Value item) {
  ScopeEntry e;
  e.item = std::move(item);
  e.row_index = 0;
  return e;
}

TEST(BindingEvaluation, ShapeFieldReadNeedsNoInterpreter) {
  BindingFixture f;
  f.b.node(plan::NodeKind::View, std::nullopt, {f.prop(0, "LoadItem 0\nField 1\nReturn")});
  f.finish();
  f.scopes = {item_scope(plan::record_value({Value::number(1), Value::number(42)}))};
  auto out = f.eval(0);
  ASSERT_TRUE(out.value);
  EXPECT_EQ(out.value->as_number(), 42);
  EXPECT_EQ(f.runner->counters.engines.general, 0u);
  EXPECT_EQ(f.runner->counters.engines.fast, 0u);
}

TEST(BindingEvaluation, AFailureWarnsOncePerEpisode) {
  BindingFixture f;
  f.b.node(plan::NodeKind::View, std::nullopt, {f.prop(0, R"(LoadItem 0
Field 0
JumpIfFalse @no
Number 1
Jump @end
no:
Number 2
end:
Return)")});
  f.finish();
  auto with_field = [&](Value v) { f.scopes = {item_scope(plan::record_value({std::move(v)}))}; };
  with_field(plan::text_value("oops"));
  auto first = f.eval(0);
  EXPECT_FALSE(first.value);
  EXPECT_TRUE(first.warned);
  ASSERT_EQ(f.runner->out.warnings.size(), 1u);
  EXPECT_EQ(f.runner->out.warnings[0],
            "view 7 (site 0): text trapped Trap(TypeMismatch { pc: 6, op: JumpIfFalse }); unset");
  EXPECT_FALSE(f.eval(0).warned);
  EXPECT_EQ(f.runner->out.warnings.size(), 1u);
  with_field(Value::boolean(false));
  auto ok = f.eval(0);
  ASSERT_TRUE(ok.value);
  EXPECT_EQ(ok.value->as_number(), 2);
  with_field(plan::text_value("oops"));
  EXPECT_TRUE(f.eval(0).warned);
  EXPECT_EQ(f.runner->out.warnings.size(), 2u);
}

TEST(BindingEvaluation, NamesHintsAndToolbarPlacement) {
  BindingFixture f;
  std::string long_loop = "Number 1\nNumber 70000\nCall 20\nMap @end\nLoadLocal 0\nend:\nReturn";
  f.b.node(
      plan::NodeKind::View, std::nullopt,
      {f.style(400, "Unit\nNeg\nReturn"), f.style(70, "Unit\nNeg\nReturn"),
       f.prop(74, "Str \"bottom\"\nReturn"), f.prop(74, "Str \"bot\"\nStr \"tom\"\nConcat\nReturn"),
       f.prop(74, "Str \"top\"\nReturn"), f.prop(9, "LoadSlot 99\nReturn")});
  f.finish();
  EXPECT_FALSE(f.eval(0).value);
  EXPECT_EQ(f.runner->out.warnings.back(),
            "view 7 (site 0): style 400 trapped Trap(TypeMismatch { pc: 1, op: Neg }); unset");
  f.eval(1);
  EXPECT_EQ(f.runner->out.warnings.back(),
            "view 7 (site 0): background-color trapped Trap(TypeMismatch { pc: 1, op: Neg }); "
            "unset");
  auto literal = f.eval(2);
  ASSERT_TRUE(literal.value);
  EXPECT_EQ(literal.value->as_text(), "bottom");
  auto computed = f.eval(3);
  EXPECT_FALSE(computed.value);
  EXPECT_EQ(f.runner->out.warnings.back(),
            "view 7 (site 0): toolbarPlacement computed bottom; write a literal bottom toolbar row "
            "inside the route's column and choose it with `if`; unset");
  ASSERT_TRUE(f.eval(4).value);
  EXPECT_EQ(f.eval(5).value, std::nullopt);
  EXPECT_EQ(f.runner->out.warnings.back(),
            "view 7 (site 0): prop 9 trapped Trap(Malformed { pc: 0 }); unset");
}

TEST(BindingEvaluation, AFreshRunnerNamesBindingsFromTheKernelTables) {
  // No names installed by the test: the runner starts with the kernel's.
  TemplateBuilder t("names");
  t.node(std::nullopt, std::nullopt, 0,
         {t.style(48, "Unit\nNeg\nReturn"), t.style(70, "Unit\nNeg\nReturn"),
          t.prop(0, "Unit\nNeg\nReturn")});
  InstanceRunner runner(std::make_shared<plan_index::PlanHolder>(t.b.build()));
  Instance instance;
  instance.id = 3;
  for (std::uint32_t b = 0; b < 3; ++b)
    EXPECT_FALSE(evaluate_binding(instance, runner, b, {}).value);
  EXPECT_EQ(runner.out.warnings,
            (std::vector<std::string>{
                "view 3 (site 0): opacity trapped Trap(TypeMismatch { pc: 1, op: Neg }); unset",
                "view 3 (site 0): letter-spacing trapped Trap(TypeMismatch { pc: 1, op: Neg }); "
                "unset",
                "view 3 (site 0): text trapped Trap(TypeMismatch { pc: 1, op: Neg }); unset"}));
}

TEST(BindingEvaluation, FastRunsAllocateNothing) {
  BindingFixture f;
  f.b.slot("n", f.b.number_type(), f.code("Number 0\nReturn"));
  f.b.fn(1, f.code("LoadLocal 0\nNumber 2\nMul\nReturn"));
  f.b.node(plan::NodeKind::View, std::nullopt,
           {f.prop(0, "LoadSlot 0\nNumber 1\nAdd\nBindLocal\nCallFn 0 0\nReturn"),
            f.prop(1, "LoadSlot 0\nCall 4\nStr \"px\"\nConcat\nReturn"),
            f.prop(2, "LoadItem 0\nField 0\nReturn")});
  f.finish();
  f.runner->values.slots[0] = Value::number(20);
  f.scopes = {item_scope(plan::record_value({Value::number(5)}))};
  if (!install_hooks()) GTEST_SKIP() << "allocation hooks need the sanitizer allocator";
  // Warm up: string constants are made on first use.
  for (std::uint32_t b = 0; b < 3; ++b)
    ASSERT_TRUE(f.eval(b).value);
  const auto before = f.runner->counters.engines;
  allocations = 0;
  counting = true;
  Value a = *f.eval(0).value;
  Value t = *f.eval(1).value;
  Value i = *f.eval(2).value;
  counting = false;
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(a.as_number(), 42);
  EXPECT_EQ(t.as_text(), "20px");
  EXPECT_EQ(i.as_number(), 5);
  EXPECT_EQ(f.runner->counters.engines.general, before.general);
  EXPECT_EQ(f.runner->counters.engines.prepared, before.prepared + 2);
}

// ---- Registry and row queries ----

TEST(Registry, IdsRecycleAndNeverStartAtZero) {
  InstanceRegistry r;
  EXPECT_EQ(next_instance_id(r).value(), 1u);
  r.recycled.push_back(std::nullopt);
  r.recycled.push_back(9);
  EXPECT_EQ(next_instance_id(r).value(), 2u);  // an empty entry is used up
  EXPECT_EQ(next_instance_id(r).value(), 9u);
  r.id_counter = 0xFFFFFFFF;
  auto e = next_instance_id(r);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().text, "the session exhausted its view ids");
}

TEST(Registry, TabPanelsAndNavigationDestinations) {
  BindingFixture f;
  auto key = f.prop(51, "Str \"k\"\nReturn");
  auto back = f.prop(52, "Bool 1\nReturn");
  auto tab = f.prop(21, "Str \"tabpanel\"\nReturn");
  const auto plain = f.b.node(plan::NodeKind::View, std::nullopt, {key});
  const auto under_plain = f.b.node(plan::NodeKind::View, plain, {tab});
  const auto with_back = f.b.node(plan::NodeKind::View, std::nullopt, {key, back});
  const auto middle = f.b.node(plan::NodeKind::View, with_back);
  const auto panel = f.b.node(plan::NodeKind::View, middle, {tab});
  const auto destination = f.b.node(plan::NodeKind::View, with_back, {key});
  const auto own_back = f.b.node(plan::NodeKind::View, with_back, {key, back});
  const auto number_role =
      f.b.node(plan::NodeKind::View, with_back, {f.prop(21, "Number 1\nReturn")});
  const plan::Plan& p = f.b.plan();
  EXPECT_EQ(tabpanel_nodes(p), (std::vector<std::uint32_t>{panel}));
  EXPECT_EQ(navigation_nodes(p), (std::vector<std::uint32_t>{destination}));
  EXPECT_EQ(node_const_text_prop(p, panel, 21), "tabpanel");
  EXPECT_EQ(node_const_text_prop(p, number_role, 21), std::nullopt);
  (void)under_plain;
  (void)own_back;
}

TEST(Registry, OwnerThroughArmsAndStyleLookup) {
  BindingFixture f;
  auto& p = f.b.plan();
  const auto host = f.b.node(plan::NodeKind::View);  // node 0
  // An each region under the host, and a when region at the root of its arm.
  f.b.add(plan::ArmRow{.region = 0});
  f.b.add(plan::RegionRow{.kind = plan::RegionKind::Each, .parent = host, .arms = {0, 1}});
  f.b.add(plan::ArmRow{.region = 1});
  f.b.add(plan::RegionRow{.kind = plan::RegionKind::When, .arm = 0u, .arms = {1, 1}});
  const auto inner = f.b.add(plan::NodeRow{.arm = 1u});
  EXPECT_EQ(owner_node_of(p, inner), (std::optional<std::pair<std::uint32_t, bool>>{{host, true}}));
  EXPECT_EQ(owner_node_of(p, host), std::nullopt);
  const auto styled = f.b.node(plan::NodeKind::View, std::nullopt,
                               {f.style(70, "Number 1\nReturn"), f.style(70, "Number 2\nReturn")});
  const auto range = p.nodes[styled].bindings;
  EXPECT_EQ(find_style_binding(p, range, 0b11, nullptr, 70), 1u);
  EXPECT_EQ(find_style_binding(p, range, 0b01, nullptr, 70), 0u);
  EXPECT_EQ(find_style_binding(p, range, 0, nullptr, 70), std::nullopt);
}

}  // namespace
}  // namespace runner::testing
