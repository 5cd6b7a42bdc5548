#include "runner/settlement/ask.h"

#include <cmath>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "plan/plan.h"
#include "plan/testing/builder.h"
#include "runner/conform/conform_cache.h"
#include "runner/resources/resource_table.h"

namespace runner {
namespace {

using plan::Value;

// One resource per case, each named after its source: "feed" (source
// "news", a module), "weather" (source "forecast", a fetch), "notes"
// (source "store", a request), "delivery" (loramDelivery, a record of
// version and channel), "deliveryList" (loramDelivery, a list), "surface"
// (loramSurface), "canvas" (loramCanvasPerformance), "time" (loramTime).
struct Fixture {
  plan::Plan plan;
  std::map<std::string, std::uint32_t> rows;
  Fixture() {
    plan::testing::PlanBuilder b;
    auto num = b.number_type();
    auto text = b.text_type();
    auto record = b.record_type("Delivery", {{"version", text}, {"channel", text}});
    auto list = b.list_type(num);
    auto news = b.source("news", {}, num);
    auto forecast = b.source("forecast", {}, num);
    plan::ModuleRow module{};
    module.source = news;
    b.add(module);
    plan::FetchRow fetch{};
    fetch.source = forecast;
    b.add(fetch);
    auto resource = [&](std::string name, std::string source, std::uint32_t ty, std::uint32_t args = 0) {
      plan::ResourceRow r{};
      r.name = b.str(name);
      r.source = b.str(source);
      r.ty = ty;
      r.args = {0, args};
      rows[name] = b.add(r);
    };
    resource("feed", "news", num, 2);
    resource("weather", "forecast", num);
    resource("notes", "store", num);
    resource("delivery", "loramDelivery", record);
    resource("deliveryList", "loramDelivery", list);
    resource("surface", "loramSurface", num);
    resource("canvas", "loramCanvasPerformance", list);
    resource("time", "loramTime", num);
    plan = b.build();
  }
};

struct Recorder : Answerers {
  std::vector<std::string> calls;
  std::uint64_t context = 7;
  std::set<std::string> bound;
  std::optional<std::variant<Value, AskFailure>> native;
  std::map<std::string, FixtureAnswer> answer_rules;
  std::map<std::string, FixtureAnswer> fault_rules;
  std::map<std::string, Value> facts;
  bool surface_hook = false;
  std::optional<std::uint32_t> marker;

  std::uint64_t enter_ask(std::uint32_t row) override {
    calls.push_back(fmt::format("enter {}", row));
    return std::exchange(context, 100 + row);
  }
  void leave_ask(std::uint64_t previous) override { context = previous; }
  void set_fixture_marker(std::optional<std::uint32_t> row) override { marker = row; }
  bool is_bound_module(std::string_view source) override { return bound.contains(std::string(source)); }
  std::optional<std::variant<Value, AskFailure>> native_source(std::string_view source, std::span<const Value>,
                                                               std::uint32_t) override {
    calls.push_back(fmt::format("native {}", source));
    return native;
  }
  std::optional<FixtureAnswer> fixture(std::string_view source, bool answers_only) override {
    calls.push_back(fmt::format("fixture {} {}", source, answers_only ? "answers" : "any"));
    auto& rules = answers_only ? answer_rules : fault_rules;
    auto it = rules.find(std::string(source));
    if (it == rules.end()) return std::nullopt;
    return it->second;
  }
  bool has_fixture_rule(std::string_view source) override {
    return answer_rules.contains(std::string(source)) || fault_rules.contains(std::string(source));
  }
  void log_query(std::string_view resource, std::string_view source) override {
    calls.push_back(fmt::format("query {}: {}", resource, source));
  }
  void drain_log_lines() override { calls.push_back("drain"); }
  std::optional<Value> delivery_fact(std::string_view field) override {
    auto it = facts.find(std::string(field));
    if (it == facts.end()) return std::nullopt;
    return it->second;
  }
  std::optional<Value> activities_answer(std::uint32_t) override { return std::nullopt; }
  AskOutcome fact_answer(std::string_view source, std::uint32_t, std::span<const Value>) override {
    calls.push_back(fmt::format("fact {}", source));
    return Value::number(5);
  }
  bool has_surface_hook() override { return surface_hook; }
  std::optional<std::string> canvas_metrics_misfit(std::uint32_t) override { return std::nullopt; }
  AskOutcome surface(std::string_view source, const plan::ResourceRow&) override {
    calls.push_back(fmt::format("surface {}", source));
    return Value::number(1);
  }
  AskOutcome call_module(std::uint32_t module, std::string_view source, std::span<const Value>) override {
    calls.push_back(fmt::format("module {} {}", module, source));
    return PendingAsk{1};
  }
  AskOutcome fetch(std::uint32_t fetch, std::string_view source, std::span<const Value>) override {
    calls.push_back(fmt::format("fetch {} {}", fetch, source));
    return PendingAsk{2};
  }
  AskOutcome request(std::uint32_t row, std::string_view source, std::span<const Value>) override {
    calls.push_back(fmt::format("request {} {}", row, source));
    return PendingAsk{3};
  }
  void after_ask() override { calls.push_back("after"); }
};

struct Asking {
  Fixture f;
  ConformCache cache;
  ResourceTable rows{std::vector<ResourceRow>(8)};
  Recorder answerers;
  AskOutcome ask(const std::string& name, std::vector<Value> arguments = {}) {
    return ask_resource(f.plan, cache, rows, answerers, f.rows.at(name), arguments);
  }
};

AskFailure failure_of(const AskOutcome& o) {
  EXPECT_TRUE(std::holds_alternative<AskFailure>(o));
  return std::holds_alternative<AskFailure>(o) ? std::get<AskFailure>(o) : AskFailure{};
}

TEST(Ask, ArgumentsMustBeFinite) {
  struct Case {
    std::vector<Value> arguments;
    std::optional<int> failing;
  };
  double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {{Value::number(1), Value::number(std::nan(""))}, 2},
      {{plan::list_value({Value::number(1), Value::number(inf)})}, 1},
      {{Value::none(), Value::number(3)}, std::nullopt},
  };
  for (const auto& c : cases) {
    Asking a;
    AskOutcome o = a.ask("feed", c.arguments);
    if (c.failing) {
      AskFailure fail = failure_of(o);
      EXPECT_EQ(fail, (AskFailure{"feed", 1, fmt::format("argument {} contains a non-finite number", *c.failing)}));
    } else {
      EXPECT_TRUE(std::holds_alternative<PendingAsk>(o));
    }
    EXPECT_EQ(a.answerers.context, 7u);  // the context in place before is back
  }
}

TEST(Ask, ABoundModuleIsOfferedToNeitherTheHookNorTheFixtures) {
  Asking a;
  a.answerers.bound = {"news"};
  a.answerers.native = Value::number(9);
  a.answerers.answer_rules["news"] = FixtureAnswer{Value::number(9)};
  AskOutcome o = a.ask("feed", {Value::number(1), Value::number(2)});
  EXPECT_EQ(std::get<PendingAsk>(o), PendingAsk{1});
  EXPECT_EQ(a.answerers.calls, (std::vector<std::string>{"enter 0", "module 0 news", "after"}));
}

TEST(Ask, TheFirstAnswererThatClaimsTheSourceAnswers) {
  struct Case {
    std::string resource;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"weather", {"enter 1", "native forecast", "fixture forecast answers", "query weather: forecast",
                   "fetch 0 forecast", "after"}},
      {"notes", {"enter 2", "native store", "fixture store answers", "query notes: store", "request 2 store",
                 "after"}},
      {"time", {"enter 7", "native loramTime", "fixture loramTime answers", "fact loramTime", "after"}},
  };
  for (const auto& c : cases) {
    Asking a;
    a.ask(c.resource);
    EXPECT_EQ(a.answerers.calls, c.calls);
  }
  // The native hook's answer ends the ask.
  Asking hooked;
  hooked.answerers.native = Value::number(4);
  AskOutcome o = hooked.ask("notes");
  EXPECT_EQ(std::get<Value>(o).as_number(), 4);
  EXPECT_EQ(hooked.answerers.calls, (std::vector<std::string>{"enter 2", "native store", "query notes: store", "after"}));
}

TEST(Ask, FixtureAnswersAreConformedAndMarkTheRow) {
  Asking a;
  a.answerers.answer_rules["store"] = FixtureAnswer{Value::boolean(true)};
  AskFailure fail = failure_of(a.ask("notes"));
  EXPECT_EQ(fail.kind, 4);
  EXPECT_EQ(fail.message.rfind("answer source store: ", 0), 0u) << fail.message;
  EXPECT_EQ(a.answerers.marker, 2u);

  Asking ok;
  ok.answerers.answer_rules["store"] = FixtureAnswer{Value::number(3)};
  EXPECT_EQ(std::get<Value>(ok.ask("notes")).as_number(), 3);

  // A fault rule is looked at only after the built-in sources.
  Asking fault;
  fault.answerers.fault_rules["store"] = FixtureAnswer{std::string("boom")};
  AskFailure faulted = failure_of(fault.ask("notes"));
  EXPECT_EQ(faulted.message, "boom");
  EXPECT_EQ(fault.answerers.marker, 2u);
}

TEST(Ask, DeliveryAnswersARecordOfItsFacts) {
  Asking a;
  a.answerers.facts["version"] = Value::inline_text("1.2");
  EXPECT_EQ(failure_of(a.ask("delivery")), (AskFailure{"delivery", 2, "loramDelivery has no field `channel`"}));
  a.answerers.facts["channel"] = Value::inline_text("beta");
  AskOutcome o = a.ask("delivery");
  ASSERT_TRUE(std::holds_alternative<Value>(o));
  EXPECT_EQ(std::get<Value>(o).elements()[1].as_text(), "beta");
  AskFailure list = failure_of(a.ask("deliveryList"));
  EXPECT_EQ(list.kind, 2);
  EXPECT_EQ(list.message.rfind("loramDelivery answers a record; this one is declared `", 0), 0u) << list.message;
}

TEST(Ask, WithoutASurfaceHookNoSurfaceIsLinked) {
  for (std::string name : {"surface", "canvas"}) {
    Asking a;
    EXPECT_EQ(failure_of(a.ask(name)), (AskFailure{name, 2, "this host links no surfaces"}));
    Asking hooked;
    hooked.answerers.surface_hook = true;
    EXPECT_TRUE(std::holds_alternative<Value>(hooked.ask(name)));
  }
}

TEST(Ask, AnAnswerThatDoesNotConformFailsNamingTheResource) {
  Asking a;
  std::uint32_t row = a.f.rows.at("notes");
  AskOutcome ok = conform_answer(a.f.plan, a.cache, a.rows, row, Value::number(1));
  EXPECT_TRUE(std::holds_alternative<Value>(ok));
  AskFailure fail = failure_of(conform_answer(a.f.plan, a.cache, a.rows, row, Value::boolean(false)));
  EXPECT_EQ(fail.resource, "notes");
  EXPECT_FALSE(fail.message.empty());
  AskOutcome pending = conform_answer(a.f.plan, a.cache, a.rows, row, PendingAsk{5});
  EXPECT_EQ(std::get<PendingAsk>(pending), PendingAsk{5});
}

}  // namespace
}  // namespace runner
