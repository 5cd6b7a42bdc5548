// The request a plan fetch row makes with a member's arguments, and the
// driver's answer to it: which hook answers, what the failure says, what
// the fetch log keeps.

#include <gtest/gtest.h>

#include "plan/testing/builder.h"
#include "runner/settlement/work/driver_fetches.h"

namespace runner {
namespace {

struct FetchPlan {
  plan::testing::PlanBuilder b{"fetches"};
  plan::FetchRow row{};
  FetchPlan(std::string_view method, std::string_view url, std::vector<std::pair<std::string, std::string>> query,
            std::vector<std::pair<std::string, std::string>> headers, std::string_view body) {
    row.source = b.add(plan::SourceRow{b.str("s"), {}, b.text_type()});
    row.method = b.str(method);
    row.url = b.str(url);
    row.body = b.str(body);
    auto parts = [&](const auto& list) {
      plan::RowRange range{static_cast<std::uint32_t>(b.plan().fetch_parts.size()),
                           static_cast<std::uint32_t>(list.size())};
      for (const auto& [n, v] : list) b.add(plan::FetchPartRow{b.str(n), b.str(v)});
      return range;
    };
    row.params = parts(query);
    row.headers = parts(headers);
  }
};

TEST(PlanFetchRequest, ArgumentsFillTheirMarks) {
  struct Case {
    std::string url;
    std::vector<std::pair<std::string, std::string>> query;
    std::vector<plan::Value> arguments;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"https://a.example/{1}", {}, {plan::Value::inline_text("x y/z")}, "https://a.example/x%20y%2Fz"},
      {"https://a.example/{2}/{1}", {}, {plan::Value::number(1.5), plan::Value::boolean(true)},
       "https://a.example/true/1.5"},
      // Marks past the arguments, empty or not numbers stay as written.
      {"https://a.example/{3}{}{x}", {}, {plan::Value::number(1)}, "https://a.example/{3}{}{x}"},
      {"https://a.example/q", {{"n", "{1}"}, {"k v", "&"}}, {plan::Value::inline_text("a&b")},
       "https://a.example/q?n=a%26b&k%20v=%26"},
      {"https://a.example/q?x=1", {{"n", "2"}}, {}, "https://a.example/q?x=1&n=2"},
  };
  for (const Case& c : cases) {
    FetchPlan p("GET", c.url, c.query, {}, "");
    plan::Plan plan = p.b.build();
    EXPECT_EQ(plan_fetch_request(plan, p.row, c.arguments).url, c.expected) << c.url;
  }
}

TEST(PlanFetchRequest, HeadersAndBodyAreFilledUnencoded) {
  FetchPlan p("post", "https://a.example/", {}, {{"X-City", "{1}"}, {"Authorization", "Bearer t"}}, "city={1}");
  plan::Plan plan = p.b.build();
  plan::Value city = plan::Value::inline_text("a b");
  auto request = plan_fetch_request(plan, p.row, std::span(&city, 1));
  EXPECT_EQ(request.method, "post");
  ASSERT_EQ(request.headers.size(), 2u);
  EXPECT_EQ(request.headers[0], (std::pair<std::string, std::string>{"X-City", "a b"}));
  EXPECT_EQ(request.body, "city=a b");
  FetchPlan none("", "https://a.example/", {}, {}, "");
  plan::Plan bare = none.b.build();
  auto plain = plan_fetch_request(bare, none.row, {});
  EXPECT_FALSE(plain.method.has_value());
  EXPECT_FALSE(plain.body.has_value());
}

FaultRule answering(std::string prefix, std::uint16_t status, std::string body, std::optional<std::string> method) {
  FaultRule rule;
  rule.prefix = std::move(prefix);
  rule.method = std::move(method);
  rule.response = std::make_shared<const FetchResponse>(FetchResponse{status, {}, std::move(body)});
  return rule;
}

// What the driver answered, as text: the answer's text, a failure's kind
// and message, or "network".
std::string outcome_text(const std::optional<AskOutcome>& outcome) {
  if (!outcome) return "network";
  if (const auto* v = std::get_if<plan::Value>(&*outcome)) return v->is_text() ? std::string(v->as_text()) : "?";
  if (const auto* f = std::get_if<AskFailure>(&*outcome)) return std::to_string(f->kind) + " " + f->message;
  return "pending";
}

TEST(AnswerThroughDriver, HooksByRuleAndMethod) {
  DriverFetches driver;
  {
    std::lock_guard lock(driver.faults.rules->lock);
    FaultRule fail;
    fail.prefix = "https://down.example/";
    driver.faults.rules->rules.push_back(fail);
    driver.faults.rules->rules.push_back(answering("https://a.example/", 200, "fine", std::nullopt));
    driver.faults.rules->rules.push_back(answering("https://a.example/gone", 404, "no", std::nullopt));
  }
  auto ask = [&](std::string url, std::optional<std::string> method) {
    FixtureFetchRequest r;
    r.url = std::move(url);
    r.method = std::move(method);
    r.headers = {{"Cookie", "id=1"}};
    return outcome_text(answer_through_driver(driver, "res", std::move(r)));
  };
  EXPECT_EQ(ask("https://a.example/x", std::nullopt), "fine");
  EXPECT_EQ(ask("https://a.example/gone", "get"), "3 fetch answered with status 404");
  EXPECT_EQ(ask("https://down.example/p", "GET"), "3 fetch failed (driver fault): https://down.example/p");
  // A failing rule fails other methods too, without the GET hook.
  EXPECT_EQ(ask("https://down.example/p", "DELETE"), "3 fetch failed (driver fault): https://down.example/p");
  // No rule: the network answers.
  EXPECT_EQ(ask("https://elsewhere.example/", std::nullopt), "network");

  // A fixture answer the request refuses is not a use of the fixture.
  FixtureFetchRequest small;
  small.url = "https://a.example/y";
  small.max_response_bytes = 3;
  small.headers = {{"Cookie", "id=2"}};
  EXPECT_EQ(outcome_text(answer_through_driver(driver, "res", small)),
            "3 answer fetch exceeds the request's maxResponseBytes");

  auto entries = driver.log->entries();
  ASSERT_EQ(entries.size(), 2u);  // the two answered origins and methods
  EXPECT_EQ(entries[0].hits, 2u);  // logged as sent, refused or not
  ASSERT_TRUE(entries[0].capture->headers.contains("cookie"));
  EXPECT_EQ(entries[0].capture->headers.at("cookie"), std::nullopt);
  std::lock_guard lock(driver.faults.rules->lock);
  EXPECT_EQ(driver.faults.rules->rules[0].hits, 2u);
  EXPECT_EQ(driver.faults.rules->rules[1].hits, 1u);
}

}  // namespace
}  // namespace runner
