// Route path parameters, translated texts and native props through `Call`
// and `NativeProps`.
#include <gtest/gtest.h>

#include <map>

#include "runner/testing/vm_fixture.h"
#include "runner/vm/path_param.h"

namespace runner::testing {
namespace {

class Refusals : public ::testing::Test, public VmFixture {
 protected:
  // Runs `code` and gives the fault with the path-parameter sentence, as a
  // runner of spans reports it.
  std::string path_fault(std::string_view code) {
    VmContext ctx = VmContext::top_level(env, add_text(code), shared);
    Machine m;
    auto v = run_to_value(ctx, m);
    if (v) return "no fault";
    record_path_param(v.error().pc, ctx.path_detail);
    return vm_fault_text(v.error()) + check_path_param(v.error().kind, v.error().pc);
  }
};

TEST_F(Refusals, RouteAndParameterOfARefusedSegment) {
  plan.routes.push_back(RouteInfo{"user", "/users/:id"});
  const char* joined = R"(
      Str "/"
      Str "users"
      Concat
      Str "/"
      Concat
      Str ""
      Call 20
      Concat
      Return
  )";
  EXPECT_EQ(path_fault(joined),
            "PathParameter { pc: 22 }: route user parameter id cannot be empty, `.` or `..`");
  // One constant for two segments matches no pattern.
  EXPECT_EQ(path_fault("Str \"/users/\"\nStr \".\"\nCall 20\nConcat\nReturn"),
            "PathParameter { pc: 10 }");
  // Inside a Map body the body alone is analysed.
  std::vector<Value> params{plan::list_value({Value::inline_text("")})};
  env.params = params;
  EXPECT_EQ(path_fault(R"(
      LoadParam 0
      Map @end
      Str "/"
      Str "users"
      Concat
      Str "/"
      Concat
      LoadLocal 0
      Call 20
      Concat
    end:
      Return
  )"),
            "PathParameter { pc: 28 }: route user parameter id cannot be empty, `.` or `..`");
  // Two routes that match the same pieces: ambiguous, nothing added.
  plan.routes = {RouteInfo{"a1", "/a/:id"}, RouteInfo{"a2", "/a/:key"}};
  EXPECT_EQ(path_fault("Str \"/\"\nStr \"a\"\nConcat\nStr \"/\"\nConcat\nStr \"\"\nCall 20\n"
                       "Concat\nReturn"),
            "PathParameter { pc: 22 }");
}

TEST(PathParamRecord, OtherPcForgetsTheRecord) {
  record_path_param(5, PathParamDetail{"r", "p"});
  EXPECT_EQ(check_path_param(VmFaultKind::PathParameter, 6), "");
  EXPECT_EQ(check_path_param(VmFaultKind::PathParameter, 5), "");
  record_path_param(5, PathParamDetail{"r", "p"});
  EXPECT_EQ(check_path_param(VmFaultKind::TypeMismatch, 5), "");
  EXPECT_EQ(check_path_param(VmFaultKind::PathParameter, 5),
            ": route r parameter p cannot be empty, `.` or `..`");
}

TEST_F(Refusals, TranslatedTexts) {
  std::map<std::pair<std::string, std::string>, std::string> texts = {
      {{"en", "hi"}, "Hi {$name}!"},
      {{"en", "bad"}, "a\\nb"},
      {{"fr", "hi"}, "Salut {$name}!"},
  };
  plan.lookup_message = [&](std::string_view locale,
                            std::string_view key) -> std::optional<std::string_view> {
    if (auto it = texts.find({std::string(locale), std::string(key)}); it != texts.end()) {
      return it->second;
    }
    if (auto it = texts.find({"en", std::string(key)}); it != texts.end()) return it->second;
    return std::nullopt;
  };
  auto hi = eval_text("Str \"fr\"\nStr \"hi\"\nStr \"name\"\nStr \"Ann\"\nList 2\nCall 24\nReturn");
  ASSERT_TRUE(hi);
  EXPECT_EQ(hi->as_text(), "Salut Ann!");
  auto fallback = eval_text("Str \"de\"\nStr \"hi\"\nList 0\nCall 24\nReturn");
  EXPECT_EQ(fallback->as_text(), "Hi {$name}!");
  EXPECT_EQ(vm_fault_text(eval_text("Str \"en\"\nStr \"nope\"\nList 0\nCall 24\nReturn").error()),
            "TypeMismatch { pc: 15, op: Call }");
  // A refused pattern fails with StringTooLong and keeps its reason.
  VmContext ctx = VmContext::top_level(
      env, add_text("Str \"en\"\nStr \"bad\"\nList 0\nCall 24\nReturn"), shared);
  Machine m;
  auto bad = run_to_value(ctx, m);
  ASSERT_FALSE(bad);
  EXPECT_EQ(vm_fault_text(bad.error()), "StringTooLong { pc: 15 }");
  EXPECT_EQ(ctx.refusal_detail, "invalid MF2 escape; escape only braces and backslashes");
}

TEST_F(Refusals, NativeProps) {
  struct Case {
    const char* code;
    const char* out;
  } cases[] = {
      {"Str \"title\"\nStr \"Hi\"\nStr \"count\"\nNumber 2\nStr \"gone\"\nNone\nStr \"flag\"\n"
       "Bool 1\nSome\nNativeProps 4\nReturn",
       R"(Str("{\"title\":\"Hi\",\"count\":\"2\",\"flag\":\"true\"}"))"},
      {"NativeProps 0\nReturn", R"(Str("{}"))"},
      {"Str \"xs\"\nStr \"{\\\"l\\\":null}\"\nList 2\nNumber 1\nNumber 2\nList 2\nNativeProps 1\n"
       "Return",
       R"(Str("{\"xs\":\"[1,2]\"}"))"},
      {"Str \"xs\"\nStr \"{\\\"l\\\":null}\"\nList 2\nStr \"a\\\"b\"\nList 1\nNativeProps "
       "1\nReturn",
       R"(Str("{\"xs\":\"[\\\"a\\\\\\\"b\\\"]\"}"))"},
      {"Str \"r\"\nStr \"{\\\"r\\\":[[\\\"a\\\"],[\\\"b\\\"]]}\"\nList 2\nNone\nNumber 2\n"
       "Number 3\nRecord 0\nNativeProps 1\nReturn",
       R"(Str("{\"r\":\"{\\\"b\\\":2}\"}"))"},
      {"Str \"xs\"\nNumber 1\nList 1\nNativeProps 1\nReturn",
       "TypeMismatch { pc: 19, op: NativeProps }"},
      {"Str \"xs\"\nStr \"not json\"\nList 2\nUnit\nNativeProps 1\nReturn",
       "TypeMismatch { pc: 16, op: NativeProps }"},
      {"Str \"xs\"\nStr \"{}\"\nList 2\nNumber 1\nList 1\nNativeProps 1\nReturn",
       "TypeMismatch { pc: 29, op: NativeProps }"},
  };
  plan.types.push_back(TypeInfo{.kind = TypeKind::Record, .field_count = 3, .element = {}});
  for (const Case& c : cases) {
    auto v = eval_text(c.code);
    EXPECT_EQ(v ? plan::value_debug_string(*v) : vm_fault_text(v.error()), c.out) << c.code;
  }
}

}  // namespace
}  // namespace runner::testing
