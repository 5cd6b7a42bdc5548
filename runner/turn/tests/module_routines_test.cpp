#include "runner/turn/module_routines.h"

#include <gtest/gtest.h>

#include "base/fault.h"
#include "runner/driver/answers.h"

namespace runner {
namespace {

JsonValue json(std::string_view text) { return *js_value::parse_json_text(text); }

TEST(ModuleRoutines, FindModuleEntry) {
  std::vector<ModuleRow> rows{{"nfc", "scan", 0}, {"nfc", "write", 1}, {"geo", "scan", 2}};
  struct Case {
    std::string_view call;
    std::optional<std::uint32_t> seam;
  };
  for (const Case& c : {Case{R"({"extension":"nfc","send":"write"})", 1},
                        Case{R"({"extension":"nfc","source":"scan"})", 0},
                        Case{R"({"extension":"nfc","send":7,"source":"write"})", 1},
                        Case{R"({"extension":"nfc"})", std::nullopt},
                        Case{R"({"extension":"bt","send":"scan"})", std::nullopt},
                        Case{R"(["nfc"])", std::nullopt}, Case{"{", std::nullopt}}) {
    auto row = find_module_entry(rows, c.call);
    EXPECT_EQ(row ? std::optional(row->seam) : std::nullopt, c.seam) << c.call;
  }
}

struct Calls : ModuleCalls {
  bool slot = true;
  std::optional<std::string> context;
  bool pending_slot(std::uint64_t) override { return slot; }
  std::optional<std::string> take_pending_call(std::uint64_t) override { return std::string("nfc"); }
  std::optional<std::string> saved_context(std::uint64_t) override { return context; }
  std::string call_text(std::uint64_t) override { return R"({"args":{"member":"scan"}})"; }
  std::string member_of(const ModuleRow&, const JsonValue& args) override {
    return *args.find("member")->as_string();
  }
  JsonValue settings(const ModuleRow&) override { return json(R"({"handles":{"stop":"cancel"}})"); }
};

TEST(ModuleRoutines, SettlingAModuleReply) {
  std::vector<ModuleRow> rows{{"nfc", "scan", 0}};
  Calls calls;
  auto value = settle_module_reply(rows, calls, 5, json("[1]"));
  EXPECT_EQ(std::get<JsonValue>(value), json("[1]"));
  auto handle = std::get<CallHandle>(settle_module_reply(rows, calls, 5, std::nullopt));
  EXPECT_EQ(handle.member, "scan");
  EXPECT_EQ(handle.context, "");  // no saved context: the empty one
  EXPECT_EQ(handle.handles, json(R"({"stop":"cancel"})"));
  calls.slot = false;
  EXPECT_TRUE(std::holds_alternative<InFlightOutcome>(settle_module_reply(rows, calls, 5, std::nullopt)));
}

TEST(ModuleRoutines, PollSettingsAndLetGoAnswers) {
  EXPECT_EQ(module_poll_setting(json(R"({"poll":"interval"})")), (PollSetting{"interval", std::nullopt}));
  EXPECT_EQ(module_poll_setting(json(R"({"poll":{"option":"every","default":30}})")), (PollSetting{"every", 30}));
  EXPECT_FALSE(module_poll_setting(json(R"({"poll":{"option":3,"default":30}})")));
  EXPECT_FALSE(module_poll_setting(json(R"({})")));
  EXPECT_EQ(let_go_answer(json(R"({"stopped":null,"cancel":{"a":1}})")), json(R"({"a":1})"));
  EXPECT_EQ(let_go_answer(json(R"({})")), json(R"({"error":"AbortError"})"));
  auto rt = std::move(*create_runtime(RunnerSetup{}, nullptr));
  JsonValue answered;
  let_go_module_call(*rt, "nfc.scan", json(R"({"stopped":"done"})"), [&](const JsonValue& v) { answered = v; });
  EXPECT_EQ(answered, json(R"("done")"));
  EXPECT_EQ(rt->runner->logs.timed.line(0), "t=0 nfc.scan: its call was let go");
  drop_runtime(std::move(rt));
}

TEST(ModuleRoutines, ThePollListIsRebuiltOnlyWhenItsInputsChange) {
  PollCache<std::string, std::vector<int>> cache;
  int builds = 0;
  auto build = [&] { return std::vector<int>(1, ++builds); };
  auto a = cache.snapshot("macos", build);
  EXPECT_EQ(cache.snapshot("macos", build), a);
  EXPECT_NE(cache.snapshot("ios", build), a);
  EXPECT_EQ(builds, 2);
}

TEST(ModuleRoutines, Lookups) {
  std::vector<JsonValue> origins{json(R"("action")")};
  EXPECT_TRUE(origin_permitted(origins, 8));
  std::vector<JsonValue> others{json(R"("device")"), json(R"("tool")")};
  EXPECT_FALSE(origin_permitted(others, 8));
  std::vector<JsonValue> values{json("3"), json(R"({"id":"a","kind":"k"})"), json(R"({"x":1})")};
  EXPECT_EQ(position_of_id(values, JsonValue()), 2u);
  EXPECT_EQ(position_of_id(values, json(R"("a")")), 1u);
  EXPECT_TRUE(any_object_with_id(values, "a"));
  EXPECT_EQ(position_of_kind(values, "k"), 1u);
  std::vector<std::string> names{"id", "kind"};
  EXPECT_TRUE(all_names_are_strings(names, values[1]));
  EXPECT_FALSE(all_names_are_strings(names, values[2]));
  EXPECT_TRUE(reads_still_hold({}, [](std::uint32_t) { return JsonValue(); }, {}));
  std::vector<std::pair<std::uint32_t, JsonValue>> reads{{1, json("2")}};
  std::vector<std::uint32_t> writes{1};
  EXPECT_TRUE(reads_still_hold(reads, [](std::uint32_t) { return json("2"); }, {}));
  EXPECT_FALSE(reads_still_hold(reads, [](std::uint32_t) { return json("2"); }, writes));
  std::vector<ModuleEvent> events{{"nfc", "tap", json("[1]"), 2}};
  EXPECT_EQ(describe_module_events(events)[0].second, R"({"event":"tap","args":[1],"origin":"tool"})");
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

TEST(ModuleRoutines, FetchFixturesSlotsAndRows) {
  FaultTable table = empty_fault_table();
  for (auto [prefix, method, status] : {std::tuple{"https://a.test/", std::optional<std::string>{}, 201},
                                        std::tuple{"https://a.test/", std::optional<std::string>{"GET"}, 202},
                                        std::tuple{"https://a.test/", std::optional<std::string>{}, 203}}) {
    FaultRule rule;
    rule.prefix = prefix;
    rule.method = method;
    rule.response = std::make_shared<const FetchResponse>(FetchResponse{static_cast<std::uint16_t>(status), {}, ""});
    table.rules->rules.push_back(rule);
  }
  EXPECT_EQ(best_fetch_fixture(table, "https://a.test/x", "GET")->response->status, 202);  // the method wins
  EXPECT_EQ(best_fetch_fixture(table, "https://a.test/x", "POST")->response->status, 203);  // the later one
  EXPECT_FALSE(best_fetch_fixture(table, "https://b.test/x", "GET"));

  std::vector<std::pair<std::uint32_t, std::optional<int>>> entries{{1, std::nullopt}, {1, 5}, {2, 6}};
  EXPECT_EQ(find_by_key(entries, 1), 5);
  EXPECT_EQ(entries.size(), 2u);

  std::vector<ChainSlot> chain{{true, false, false}, {true, true, true}, {true, true, false}, {false, false, false}};
  std::size_t cursor = 0;
  EXPECT_EQ(next_pending_slot(chain, cursor, false), 2u);
  EXPECT_THROW(next_pending_slot(chain, cursor, false), base::InternalFault);
  cursor = 0;
  EXPECT_EQ(next_pending_slot(chain, cursor, true), 1u);

  std::vector<std::uint8_t> kinds{'A', 'O', 'B', 'O'};
  std::size_t row = 0;
  EXPECT_TRUE(next_open_row(kinds, row, 2));
  EXPECT_FALSE(next_open_row(kinds, row, 2));  // the next O lies past the bound
  EXPECT_FALSE(next_open_row(kinds, row, 9));
}

}  // namespace
}  // namespace runner
