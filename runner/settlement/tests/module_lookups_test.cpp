#include "runner/settlement/module_lookups.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

using js_value::JsonValue;

JsonValue json(std::string_view text) {
  auto v = js_value::parse_json_text(text);
  if (!v) ADD_FAILURE() << "bad fixture JSON: " << text;
  return v ? *v : JsonValue();
}

NetworkSeamState state() {
  NetworkSeamState s;
  s.by_owner["printer-app"] = json(R"([{"type":"_ipp._tcp","name":"Office","port":631},
                                       {"type":"_ipp._tcp","name":"Lab","port":632}])");
  s.by_owner["failing"] = json(R"({"error":"NotAllowedError","message":"no local network"})");
  s.by_owner["odd"] = json(R"({"error":"X","message":"m","extra":1})");
  s.by_owner["scalar"] = json("7");
  return s;
}

NetworkQueryCaller caller(std::string owner) {
  return {std::move(owner), [](std::string_view handler) -> std::optional<std::string> {
            if (handler == "onPrinters") return std::string("printer-app");
            if (handler == "onFail") return std::string("failing");
            return std::nullopt;
          }};
}

TEST(ModuleLookups, NetworkQueries) {
  struct Case {
    const char* name;
    const char* owner;
    const char* arguments;
    const char* query;
    std::optional<std::string> answer;  // JSON text, or nothing
  };
  const Case cases[] = {
      {"browse lists the owner's services", "printer-app", R"({"network":"browse"})", "{}",
       R"({"services":[{"type":"_ipp._tcp","name":"Office","port":631},{"type":"_ipp._tcp","name":"Lab","port":632}]})"},
      {"browse with no services", "nobody", R"({"network":"browse"})", "{}", R"({"services":[]})"},
      {"browse over a non-list value", "scalar", R"({"network":"browse"})", "{}", R"({"services":[]})"},
      {"browse gets the error object", "failing", R"({"network":"browse"})", "{}",
       R"({"error":"NotAllowedError","message":"no local network"})"},
      {"an extra member is no error object", "odd", R"({"network":"browse"})", "{}", R"({"services":[]})"},
      {"resolve through the handler's owner", "nobody", R"({"network":"resolve","from":"onPrinters"})",
       R"({"type":"_ipp._tcp","name":"Lab"})", R"({"type":"_ipp._tcp","name":"Lab","port":632})"},
      {"resolve with a name that does not match", "nobody", R"({"network":"resolve","from":"onPrinters"})",
       R"({"type":"_ipp._tcp","name":"Attic"})", R"({"error":"NotFoundError"})"},
      {"resolve without a name", "nobody", R"({"network":"resolve","from":"onPrinters"})",
       R"({"type":"_ipp._tcp"})", R"({"error":"NotFoundError"})"},
      {"resolve gets the error object", "nobody", R"({"network":"resolve","from":"onFail"})",
       R"({"type":"_ipp._tcp","name":"Lab"})", R"({"error":"NotAllowedError","message":"no local network"})"},
      {"resolve from an unknown handler", "printer-app", R"({"network":"resolve","from":"onOther"})",
       R"({"type":"_ipp._tcp","name":"Lab"})", std::nullopt},
      {"resolve without from", "printer-app", R"({"network":"resolve"})", R"({"type":"_ipp._tcp","name":"Lab"})",
       std::nullopt},
      {"another network word", "printer-app", R"({"network":"scan"})", "{}", std::nullopt},
      {"no network member", "printer-app", R"({"browse":true})", "{}", std::nullopt},
      {"arguments not an object", "printer-app", R"(["browse"])", "{}", std::nullopt},
  };
  const auto s = state();
  for (const auto& c : cases) {
    auto got = answer_network_query(s, caller(c.owner), json(c.arguments), json(c.query));
    if (!c.answer) {
      EXPECT_EQ(got, std::nullopt) << c.name;
    } else {
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(*got, json(*c.answer)) << c.name;
    }
  }
}

TEST(ModuleLookups, ErrorObjects) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"error":"X"})", true},
      {R"({"error":"X","message":"m","android":1,"apple":2})", true},
      {R"({"error":1})", false},
      {R"({"message":"m"})", false},
      {R"({"error":"X","code":3})", false},
      {R"(["error"])", false},
  };
  for (auto [text, want] : cases) EXPECT_EQ(is_error_object(json(text)), want) << text;
}

TEST(ModuleLookups, Feeds) {
  auto feeds = json(R"({"feeds":{"news":"f1","gone":"f9","odd":7}})");
  auto values = json(R"({"f1":{"items":[1,2]}})");
  EXPECT_EQ(lookup_feed(feeds, values, "news"), json(R"({"items":[1,2]})"));
  EXPECT_EQ(lookup_feed(feeds, values, "gone"), JsonValue());  // named, no value: null
  EXPECT_EQ(lookup_feed(feeds, values, "odd"), std::nullopt);  // id is a number
  EXPECT_EQ(lookup_feed(feeds, values, "missing"), std::nullopt);
  EXPECT_EQ(lookup_feed(json("{}"), values, "news"), std::nullopt);
}

}  // namespace
}  // namespace runner
