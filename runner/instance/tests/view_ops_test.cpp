// A fixture view built with the plan builder goes through a fixed series of
// changes; the view operations and warnings each step produces are compared
// with a golden log.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <set>
#include <sstream>

#include "runner/instance/registry.h"
#include "runner/instance/search.h"
#include "runner/instance/sites.h"
#include "runner/instance/tests/view_fixture.h"

namespace runner::testing {
namespace {

using plan::Value;

void expect_no_orphans(const InstanceRunner& r, const std::vector<ViewOp>& all);

Value item(std::string_view id, std::string_view label) {
  return plan::record_value({plan::text_value(id), plan::text_value(label)});
}
Value person(std::string_view name, double age) {
  return plan::some_value(plan::record_value({plan::text_value(name), Value::number(age)}));
}
std::unique_ptr<InstanceRunner> fixture_runner() {
  ViewFixture f;
  const auto text = f.b.text_type();
  const auto num = f.b.number_type();
  const auto item_type = f.b.record_type("Item", {{"id", text}, {"label", text}});
  const auto person_type = f.b.record_type("Person", {{"name", text}, {"age", num}});
  f.b.slot("title", text, f.code("Str \"\"\nReturn"));
  f.b.slot("show", f.b.bool_type(), f.code("Bool 1\nReturn"));
  f.b.slot("person", f.b.option_type(person_type), f.code("None\nReturn"));
  f.b.slot("items", f.b.list_type(item_type), f.code("List 0\nReturn"));
  f.b.slot("counts", f.b.list_type(num), f.code("List 0\nReturn"));

  using K = plan::NodeKind;
  const auto root = f.node(K::View, std::nullopt, std::nullopt, 0);
  f.node(K::Text, root, std::nullopt, 0, {f.prop(kText, "LoadSlot 0\nReturn")});
  const auto when_arm = f.region(plan::RegionKind::When, root, 1, 2, "LoadSlot 1\nReturn");
  f.node(K::Text, std::nullopt, when_arm, 0, {f.prop(kText, "Str \"shown\"\nReturn")});
  f.node(K::Text, std::nullopt, when_arm + 1, 0, {f.prop(kText, "Str \"hidden\"\nReturn")});
  const auto match_arm = f.region(plan::RegionKind::Match, root, 2, 2, "LoadSlot 2\nReturn");
  f.node(K::Text, std::nullopt, match_arm, 0,
         {f.prop(kText, "LoadBound 0\nField 0\nReturn"),
          f.prop(kLabel, "LoadBound 0\nField 1\nReturn")});
  f.node(K::Text, std::nullopt, match_arm + 1, 0, {f.prop(kText, "Str \"nobody\"\nReturn")});
  const auto list = f.node(K::View, root, std::nullopt, 3);
  const auto row_arm = f.region(plan::RegionKind::Each, list, 0, 1, "LoadSlot 3\nReturn",
                                "LoadItem 0\nField 0\nReturn");
  f.node(K::Text, std::nullopt, row_arm, 0, {f.prop(kText, "LoadItem 0\nField 1\nReturn")});
  const auto counts = f.node(K::View, root, std::nullopt, 4);
  const auto count_arm =
      f.region(plan::RegionKind::Each, counts, 0, 1, "LoadSlot 4\nReturn", "LoadIndex 0\nReturn");
  f.node(K::Text, std::nullopt, count_arm, 0, {f.prop(kLabel, "LoadItem 0\nReturn")});

  auto runner =
      std::make_unique<InstanceRunner>(std::make_shared<plan_index::PlanHolder>(f.b.build()));
  runner->values.slots = {
      plan::text_value("Hello"), Value::boolean(true), person("Ann", 30),
      plan::list_value({item("a", "Apple"), item("b", "Bean"), item("c", "Corn")}),
      numbers({1, 2, 3, 4, 5})};
  return runner;
}

void drain(InstanceRunner& r, std::string_view step, std::string& log) {
  log += fmt::format("== {}\n", step);
  for (const ViewOp& op : r.out.ops)
    log += view_op_text(op) + "\n";
  for (const std::string& w : r.out.warnings)
    log += "warning: " + w + "\n";
  r.out.ops.clear();
  r.out.warnings.clear();
}

TEST(ViewOps, GoldenLogOfAFixtureView) {
  auto runner = fixture_runner();
  InstanceRunner& r = *runner;
  std::string log;
  ASSERT_TRUE(build_view(r));
  drain(r, "create", log);

  change_slot(r, 0, plan::text_value("Hello again"));
  ASSERT_TRUE(refresh_view(r));
  drain(r, "slot change", log);

  change_slot(r, 1, Value::boolean(false));
  ASSERT_TRUE(refresh_view(r));
  drain(r, "when arm switch", log);

  change_slot(r, 2, person("Ann", 31));
  ASSERT_TRUE(refresh_view(r));
  drain(r, "match record change", log);

  change_slot(r, 3,
              plan::list_value({item("c", "Corn"), item("b", "Bean"), item("a", "Apple"),
                                item("a", "Avocado")}));
  ASSERT_TRUE(refresh_view(r));
  drain(r, "keyed reorder and repeat", log);

  change_slot(r, 4, numbers({1, 2, 3}));
  ASSERT_TRUE(refresh_view(r));
  drain(r, "positional shrink", log);

  const std::string golden_path = std::string(ORV_TEST_DIR) + "/golden/view_ops.txt";
  if (std::getenv("ORV_UPDATE_GOLDEN")) {
    std::ofstream(golden_path) << log;
  }
  std::ifstream in(golden_path);
  ASSERT_TRUE(in) << golden_path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(log, golden.str());
}

TEST(ViewOps, ARefreshWithNothingChangedEvaluatesNothing) {
  auto runner = fixture_runner();
  InstanceRunner& r = *runner;
  ASSERT_TRUE(build_view(r));
  const auto evaluations = r.counters.binding_evaluations;
  const auto keys = r.counters.keys_computed;
  r.out.ops.clear();
  r.walk.change.changed = plan_index::DepBits{};
  auto changed = refresh_view(r);
  ASSERT_TRUE(changed);
  EXPECT_FALSE(*changed);
  EXPECT_EQ(r.counters.binding_evaluations, evaluations);
  EXPECT_EQ(r.counters.keys_computed, keys);
  EXPECT_TRUE(r.out.ops.empty());
  // A change of one slot evaluates only what reads it.
  change_slot(r, 0, plan::text_value("x"));
  ASSERT_TRUE(refresh_view(r));
  EXPECT_EQ(r.counters.binding_evaluations, evaluations + 1);
}

TEST(InstanceSearch, FindsInstancesWithTheirScopesAndPaths) {
  auto runner = fixture_runner();
  InstanceRunner& r = *runner;
  ASSERT_TRUE(build_view(r));
  const Instance& root = *r.view.root[0].instance();
  const Instance& list = *(*root.children)[3].instance();
  const ChildSite& rows = (*list.children)[0];
  ASSERT_TRUE(rows.region());
  const std::uint32_t bean = 7;  // the second row's text
  r.view.root[0]
      .instance()
      ->children->at(3)
      .instance()
      ->children->at(0)
      .region()
      ->rows.at(1)
      .children.at(0)
      .instance()
      ->theme_variant = 3;

  std::vector<PathEntry> path;
  auto found = collect_instance_path(r.view.root[0], bean, path);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->node_row, r.registry.id_map.at(bean));
  EXPECT_EQ(found->theme_variant, 3u);
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(path[0].kind, PathEntry::Kind::Row);
  EXPECT_EQ(path[0].key.as_text(), "b");
  std::vector<PathEntry> none;
  EXPECT_FALSE(collect_instance_path(r.view.root[0], 999, none));
  EXPECT_TRUE(none.empty());

  std::vector<ScopeEntry> scopes;
  SearchState state;
  state.scope_path = &scopes;
  const SearchScope plain{r.registry.id_map.at(bean), SearchScope::Mode::Plain, 0};
  const Instance* hit = find_child_site(r.plan(), plain, bean, state, rows);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->id, bean);
  ASSERT_EQ(scopes.size(), 1u);
  EXPECT_EQ(*scopes[0].row_index, 1u);
  EXPECT_EQ(state.rows_visited, 2u);

  SearchState hinted;
  hinted.hint = true;
  hinted.hint_region = rows.region()->region;
  hinted.hint_row = 5;
  EXPECT_EQ(find_child_site(r.plan(), plain, bean, hinted, rows), nullptr);
  EXPECT_EQ(hinted.rows_visited, 0u);
  hinted.hint_row = 1;
  EXPECT_NE(find_child_site(r.plan(), plain, bean, hinted, rows), nullptr);
  EXPECT_TRUE(hinted.found_by_hint);

  // The list element itself lies under an owner node: it never matches.
  SearchState other;
  const SearchScope owned{list.node_row, SearchScope::Mode::Plain, 0};
  EXPECT_EQ(find_child_site(r.plan(), owned, bean, other, rows), nullptr);
  const SearchScope stop{r.registry.id_map.at(bean), SearchScope::Mode::Stop,
                         rows.region()->region};
  EXPECT_EQ(find_child_site(r.plan(), stop, bean, other, rows), nullptr);
}

TEST(InstanceSearch, NodePathOverTheRootsEndsAtTheEntryThatHoldsTheNode) {
  auto runner = fixture_runner();
  InstanceRunner& r = *runner;
  ASSERT_TRUE(build_view(r));
  const Instance& root = *r.view.root[0].instance();
  const RegionSite& rows = *(*(*root.children)[3].instance()->children)[0].region();
  ASSERT_EQ(rows.rows.size(), 3u);
  const Instance& corn = *rows.rows[2].children.at(0).instance();

  auto hit = find_node_path(r.view.root, corn.id);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->found.node_row, corn.node_row);
  ASSERT_FALSE(hit->path.empty());
  EXPECT_EQ(hit->path.back().kind, PathEntry::Kind::Row);
  EXPECT_EQ(hit->path.back().region, rows.region);
  EXPECT_EQ(hit->path.back().key.as_text(), "c");

  // The root itself: found with an empty path.
  auto top = find_node_path(r.view.root, root.id);
  ASSERT_TRUE(top);
  EXPECT_TRUE(top->path.empty());
  EXPECT_FALSE(find_node_path(r.view.root, 999));
  EXPECT_FALSE(find_node_path({}, corn.id));
}

TEST(InstanceSearch, NodePropValueTakesTheLatestSetBinding) {
  ViewFixture f;
  const auto num = f.b.number_type();
  f.b.slot("list", f.b.list_type(num), f.code("List 0\nReturn"));
  const auto n = f.node(plan::NodeKind::View, std::nullopt, std::nullopt, 0,
                        {f.prop(291, "LoadSlot 0\nReturn"), f.prop(291, "None\nReturn"),
                         f.prop(79, "Number 40\nReturn"), f.prop(208, "Number 20\nReturn")});
  InstanceRunner r(std::make_shared<plan_index::PlanHolder>(f.b.build()));
  r.values.slots = {numbers({1, 2})};
  ASSERT_TRUE(build_view(r));
  const Instance& e = *r.view.root[0].instance();
  ASSERT_EQ(e.node_row, n);
  auto keep = node_prop_value(e, r, false, 291);
  ASSERT_TRUE(keep && keep->is_list());
  EXPECT_EQ(node_prop_value(e, r, false, 208)->as_number(), 20);
  EXPECT_EQ(node_prop_value(e, r, true, 291), std::nullopt);
}

TEST(ViewOps, LongListsWarnOncePerRegion) {
  auto runner = fixture_runner();
  InstanceRunner& r = *runner;
  std::vector<Value> items;
  for (int i = 0; i < 199; ++i)
    items.push_back(item(std::to_string(i), "x"));
  r.values.slots[3] = plan::list_value(items);
  ASSERT_TRUE(build_view(r));
  EXPECT_TRUE(r.out.warnings.empty());
  items.push_back(item("199", "x"));
  change_slot(r, 3, plan::list_value(items));
  ASSERT_TRUE(refresh_view(r));
  ASSERT_EQ(r.out.warnings.size(), 1u);
  EXPECT_EQ(r.out.warnings[0],
            "long-list: a `for` under site 6 repeats 200 rows and builds every one; `list "
            "virtualized=true` builds the rows that show (`perf` names the site's source)");
  items.push_back(item("200", "x"));
  change_slot(r, 3, plan::list_value(items));
  ASSERT_TRUE(refresh_view(r));
  EXPECT_EQ(r.out.warnings.size(), 1u);
}

TEST(ViewOps, ArmStateLivesWhileTheArmIsMounted) {
  ViewFixture f;
  const auto num = f.b.number_type();
  f.b.slot("show", f.b.bool_type(), f.code("Bool 1\nReturn"));
  f.b.slot("other", num, f.code("Number 0\nReturn"));
  const auto root = f.node(plan::NodeKind::View, std::nullopt, std::nullopt, 0);
  const auto arm = f.region(plan::RegionKind::When, root, 0, 2, "LoadSlot 0\nReturn");
  // The arm's own state, initialised from the global slot when it mounts.
  f.b.slot("count", num, f.code("LoadSlot 1\nNumber 1\nAdd\nReturn"), arm);
  f.node(plan::NodeKind::Text, std::nullopt, arm, 0, {f.prop(kText, "LoadSlot 2\nReturn")});
  // Two style bindings with the same code: it runs once.
  f.node(plan::NodeKind::View, std::nullopt, arm + 1, 0,
         {plan::BindingRow{.kind = 1, .property = 70, .expr = f.code("LoadSlot 1\nReturn")},
          plan::BindingRow{.kind = 1, .property = 71, .expr = f.code("LoadSlot 1\nReturn")}});
  InstanceRunner r(std::make_shared<plan_index::PlanHolder>(f.b.build()));
  RecordingStyleSide style;
  r.hooks.style = &style;
  r.values.slots = {Value::boolean(true), Value::number(1)};
  ASSERT_TRUE(build_view(r));
  RegionSite& site = *(*r.view.root[0].instance()->children)[0].region();
  ASSERT_TRUE(site.cell.store);
  EXPECT_EQ(site.cell.store->slots.at(2).as_number(), 2);
  site.cell.store->slots[2] = Value::number(10);  // as a handler would
  change_slot(r, 1, Value::number(5));
  ASSERT_TRUE(refresh_view(r));
  EXPECT_EQ(site.cell.store->slots.at(2).as_number(), 10);  // kept while mounted

  change_slot(r, 0, Value::boolean(false));
  const auto before = r.counters.binding_evaluations;
  ASSERT_TRUE(refresh_view(r));
  EXPECT_EQ(r.counters.binding_evaluations, before + 1);
  std::vector<std::string> applied;
  for (const std::string& line : style.log) {
    if (line.starts_with("apply")) applied.push_back(line);
  }
  EXPECT_EQ(applied, (std::vector<std::string>{"apply 3 @0 style 70 Number(5.0)",
                                               "apply 3 @1 style 71 Number(5.0)"}));
  change_slot(r, 0, Value::boolean(true));
  ASSERT_TRUE(refresh_view(r));
  EXPECT_EQ(site.cell.store->slots.at(2).as_number(), 6);  // initialised again
}

class StubHandle : public ListEngineHandle {
 public:
  explicit StubHandle(int* retired) : retired_(retired) {}
  void element_retired() override { ++*retired_; }
  std::optional<FoundInstance> find(std::uint32_t, std::vector<PathEntry>&) override {
    return std::nullopt;
  }

 private:
  int* retired_;
};

class StubEngine : public ListEngine {
 public:
  std::expected<ListMount, InstanceError> mount(InstanceRunner&, std::uint32_t node, std::uint32_t id,
                                              std::span<const ScopeEntry>) override {
    mounts.push_back({node, id});
    return ListMount{std::make_unique<StubHandle>(&retired), nullptr};
  }
  std::expected<void, InstanceError> update(ListEngineHandle&, InstanceRunner&,
                                          const ListUpdateRequest& r) override {
    requests.push_back(r);
    return {};
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> mounts;
  std::vector<ListUpdateRequest> requests;
  int retired = 0;
};

TEST(ViewOps, ListEnginesTakeMarkedElements) {
  ViewFixture f;
  f.b.slot("behavior", f.b.text_type(), f.code("Str \"\"\nReturn"));
  f.b.slot("keep", f.b.list_type(f.b.number_type()), f.code("List 0\nReturn"));
  const auto list =
      f.node(plan::NodeKind::List, std::nullopt, std::nullopt, 0,
             {f.prop(37, "Bool 1\nReturn"), f.prop(79, "Number 40\nReturn"),
              f.prop(208, "Number 20\nReturn"), f.prop(291, "LoadSlot 1\nReturn"),
              f.prop(291, "None\nReturn"), f.prop(49, "Bool 1\nReturn"),
              plan::BindingRow{.kind = 1, .property = 96, .expr = f.code("LoadSlot 0\nReturn")}});
  f.node(plan::NodeKind::Text, list, std::nullopt, 0, {f.prop(kText, "Str \"row\"\nReturn")});
  auto holder = std::make_shared<plan_index::PlanHolder>(f.b.build());

  // Without a list engine the element builds its own children.
  InstanceRunner plain(holder);
  plain.values.slots = {plan::text_value("smooth"), numbers({1})};
  ASSERT_TRUE(build_view(plain));
  EXPECT_TRUE(plain.view.root[0].instance()->children);
  ASSERT_TRUE(refresh_view(plain));

  StubEngine engine;
  InstanceRunner r(holder);
  r.hooks.list_engine = &engine;
  r.values.slots = {plan::text_value("smooth"), numbers({1})};
  ASSERT_TRUE(build_view(r));
  ASSERT_EQ(engine.mounts.size(), 1u);
  EXPECT_FALSE(r.view.root[0].instance()->children);  // the engine builds its rows
  ASSERT_TRUE(refresh_view(r));
  ASSERT_EQ(engine.requests.size(), 1u);
  const ListUpdateRequest& req = engine.requests[0];
  EXPECT_TRUE(req.smooth);
  EXPECT_TRUE(req.follow_end);
  EXPECT_FALSE(req.end_aligned);
  EXPECT_EQ(req.estimated_item_size->as_number(), 20);
  ASSERT_TRUE(req.keep_mounted && req.keep_mounted->is_list());

  change_slot(r, 0, plan::text_value("Smooth"));
  ASSERT_TRUE(refresh_view(r));
  EXPECT_FALSE(engine.requests.back().smooth);

  r.hooks.list_engine = nullptr;
  r.walk.change.full_refresh = true;
  auto failed = refresh_view(r);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text,
            "a list engine is in use but this artifact doesn't link lists (KDR 1047 D6)");
  EXPECT_EQ(failed.error().location,
            (std::optional<std::pair<std::uint32_t, std::uint32_t>>{{1, list}}));
  retire_sites(r, std::move(r.view.root));
  EXPECT_EQ(engine.retired, 1);
}

TEST(ViewOps, ArmSlotInitialValuesMustHaveTheirType) {
  struct Case {
    const char* init;
    const char* error;
  };
  const Case cases[] = {
      {"Str \"x\"\nReturn", "SlotType { slot: \"count#2\" }"},
      {"Number 1\nNumber 0\nDiv\nReturn", "NonFiniteValue { name: \"count#2\" }"},
      {"Unit\nNeg\nReturn", "state count initializer: TypeMismatch { pc: 1, op: Neg }"},
  };
  for (const Case& c : cases) {
    ViewFixture f;
    f.b.slot("show", f.b.bool_type(), f.code("Bool 1\nReturn"));
    const auto root = f.node(plan::NodeKind::View, std::nullopt, std::nullopt, 0);
    const auto arm = f.region(plan::RegionKind::When, root, 0, 2, "LoadSlot 0\nReturn");
    f.b.slot("count#2", f.b.number_type(), f.code(c.init), arm);
    f.node(plan::NodeKind::Text, std::nullopt, arm, 0);
    InstanceRunner r(std::make_shared<plan_index::PlanHolder>(f.b.build()));
    r.values.slots = {Value::boolean(true), Value::unit()};
    auto built = build_view(r);
    ASSERT_FALSE(built) << c.init;
    EXPECT_EQ(built.error().text, c.error);
    expect_no_orphans(r, r.out.ops);
  }
}

TEST(ViewOps, KeyTexts) {
  EXPECT_EQ(value_key_text(Value::number(2)), "n:2");
  EXPECT_EQ(value_key_text(Value::number(-0.0)), "n:0");
  EXPECT_EQ(value_key_text(plan::text_value("2")), "s:2");
  EXPECT_EQ(value_key_text(Value::boolean(true)), "b:true");
  EXPECT_EQ(value_key_text(Value::unit()), std::nullopt);
  EXPECT_EQ(value_key_text(Value::number(INFINITY)), std::nullopt);
}

// Ids announced and not destroyed must be exactly the registry's live ids.
void expect_no_orphans(const InstanceRunner& r, const std::vector<ViewOp>& all) {
  std::set<std::uint32_t> live;
  for (const ViewOp& op : all) {
    if (auto* c = std::get_if<CreateView>(&op)) live.insert(c->id);
    if (auto* d = std::get_if<DestroyView>(&op)) live.erase(d->id);
  }
  std::set<std::uint32_t> registered;
  for (const auto& [id, node] : r.registry.id_map)
    registered.insert(id);
  EXPECT_EQ(live, registered);
}

// Moves the queued operations to the end of `all`.
void keep_ops(InstanceRunner& r, std::vector<ViewOp>& all) {
  all.insert(all.end(), r.out.ops.begin(), r.out.ops.end());
  r.out.ops.clear();
}

// Inside each row of `row_arm`: a `when` region whose arm, shown for items
// above 10, reads derive 0 (which has no value yet).
void add_big_item_reader(ViewFixture& f, std::uint32_t row_arm) {
  const auto when_big =
      f.region(plan::RegionKind::When, std::nullopt, 1, 1, "LoadItem 0\nNumber 10\nGt\nReturn");
  f.b.plan().regions.back().arm = row_arm;
  f.node(plan::NodeKind::Text, std::nullopt, when_big, 0, {f.prop(kText, "LoadDerive 0\nReturn")});
}

TEST(ViewOps, FailedBuildsLeaveNoOrphans) {
  ViewFixture f;
  const auto num = f.b.number_type();
  f.b.slot("show", f.b.bool_type(), f.code("Bool 1\nReturn"));
  f.b.slot("keys", f.b.list_type(num), f.code("List 0\nReturn"));
  f.b.derive("later", num, f.code("Number 1\nReturn"));
  using K = plan::NodeKind;
  const auto root = f.node(K::View, std::nullopt, std::nullopt, 0);
  const auto arm = f.region(plan::RegionKind::When, root, 0, 2, "LoadSlot 0\nReturn");
  f.node(K::Text, std::nullopt, arm, 0, {f.prop(kText, "Str \"a\"\nReturn")});
  const auto box = f.node(K::View, std::nullopt, arm + 1, 0);
  f.node(K::Text, box, arm + 1, 0, {f.prop(kText, "Str \"b\"\nReturn")});
  // Reads a derive that has no value yet: its creation cannot finish.
  f.node(K::Text, box, arm + 1, 1, {f.prop(kText, "LoadDerive 0\nReturn")});
  const auto rows = f.node(K::View, root, std::nullopt, 1);
  const auto row_arm =
      f.region(plan::RegionKind::Each, rows, 0, 1, "LoadSlot 1\nReturn", "LoadItem 0\nReturn");
  f.node(K::Text, std::nullopt, row_arm, 0, {f.prop(kText, "Str \"row\"\nReturn")});
  add_big_item_reader(f, row_arm);

  InstanceRunner r(std::make_shared<plan_index::PlanHolder>(f.b.build()));
  r.values.slots = {Value::boolean(true), numbers({1, 2, 3})};
  std::vector<ViewOp> all;
  auto keep = [&] { keep_ops(r, all); };
  ASSERT_TRUE(build_view(r));
  keep();
  expect_no_orphans(r, all);

  change_slot(r, 0, Value::boolean(false));
  auto failed = refresh_view(r);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "Pending");
  keep();
  expect_no_orphans(r, all);

  // A reconciliation that fails part-way retires what it had placed.
  change_slot(r, 1, numbers({3, 1, 2, 20}));
  ASSERT_FALSE(refresh_view(r));
  keep();
  expect_no_orphans(r, all);
}

// A list whose reconciliation failed part-way is taken up again when the
// subject returns to the list the rows were last built from.
TEST(ViewOps, AListThatFailedIsReconciledAgainWhenItReturns) {
  for (const bool positional : {false, true}) {
    ViewFixture f;
    const auto num = f.b.number_type();
    f.b.slot("keys", f.b.list_type(num), f.code("List 0\nReturn"));
    f.b.derive("later", num, f.code("Number 1\nReturn"));
    using K = plan::NodeKind;
    const auto rows = f.node(K::View, std::nullopt, std::nullopt, 0);
    const auto row_arm = f.region(plan::RegionKind::Each, rows, 0, 1, "LoadSlot 0\nReturn",
                                  positional ? "LoadIndex 0\nReturn" : "LoadItem 0\nReturn");
    f.node(K::Text, std::nullopt, row_arm, 0, {f.prop(kText, "LoadItem 0\nReturn")});
    add_big_item_reader(f, row_arm);

    InstanceRunner r(std::make_shared<plan_index::PlanHolder>(f.b.build()));
    const Value first = numbers({1, 2, 3});
    r.values.slots = {first};
    std::vector<ViewOp> all;
    auto keep = [&] { keep_ops(r, all); };
    ASSERT_TRUE(build_view(r));
    keep();
    change_slot(r, 0, positional ? numbers({1, 20, 3}) : numbers({3, 20, 1, 2}));
    ASSERT_FALSE(refresh_view(r));
    keep();

    // The slot gets back the very list the rows were built from.
    change_slot(r, 0, first);
    ASSERT_TRUE(refresh_view(r)) << positional;
    keep();
    expect_no_orphans(r, all);
    const Instance& element = *r.view.root[0].instance();
    const RegionSite& site = *(*element.children)[0].region();
    ASSERT_EQ(site.rows.size(), 3u) << positional;
    std::vector<double> items;
    for (const RowRecord& row : site.rows)
      items.push_back(row.cell.item->as_number());
    EXPECT_EQ(items, (std::vector<double>{1, 2, 3})) << positional;
    std::vector<std::uint32_t> ids;
    collect_node_ids(*element.children, ids);
    EXPECT_EQ(element.last_child_ids, ids) << positional;
  }
}

}  // namespace
}  // namespace runner::testing
