// Child-site lists: element blocks shared between owners, the scratch stack
// of element builds, the dependency test and the scope state of arms and rows,
// and the state an arm's store is seeded with.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <vector>

#include "plan/value_bytes.h"
#include "runner/instance/site_work.h"
#include "runner/instance/sites.h"
#include "runner/instance/tests/view_fixture.h"

namespace runner::testing {
namespace {

using plan::Value;
using K = plan::NodeKind;

std::vector<std::uint32_t> destroyed(const std::vector<ViewOp>& ops) {
  std::vector<std::uint32_t> out;
  for (const ViewOp& op : ops) {
    if (auto* d = std::get_if<DestroyView>(&op)) out.push_back(d->id);
  }
  return out;
}

std::vector<std::string> op_texts(const std::vector<ViewOp>& ops) {
  std::vector<std::string> out;
  for (const ViewOp& op : ops)
    out.push_back(view_op_text(op));
  return out;
}

const Value& slot_value(const ChildSite& site, std::size_t i) {
  return (*site.instance()->slots)[i];
}

// A root whose own prop reads slot 2 and whose children read slots 0 and 1,
// with a `when` region whose arm owns state.
struct SharedBlockView {
  SharedBlockView() {
    ViewFixture f;
    const auto text = f.b.text_type();
    f.b.slot("a", text, f.code("Str \"\"\nReturn"));
    f.b.slot("b", text, f.code("Str \"\"\nReturn"));
    f.b.slot("c", text, f.code("Str \"\"\nReturn"));
    f.b.slot("show", f.b.bool_type(), f.code("Bool 1\nReturn"));
    root_node =
        f.node(K::View, std::nullopt, std::nullopt, 0, {f.prop(kLabel, "LoadSlot 2\nReturn")});
    f.node(K::Text, root_node, std::nullopt, 0, {f.prop(kText, "LoadSlot 0\nReturn")});
    f.node(K::Text, root_node, std::nullopt, 1, {f.prop(kText, "LoadSlot 1\nReturn")});
    const auto arm = f.region(plan::RegionKind::When, root_node, 2, 2, "LoadSlot 3\nReturn");
    f.b.slot("count", f.b.number_type(), f.code("Number 1\nReturn"), arm);
    f.node(K::Text, std::nullopt, arm, 0, {f.prop(kText, "LoadSlot 0\nReturn")});
    runner =
        std::make_unique<InstanceRunner>(std::make_shared<plan_index::PlanHolder>(f.b.build()));
    runner->values.slots = {plan::text_value("a0"), plan::text_value("b0"), plan::text_value("c0"),
                            Value::boolean(true)};
  }
  std::uint32_t root_node = 0;
  std::unique_ptr<InstanceRunner> runner;
};

TEST(ChildSites, ASharedBlockIsCopiedOnlyFromItsFirstStaleSite) {
  SharedBlockView view;
  InstanceRunner& r = *view.runner;
  ASSERT_TRUE(build_view(r));
  Instance& root = *r.view.root[0].instance();
  ASSERT_EQ(root.children->size(), 3u);
  const ChildSite keep = clone_child_site(r.view.root[0]);
  const auto& kept = keep.instance()->children;
  ASSERT_EQ(kept, root.children);
  const RegionSite& kept_region = *(*kept)[2].region();

  // The root's own prop changes; its children are clean and stay shared.
  r.out.ops.clear();
  change_slot(r, 2, plan::text_value("c1"));
  ASSERT_TRUE(refresh_view(r));
  EXPECT_EQ(root.children, kept);
  EXPECT_EQ(root.children.use_count(), 2);
  EXPECT_EQ(op_texts(r.out.ops), (std::vector<std::string>{"SetProp 1 3 Str(\"c1\")"}));

  // The second child is stale: the block is copied and refreshed from it on.
  r.out.ops.clear();
  const auto evaluations = r.counters.binding_evaluations;
  change_slot(r, 1, plan::text_value("b1"));
  ASSERT_TRUE(refresh_view(r));
  ASSERT_NE(root.children, kept);
  EXPECT_EQ(kept.use_count(), 1);
  EXPECT_EQ(r.counters.binding_evaluations, evaluations + 1);
  EXPECT_EQ(op_texts(r.out.ops), (std::vector<std::string>{"SetProp 3 0 Str(\"b1\")"}));
  const std::vector<ChildSite>& now = *root.children;
  EXPECT_EQ(slot_value(now[1], 0).as_text(), "b1");
  EXPECT_EQ(slot_value((*kept)[1], 0).as_text(), "b0");  // the other owner keeps its values
  EXPECT_EQ(now[0].instance()->slots, (*kept)[0].instance()->slots);  // shared, untouched
  // The region was copied with its arm children; its store is shared.
  const RegionSite& region = *now[2].region();
  EXPECT_EQ(region.cell.store, kept_region.cell.store);
  ASSERT_EQ(region.arm_children.size(), 1u);
  EXPECT_EQ(region.arm_children[0].instance()->slots,
            kept_region.arm_children[0].instance()->slots);

  // An unshared block is written in place.
  const auto* block = root.children.get();
  change_slot(r, 0, plan::text_value("a1"));
  ASSERT_TRUE(refresh_view(r));
  EXPECT_EQ(root.children.get(), block);
  EXPECT_EQ(slot_value(region.arm_children[0], 0).as_text(), "a1");
  EXPECT_EQ(slot_value(kept_region.arm_children[0], 0).as_text(), "a0");

  std::shared_ptr<std::vector<ChildSite>> none;
  EXPECT_TRUE(make_children_unique(none).empty());
  EXPECT_FALSE(none);
}

// A root with three children: a text, a box with three texts and a text that
// reads a derive (pending until it settles); a site of an enclosing build
// already lies on the scratch stack.
std::unique_ptr<InstanceRunner> three_children_view() {
  ViewFixture f;
  f.b.derive("later", f.b.number_type(), f.code("Number 1\nReturn"));
  const auto root = f.node(K::View, std::nullopt, std::nullopt, 0);
  f.node(K::Text, root, std::nullopt, 0, {f.prop(kText, "Str \"a\"\nReturn")});
  const auto box = f.node(K::View, root, std::nullopt, 1);
  for (std::uint32_t i = 0; i < 3; ++i)
    f.node(K::Text, box, std::nullopt, i, {f.prop(kText, "Str \"b\"\nReturn")});
  f.node(K::Text, root, std::nullopt, 2, {f.prop(kText, "LoadDerive 0\nReturn")});
  auto r = std::make_unique<InstanceRunner>(std::make_shared<plan_index::PlanHolder>(f.b.build()));
  // A site an enclosing build left on the scratch stack.
  Instance marker;
  marker.id = 999;
  r->walk.scratch_sites.push_back(ChildSite{std::move(marker)});
  return r;
}

void expect_marker_alone(const InstanceRunner& r) {
  ASSERT_EQ(r.walk.scratch_sites.size(), 1u);
  EXPECT_EQ(r.walk.scratch_sites[0].instance()->id, 999u);
}

TEST(ChildSites, ThreeOrMoreChildrenAreGatheredOnTheScratchStack) {
  auto runner = three_children_view();
  InstanceRunner& r = *runner;
  r.values.derives[0] = Value::number(1);
  ASSERT_TRUE(build_view(r));
  expect_marker_alone(r);
  const Instance& root = *r.view.root[0].instance();
  ASSERT_EQ(root.children->size(), 3u);
  EXPECT_EQ(root.children->capacity(), 3u);
  const Instance& box = *(*root.children)[1].instance();
  ASSERT_TRUE(box.children);
  EXPECT_EQ(box.children->size(), 3u);
  EXPECT_EQ(root.last_child_ids, (std::vector<std::uint32_t>{2, 3, 7}));
  EXPECT_EQ(box.last_child_ids, (std::vector<std::uint32_t>{4, 5, 6}));
}

TEST(ChildSites, AFailedThirdChildCutsTheStackBackAndRetiresTheTwoBuilt) {
  auto runner = three_children_view();
  InstanceRunner& r = *runner;
  auto built = build_view(r);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().text, "Pending");
  expect_marker_alone(r);
  // 1 root, 2 text, 3 box (4-6 its texts), 7 the failing text: the failing
  // child and the root withdraw their own views, the two built are retired.
  EXPECT_EQ(destroyed(r.out.ops), (std::vector<std::uint32_t>{7, 2, 3, 1}));
  EXPECT_TRUE(r.registry.id_map.empty());
}

TEST(ChildSites, ARegionErrorNamesTheElementAroundIt) {
  ViewFixture f;
  f.b.slot("n", f.b.number_type(), f.code("Number 1\nReturn"));
  const auto root = f.node(K::View, std::nullopt, std::nullopt, 0);
  const auto arm = f.region(plan::RegionKind::When, root, 0, 2, "LoadSlot 0\nNumber 0\nGt\nReturn");
  f.node(K::Text, std::nullopt, arm, 0);
  InstanceRunner r(std::make_shared<plan_index::PlanHolder>(f.b.build()));
  r.values.slots = {Value::number(1)};
  ASSERT_TRUE(build_view(r));
  change_slot(r, 0, plan::text_value("x"));
  auto failed = refresh_view(r);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text.rfind("when subject", 0), 0u) << failed.error().text;
  EXPECT_EQ(failed.error().location,
            (std::optional<std::pair<std::uint32_t, std::uint32_t>>{{1, root}}));
  EXPECT_EQ(r.counters.elements_refreshed, 1u);
}

// An element whose refresh stops at a later child still tells the document
// which children it now has: the arm a region switched to before the failure
// is not left out of the element's list.
TEST(ChildSites, AFailedRefreshStillSendsTheChildrenItChanged) {
  ViewFixture f;
  f.b.slot("show", f.b.bool_type(), f.code("Bool 1\nReturn"));
  f.b.derive("later", f.b.text_type(), f.code("Str \"x\"\nReturn"));
  const auto root = f.node(K::View, std::nullopt, std::nullopt, 0);
  const auto arm = f.region(plan::RegionKind::When, root, 0, 2, "LoadSlot 0\nReturn");
  f.node(K::Text, std::nullopt, arm, 0);
  f.node(K::Text, std::nullopt, arm + 1, 0);
  f.node(K::Text, root, std::nullopt, 1, {f.prop(kText, "LoadDerive 0\nReturn")});
  InstanceRunner r(std::make_shared<plan_index::PlanHolder>(f.b.build()));
  r.values.slots = {Value::boolean(true)};
  r.values.derives[0] = plan::text_value("x");
  ASSERT_TRUE(build_view(r));
  const Instance& element = *r.view.root[0].instance();
  EXPECT_EQ(element.last_child_ids, (std::vector<std::uint32_t>{2, 3}));

  // The arm switches, then the text after it cannot be computed.
  r.out.ops.clear();
  r.values.slots[0] = Value::boolean(false);
  r.values.derives[0] = Value::absent();
  r.walk.change.changed.reset();
  ASSERT_FALSE(refresh_view(r));
  EXPECT_EQ(op_texts(r.out.ops), (std::vector<std::string>{"DestroyView 2", "CreateView 4 kind 1",
                                                           "SetChildren 1 [4, 3]"}));
  EXPECT_EQ(element.last_child_ids, (std::vector<std::uint32_t>{4, 3}));

  // Once the value settles nothing else changed: the list stays as sent.
  r.out.ops.clear();
  r.values.derives[0] = plan::text_value("y");
  ASSERT_TRUE(refresh_view(r));
  EXPECT_EQ(op_texts(r.out.ops), (std::vector<std::string>{"SetProp 3 0 Str(\"y\")"}));
}

// A value that cannot be computed yet is no fault of a place: it travels as a
// plain trap, without the location that traps with context take.
TEST(ChildSites, APendingValueNamesNoElement) {
  auto runner = three_children_view();
  auto built = build_view(*runner);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().text, "Pending");
  EXPECT_EQ(built.error().location, std::nullopt);

  ViewFixture f;
  f.b.derive("later", f.b.bool_type(), f.code("Bool 1\nReturn"));
  const auto root = f.node(K::View, std::nullopt, std::nullopt, 0);
  f.region(plan::RegionKind::When, root, 0, 2, "LoadDerive 0\nReturn");
  InstanceRunner r(std::make_shared<plan_index::PlanHolder>(f.b.build()));
  r.values.derives[0] = Value::boolean(true);
  ASSERT_TRUE(build_view(r));
  r.values.derives[0] = Value::absent();
  r.walk.change.changed.reset();  // everything counts as changed
  auto failed = refresh_view(r);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, InstanceError::Kind::Trap);
  EXPECT_TRUE(failed.error().text.starts_with("Pending")) << failed.error().text;
  EXPECT_EQ(failed.error().location, std::nullopt);
}

// ---- The dependency test and the scope state ----

std::unique_ptr<InstanceRunner> empty_runner() {
  ViewFixture f;
  return std::make_unique<InstanceRunner>(std::make_shared<plan_index::PlanHolder>(f.b.build()));
}

plan_index::DepBits bits(std::initializer_list<std::uint64_t> set) {
  plan_index::DepBits out;
  for (std::uint64_t b : set)
    out.set(b);
  return out;
}

TEST(ChildSites, DependencyTestTable) {
  auto runner = empty_runner();
  InstanceRunner& r = *runner;
  ArmStore store, other;
  struct Case {
    const char* what;
    plan_index::DepRecord set;
    std::function<void(InstanceRunner&)> state;
    bool changed;
    bool subject_changed;
  };
  auto locals = [](std::uint64_t levels, std::uint64_t fields) {
    plan_index::DepRecord d;
    d.item_levels = levels;
    d.item_fields = fields;
    return d;
  };
  auto masks = [](std::uint64_t l, std::uint64_t f) {
    return [=](InstanceRunner& x) {
      x.walk.change.changed_locals = l;
      x.walk.change.changed_fields = f;
    };
  };
  plan_index::DepRecord reads_store;
  reads_store.reads = bits({5});
  reads_store.scoped_slot = true;
  plan_index::DepRecord reads_slot;
  reads_slot.reads = bits({70});
  plan_index::DepRecord always;
  always.opaque = true;
  auto store_changed = [&](std::uint32_t slot, bool watch) {
    return [&, slot, watch](InstanceRunner& x) {
      x.walk.change.watch = watch;
      x.walk.change.watched_stores = {&store};
      x.walk.change.changed_store_slots = {{&other, 1}, {&store, slot}};
    };
  };
  const Case cases[] = {
      {"nothing changed", locals(1, 4), [](InstanceRunner&) {}, false, false},
      {"always stale", always, [](InstanceRunner&) {}, true, true},
      {"no changed bits", locals(1, 4), [](InstanceRunner& x) { x.walk.change.changed.reset(); },
       true, true},
      {"full refresh", locals(0, 0), [](InstanceRunner& x) { x.walk.change.full_refresh = true; },
       true, false},
      {"ambient change", locals(0, 0), [](InstanceRunner& x) { x.walk.ambient.changed = true; },
       true, false},
      {"a read slot", reads_slot,
       [](InstanceRunner& x) {
         x.walk.change.changed = bits({3, 70});
       },
       true, true},
      {"another slot", reads_slot,
       [](InstanceRunner& x) {
         x.walk.change.changed = bits({3, 71});
       },
       false, false},
      {"other fields of the innermost item", locals(1, 4), masks(1, 2), false, false},
      {"a read field of the innermost item", locals(1, 2), masks(1, 2), true, false},
      {"an outer level", locals(2, 0), masks(3, 2), true, true},
      {"the row level seen from its key", locals(2, 0), masks(1, 0), false, true},
      {"level 63 stays", locals(std::uint64_t{1} << 63, 0), masks(std::uint64_t{1} << 63, 0), true,
       true},
      {"a watched store slot", reads_store, store_changed(5, true), true, true},
      {"the watch off", reads_store, store_changed(5, false), false, false},
      {"another store slot", reads_store, store_changed(6, true), false, false},
  };
  for (const Case& c : cases) {
    r.walk.change = ChangeState{};
    r.walk.change.changed = plan_index::DepBits{};
    r.walk.ambient.changed = false;
    c.state(r);
    EXPECT_EQ(deps_changed(c.set, r), c.changed) << c.what;
    if (!forces_full_refresh(r)) {
      EXPECT_EQ(subject_deps_changed(c.set, r), c.subject_changed) << c.what;
    }
  }
  plan_index::DepRecord no_store_flag = reads_store;
  no_store_flag.scoped_slot = false;
  r.walk.change = ChangeState{};
  r.walk.change.changed = plan_index::DepBits{};
  store_changed(5, true)(r);
  EXPECT_FALSE(deps_changed(no_store_flag, r));
}

TEST(ChildSites, EnteringAScopeSavesAndRestoresTheMasksAndStoreFlags) {
  auto runner = empty_runner();
  InstanceRunner& r = *runner;
  ArmStore watched, changed, unwatched;
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  ChangeState& c = r.walk.change;
  c.changed_locals = 0b101 | kTop;
  c.changed_fields = 9;
  c.watch = true;
  c.watched_stores = {&watched, &changed};
  c.changed_store_slots = {{&changed, 2}};
  {
    site_work::ScopeState outer(r, 4, &watched);
    EXPECT_EQ(c.changed_locals, 0b1011 | kTop);
    EXPECT_EQ(c.changed_fields, 4u);
    EXPECT_TRUE(c.watch);
    EXPECT_FALSE(c.in_changed_store);
    {
      const SavedScope saved = enter_scope(r, 0, &changed);
      EXPECT_EQ(c.changed_locals, 0b10110 | kTop);
      EXPECT_TRUE(c.in_changed_store);
      {
        // Inside a changed store, a nested store does not end the watch.
        site_work::ScopeState inner(r, 0, &unwatched);
        EXPECT_TRUE(c.watch);
        EXPECT_TRUE(c.in_changed_store);
      }
      leave_scope(r, saved);
    }
    {
      site_work::ScopeState inner(r, 1, &unwatched);
      EXPECT_FALSE(c.watch);
      EXPECT_FALSE(c.in_changed_store);
      site_work::ScopeState without_store(r, 0, nullptr);
      EXPECT_FALSE(c.watch);
    }
    EXPECT_TRUE(c.watch);
  }
  EXPECT_EQ(c.changed_locals, 0b101 | kTop);
  EXPECT_EQ(c.changed_fields, 9u);
  EXPECT_TRUE(c.watch);
  EXPECT_FALSE(c.in_changed_store);
}

// Rows whose code reads their own store's slots: only the rows of watched
// stores are visited for a store change.
TEST(ChildSites, RowsEnterTheirStoreForTheStoreWatch) {
  ViewFixture f;
  const auto num = f.b.number_type();
  f.b.slot("list", f.b.list_type(num), f.code("List 0\nReturn"));
  const auto root = f.node(K::View, std::nullopt, std::nullopt, 0);
  const auto arm =
      f.region(plan::RegionKind::Each, root, 0, 1, "LoadSlot 0\nReturn", "LoadItem 0\nReturn");
  const auto n = f.b.slot("n", num, f.code("LoadItem 0\nReturn"), arm);
  f.node(K::Text, std::nullopt, arm, 0, {f.prop(kText, fmt::format("LoadSlot {}\nReturn", n))});
  InstanceRunner r(std::make_shared<plan_index::PlanHolder>(f.b.build()));
  r.values.slots = {numbers({1, 2})};
  ASSERT_TRUE(build_view(r));
  const RegionSite& site = *(*r.view.root[0].instance()->children)[0].region();
  ASSERT_EQ(site.rows.size(), 2u);
  ArmStore* first = site.rows[0].cell.store.get();
  ArmStore* second = site.rows[1].cell.store.get();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->slots.at(n).as_number(), 2);

  r.out.ops.clear();
  second->slots[n] = Value::number(20);
  first->slots[n] = Value::number(10);  // changed but not watched: not shown
  r.walk.change.changed = plan_index::DepBits{};
  r.walk.change.watch = true;
  r.walk.change.watched_stores = {second};
  r.walk.change.changed_store_slots = {{second, n}};
  const auto evaluations = r.counters.binding_evaluations;
  ASSERT_TRUE(refresh_view(r));
  EXPECT_EQ(r.counters.binding_evaluations, evaluations + 1);
  EXPECT_EQ(op_texts(r.out.ops), (std::vector<std::string>{"SetProp 3 0 Str(\"20\")"}));
  EXPECT_TRUE(r.walk.change.watch);
  EXPECT_EQ(r.counters.rows_visited, 2u);
  EXPECT_EQ(r.counters.rows_skipped, 1u);
}

// ---- Arm state ----

// A `when` region under a root view, shown while slot 0 is true; answers its
// first arm.
std::uint32_t shown_arm(ViewFixture& f) {
  f.b.slot("show", f.b.bool_type(), f.code("Bool 1\nReturn"));
  const auto root = f.node(K::View, std::nullopt, std::nullopt, 0);
  return f.region(plan::RegionKind::When, root, 0, 2, "LoadSlot 0\nReturn");
}

TEST(ArmState, StoresAreSeededWithTimersAndResourceCells) {
  ViewFixture f;
  const auto num = f.b.number_type();
  const auto nums = f.b.list_type(num);
  auto bytes_of = [](const Value& v, std::vector<std::uint8_t> extra = {}) {
    std::vector<std::uint8_t> out;
    plan::encode_value(v, out);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
  };
  const plan::DataRange settled = f.b.data(bytes_of(Value::number(42)));
  const auto arm = shown_arm(f);
  f.node(K::Text, std::nullopt, arm, 0);
  f.b.add(plan::TimerRow{});
  f.b.add(plan::TimerRow{.owner = arm});
  f.b.add(plan::TimerRow{.owner = arm + 1});
  f.b.add(plan::TimerRow{.owner = arm});
  f.b.add(plan::ResourceRow{.ty = num});  // a global one, settled below
  f.b.add(plan::ResourceRow{.ty = num, .placeholder = 0, .owner = arm});
  f.b.add(
      plan::ResourceRow{.ty = num, .initial = f.b.data(bytes_of(Value::number(7))), .owner = arm});
  f.b.add(plan::ResourceRow{
      .ty = num, .initial = f.b.data(bytes_of(Value::number(8), {3})), .owner = arm});
  f.b.add(plan::ResourceRow{.ty = nums, .owner = arm});
  f.b.add(plan::ResourceRow{.ty = num, .owner = arm + 1});
  InstanceRunner r(std::make_shared<plan_index::PlanHolder>(f.b.build()));
  r.values.slots = {Value::boolean(true)};
  ResourceColumns columns;
  auto held = std::make_shared<HeldValue>();
  held->kept = CompiledValueSpan{settled.start, settled.length};
  columns.value = {held};
  r.hooks.resources = &columns;
  ASSERT_TRUE(build_view(r));
  RegionSite& site = *(*r.view.root[0].instance()->children)[0].region();
  ASSERT_TRUE(site.cell.store);
  const ArmStore& store = *site.cell.store;
  EXPECT_EQ(store.timers, (std::vector<std::uint32_t>{1, 3}));
  ASSERT_EQ(store.resources.size(), 4u);
  std::vector<std::uint32_t> rows;
  for (const ResourceCell& c : store.resources)
    rows.push_back(c.resource);
  EXPECT_EQ(rows, (std::vector<std::uint32_t>{1, 2, 3, 4}));
  // The stand-in's value, decoded on this first use and kept by it.
  ASSERT_TRUE(store.resources[0].value);
  EXPECT_EQ(store.resources[0].value->value.as_number(), 42);
  EXPECT_NE(store.resources[0].value, held);
  EXPECT_TRUE(held->forced);
  EXPECT_EQ(held->value.as_number(), 42);
  ASSERT_TRUE(store.resources[1].value);
  EXPECT_EQ(store.resources[1].value->value.as_number(), 7);
  EXPECT_FALSE(store.resources[2].value);  // bytes left over: no value
  ASSERT_TRUE(store.resources[3].value);
  EXPECT_TRUE(store.resources[3].value->value.is_list());
  EXPECT_TRUE(store.resources[3].value->value.elements().empty());

  // Re-mounted without the stand-in's value: a new store, seeded again.
  // Watched rather than compared by address: the allocator may hand the
  // old store's address to the new one.
  const std::weak_ptr<ArmStore> before = site.cell.store;
  r.hooks.resources = nullptr;
  change_slot(r, 0, Value::boolean(false));
  ASSERT_TRUE(refresh_view(r));
  ASSERT_TRUE(site.cell.store);
  EXPECT_EQ(site.cell.store->resources.size(), 1u);
  EXPECT_EQ(site.cell.store->timers, (std::vector<std::uint32_t>{2}));
  change_slot(r, 0, Value::boolean(true));
  ASSERT_TRUE(refresh_view(r));
  ASSERT_TRUE(site.cell.store);
  EXPECT_TRUE(before.expired());
  ASSERT_EQ(site.cell.store->resources.size(), 4u);
  EXPECT_FALSE(site.cell.store->resources[0].value);
}

TEST(ArmState, SlotMarksComeFromTheHook) {
  ViewFixture f;
  const auto num = f.b.number_type();
  const auto arm = shown_arm(f);
  const plan::CodeRange marked_init = f.code("Number 1\nReturn");
  const auto marked = f.b.slot("marked", num, marked_init, arm);
  const auto plain = f.b.slot("plain", num, f.code("Number 2\nReturn"), arm);
  f.node(K::Text, std::nullopt, arm, 0);
  InstanceRunner r(std::make_shared<plan_index::PlanHolder>(f.b.build()));
  r.values.slots = {Value::boolean(true)};
  std::uint8_t mark = 5;
  std::vector<std::size_t> scope_counts;
  r.hooks.slot_mark = [&](std::uint32_t start, std::uint32_t length,
                          std::span<const ScopeEntry> scopes) -> std::uint8_t {
    scope_counts.push_back(scopes.size());
    const bool is_marked = start == marked_init.start && length == marked_init.length;
    return is_marked ? mark : 0;
  };
  ASSERT_TRUE(build_view(r));
  const RegionSite& site = *(*r.view.root[0].instance()->children)[0].region();
  ArmStore& store = *site.cell.store;
  EXPECT_EQ(scope_counts, (std::vector<std::size_t>{1, 1}));  // the arm's own entry
  EXPECT_EQ(store.slot_marks, (std::map<std::uint32_t, std::uint8_t>{{marked, 5}}));
  EXPECT_EQ(store.slots.at(plain).as_number(), 2);

  mark = 0;  // a 0 mark removes the slot's mark
  set_arm_slot(r, marked, Value::number(9), store, {});
  EXPECT_TRUE(store.slot_marks.empty());
  EXPECT_EQ(store.slots.at(marked).as_number(), 9);
  mark = 6;
  set_arm_slot(r, marked, Value::number(10), store, {});
  EXPECT_EQ(store.slot_marks.at(marked), 6);
  r.hooks.slot_mark = nullptr;  // without a hook every mark is 0
  set_arm_slot(r, marked, Value::number(11), store, {});
  EXPECT_TRUE(store.slot_marks.empty());
}

TEST(ArmState, RowsGetStoresWhenTheirCodeNeedsOne) {
  ViewFixture f;
  const auto num = f.b.number_type();
  const auto owning = shown_arm(f);
  f.b.slot("count", num, f.code("Number 1\nReturn"), owning);
  const plan::Plan p = f.b.build();
  plan_index::DepRecord plain, store_slots, always;
  store_slots.scoped_slot = true;
  always.opaque = true;
  struct Case {
    const plan_index::DepRecord* set;
    plan::OptIndex arm;
    bool store;
  };
  const Case cases[] = {
      {&plain, std::nullopt, false},      {&plain, owning + 1, false}, {&plain, owning, true},
      {&store_slots, std::nullopt, true}, {&always, owning + 1, true},
  };
  for (const Case& c : cases) {
    StoreMemo memo = StoreMemo::Unknown;
    EXPECT_EQ(static_cast<bool>(arm_store_for(p, c.arm, *c.set, memo)), c.store);
    EXPECT_EQ(memo, c.store ? StoreMemo::Yes : StoreMemo::No);
  }
  // The answer holds for the whole reconciliation; every row gets its own.
  StoreMemo memo = StoreMemo::Yes;
  auto a = arm_store_for(p, std::nullopt, plain, memo);
  auto b = arm_store_for(p, std::nullopt, plain, memo);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  memo = StoreMemo::No;
  EXPECT_FALSE(arm_store_for(p, owning, always, memo));
}

TEST(ArmState, RegionSiteLabels) {
  EXPECT_EQ(region_site_label(6), "site 6");
  EXPECT_EQ(region_site_label(0), "site 0");
  EXPECT_EQ(region_site_label(std::nullopt), "an arm's root");
}

}  // namespace
}  // namespace runner::testing
