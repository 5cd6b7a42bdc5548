#include "runner/settlement/fetch_fixtures.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace runner {
namespace {

FixtureFetchRequest get(std::string url) {
  FixtureFetchRequest r;
  r.url = std::move(url);
  r.method = "get";
  return r;
}

FetchResponse fixture(std::uint16_t status, std::string body) {
  FetchResponse f;
  f.status = status;
  f.headers = {{"Content-Type", "text/plain"}};
  f.body = std::move(body);
  return f;
}

TEST(FetchFixtures, CapturedHeadersDropFramingAndWithholdSecrets) {
  auto r = get("https://api.example.com/v1");
  r.headers = {{"Host", "api.example.com"},
               {"Content-Length", "3"},
               {"Transfer-Encoding", "chunked"},
               {"Authorization", "Bearer sk-live-123"},
               {"Cookie", "session=abc"},
               {"Proxy-Authorization", "Basic dXNlcjpwYXNz"},
               {"X-Auth-Token", "tok-999"},
               {"X-Api-Key", "key-42"},
               {"Accept", " \ttext/plain\r\n"},
               {"accept", "application/json"},
               {"X-Trace", "a b"}};
  auto c = capture_fetch_request(r);
  std::map<std::string, std::optional<std::string>> want = {
      {"authorization", std::nullopt},
      {"cookie", std::nullopt},
      {"proxy-authorization", std::nullopt},
      {"x-auth-token", std::nullopt},
      {"x-api-key", std::nullopt},
      {"accept", "text/plain, application/json"},
      {"x-trace", "a b"}};
  EXPECT_EQ(c.headers, want);
  EXPECT_EQ(c.method, "GET");
}

TEST(FetchFixtures, SecretHeaderNames) {
  const std::pair<const char*, bool> cases[] = {
      {"authorization", true}, {"cookie", true},      {"set-cookie", true},     {"x-csrf-token", true},
      {"x-client-secret", true}, {"api-key", true},   {"x-apikey", true},       {"accept", false},
      {"content-type", false}, {"user-agent", false}, {"x-request-id", false},
  };
  for (auto [name, secret] : cases) EXPECT_EQ(is_secret_header(name), secret) << name;
}

TEST(FetchFixtures, CapturedBodyKinds) {
  struct Case {
    std::optional<std::string> body;
    bool from_file;
    CapturedBody want;
  };
  const Case cases[] = {
      {"{\"a\":1}", false, {CapturedBodyKind::Text, "{\"a\":1}"}},
      {std::nullopt, false, {CapturedBodyKind::Text, ""}},
      {std::string("\xff\xfe", 2), false, {CapturedBodyKind::NotText, "not text"}},
      {std::string(65536, 'a'), false, {CapturedBodyKind::Text, std::string(65536, 'a')}},
      {std::string(65537, 'a'), false, {CapturedBodyKind::TooLarge, "too large"}},
      {"ignored", true, {CapturedBodyKind::FromFile, "loramBodyFrom file body is not captured"}},
  };
  for (const auto& c : cases) {
    auto r = get("https://x.test/");
    r.body = c.body;
    r.body_from_file = c.from_file;
    EXPECT_EQ(capture_fetch_request(r).body, c.want);
  }
}

TEST(FetchFixtures, LogKeepsOneEntryPerOriginAndMethodWithTheNewerCapture) {
  FetchLog log;
  int uses = 0;
  auto note = [&] { ++uses; };
  auto first = get("https://a.test/one");
  first.turn_stamp = 5;
  first.headers = {{"X-N", "first"}};
  auto second = get("https://a.test/one");
  second.turn_stamp = 7;
  second.headers = {{"X-N", "second"}};
  auto stale = get("https://a.test/one");
  stale.turn_stamp = 6;
  stale.headers = {{"X-N", "stale"}};
  auto post = get("https://a.test/one");
  post.method = "Post";
  auto none = get("https://a.test/one");
  none.method.reset();
  auto other = get("https://b.test/one");
  auto other_path = get("https://A.test:443/two?x=1");  // same origin, other path
  auto other_port = get("https://a.test:8443/one");
  for (const auto* r : {&first, &second, &stale, &post, &none, &other, &other_path, &other_port})
    ASSERT_TRUE(answer_fetch_from_fixture(*r, fixture(200, "ok"), log, note).has_value());
  EXPECT_EQ(uses, 8);

  auto entries = log.entries();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].url, "https://a.test/one");
  EXPECT_EQ(entries[0].hits, 4u);
  EXPECT_EQ(entries[0].turn_stamp, 7u);
  EXPECT_EQ(entries[0].capture->headers.at("x-n"), "second");
  EXPECT_EQ(entries[1].method, "POST");
  EXPECT_EQ(entries[2].method, std::nullopt);
  EXPECT_EQ(entries[3].url, "https://b.test/one");
  EXPECT_EQ(entries[3].hits, 1u);
  EXPECT_EQ(entries[4].url, "https://a.test:8443/one");
}

TEST(FetchFixtures, LogNeverHoldsSecretValues) {
  FetchLog log;
  auto r = get("https://a.test/");
  r.headers = {{"Authorization", "Bearer sk-live-123"}, {"Cookie", "sid=s3cr3t"}};
  ASSERT_TRUE(answer_fetch_from_fixture(r, fixture(200, ""), log, {}).has_value());
  const auto& headers = log.entries().at(0).capture->headers;
  ASSERT_TRUE(headers.contains("authorization"));
  ASSERT_TRUE(headers.contains("cookie"));
  for (const auto& [name, value] : headers) EXPECT_FALSE(value.has_value()) << name;
}

TEST(FetchFixtures, AnswerSizeLimitsAndTimeout) {
  struct Case {
    const char* name;
    const char* method;
    std::uint16_t status;
    std::size_t body;
    std::optional<std::uint32_t> max;
    bool to_file;
    bool timed_out;
    std::optional<std::uint64_t> timeout;
    std::optional<std::string> failure;
    std::uint64_t size;
  };
  const std::string over = "answer fetch exceeds the request's maxResponseBytes";
  const Case cases[] = {
      {"at the limit", "GET", 200, 10, 10, false, false, {}, {}, 10},
      {"one over", "GET", 200, 11, 10, false, false, {}, over, 0},
      {"HEAD ignores the body", "head", 200, 11, 10, false, false, {}, {}, 0},
      {"64 MiB default", "GET", 200, 67108865, {}, false, false, {}, over, 0},
      {"to a file, error status", "GET", 500, 1048577, {}, true, false, {}, over, 0},
      {"to a file, 2xx", "GET", 299, 1048577, {}, true, false, {}, {}, 1048577},
      {"timed out to a file", "GET", 200, 3, {}, true, true, 1500, "the request timed out after 1500 ms", 0},
      {"timed out without timeout", "GET", 200, 3, {}, true, true, {}, "the request timed out after 0 ms", 0},
      {"timed out in memory", "GET", 200, 3, {}, false, true, 1500, {}, 3},
  };
  for (const auto& c : cases) {
    FetchLog log;
    int uses = 0;
    auto r = get("https://a.test/");
    r.method = c.method;
    r.max_response_bytes = c.max;
    if (c.to_file) r.body_to = "/tmp/out";
    r.timed_out = c.timed_out;
    r.timeout_ms = c.timeout;
    auto answer = answer_fetch_from_fixture(r, fixture(c.status, std::string(c.body, 'b')), log, [&] { ++uses; });
    EXPECT_EQ(log.entries().size(), 1u) << c.name;  // logged either way
    if (c.failure) {
      ASSERT_FALSE(answer.has_value()) << c.name;
      EXPECT_EQ(answer.error(), *c.failure) << c.name;
      EXPECT_EQ(uses, 0) << c.name;
    } else {
      ASSERT_TRUE(answer.has_value()) << c.name << ": " << answer.error();
      EXPECT_EQ(answer->body_size, c.size) << c.name;
      EXPECT_EQ(answer->status, c.status) << c.name;
      EXPECT_EQ(answer->body.size(), c.body) << c.name;
      EXPECT_EQ(answer->headers, (HeaderList{{"Content-Type", "text/plain"}})) << c.name;
      EXPECT_EQ(uses, 1) << c.name;
    }
  }
}

TEST(FetchFixtures, ReplayDoesNotCountAsFixtureUse) {
  FetchLog log;
  int uses = 0;
  auto r = get("https://a.test/");
  r.replay = true;
  ASSERT_TRUE(answer_fetch_from_fixture(r, fixture(200, "x"), log, [&] { ++uses; }).has_value());
  EXPECT_EQ(uses, 0);
  EXPECT_EQ(log.entries().size(), 1u);
}

FaultTable table_with(std::vector<FaultRule> rules) {
  auto table = empty_fault_table();
  table.rules->rules = std::move(rules);
  return table;
}

TEST(FetchFixtures, DriverFaultForGet) {
  FaultRule fail;
  fail.prefix = "https://down.test/";
  FaultRule post_only;
  post_only.prefix = "https://post.test/";
  post_only.method = "POST";
  auto table = table_with({fail, post_only});
  FaultLog failures;
  EXPECT_EQ(fault_get_fetch(table, "https://up.test/x", failures), std::nullopt);
  EXPECT_EQ(fault_get_fetch(table, "https://post.test/x", failures), std::nullopt);
  EXPECT_EQ(fault_get_fetch(table, "https://down.test/x", failures),
            "fetch failed (driver fault): https://down.test/x");
  EXPECT_EQ(failures.lines(), std::vector<std::string>{"fetch failed (driver fault): https://down.test/x"});
}

TEST(FetchFixtures, FailureLogDropsTheOldestPastItsBound) {
  FaultRule fail;
  fail.prefix = "https://down.test/";
  auto table = table_with({fail});
  FaultLog failures;
  for (int i = 0; i < 4097; ++i)
    ASSERT_TRUE(fault_get_fetch(table, fmt::format("https://down.test/{}", i), failures).has_value());
  auto lines = failures.lines();
  ASSERT_EQ(lines.size(), 4096u);
  EXPECT_EQ(lines.front(), "fetch failed (driver fault): https://down.test/1");
  EXPECT_EQ(lines.back(), "fetch failed (driver fault): https://down.test/4096");
}

}  // namespace
}  // namespace runner
