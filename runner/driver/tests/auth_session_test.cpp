#include "runner/driver/auth_session.h"

#include <map>

#include <gtest/gtest.h>

namespace runner {
namespace {

std::string refusal(std::string_view args) {
  auto r = parse_auth_session(args);
  if (auto* s = std::get_if<std::string>(&r)) return *s;
  return "accepted";
}

TEST(AuthSession, Refusals) {
  struct Case {
    std::string args;
    std::string result;
  };
  auto args = [](std::string url, std::string cb, std::string extra = "") {
    return "{\"url\":\"" + url + "\",\"callback\":\"" + cb + "\",\"state\":\"s\"" + extra + "}";
  };
  const std::string bad_cb = "the callback is not a scheme:/path or https://host/path";
  const std::string bad_message = "the callback page's message is one line of plain text, 1 to 500 characters";
  const Case cases[] = {
      {R"({"url":"https://idp/a","callback":"myapp:/cb"})", "an auth session needs url, callback and a non-empty state"},
      {R"({"url":"https://idp/a","callback":"myapp:/cb","state":""})", "an auth session needs url, callback and a non-empty state"},
      {args("HTTPS://IdP/a", "myapp:/cb"), "accepted"},
      {args("https://user@idp/a", "myapp:/cb"), "the authorization URL carries userinfo"},
      {args("ftp://idp/a", "myapp:/cb"), "the authorization URL is not http: or https:"},
      {args("https:/a", "myapp:/cb"), "the authorization URL is not http: or https:"},
      {args("idp/a", "myapp:/cb"), "the authorization URL is not absolute"},
      {args("https://idp/a\\\\b", "myapp:/cb"), "the authorization URL is not a plain http: or https: URL"},
      {args("https://idp/a", "myapp:/cb?x=1"), bad_cb},
      {args("https://idp/a", "myapp:/cb#"), bad_cb},
      {args("https://idp/a", "https:/cb"), bad_cb},
      {args("https://idp/a", "myapp:cb"), bad_cb},
      {args("https://idp/a", "https://u@h/cb"), "the callback carries userinfo"},
      {args("https://idp/a", "myapp:/done"), "accepted"},
      {args("https://idp/a", "myapp://host/done"), "accepted"},
      {args("https://idp/a", "myapp:/done", ",\"message\":\"\""), bad_message},
      {args("https://idp/a", "myapp:/done", ",\"message\":\"a\\nb\""), bad_message},
      {args("https://idp/a", "myapp:/done", ",\"message\":\"" + std::string(501, 'm') + "\""), bad_message},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.args), c.result) << c.args;
  std::string wide;
  for (int i = 0; i < 500; ++i) wide += "\xE6\x97\xA5";
  EXPECT_EQ(refusal(args("https://idp/a", "myapp:/done", ",\"message\":\"" + wide + "\"")), "accepted");
  auto on = parse_auth_session(args("https://idp/a", "myapp:/done", ",\"logout\":true,\"ephemeral\":\"true\""));
  ASSERT_TRUE(std::holds_alternative<AuthSession>(on));
  EXPECT_TRUE(std::get<AuthSession>(on).logout);
  EXPECT_FALSE(std::get<AuthSession>(on).ephemeral);
}

std::map<std::string, std::string> env;
std::optional<std::string> read_env(const char* name) {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

TEST(AuthSession, FixtureOnlyForAnAutomationStartAndLoopbackHosts) {
  struct Case {
    bool agent;
    const char* fixture;
    bool automation;
    bool honoured;
  };
  const Case cases[] = {
      {false, "http://localhost:81", true, false}, {true, "http://localhost:81", true, true},
      {true, "http://127.0.0.1", true, true},      {true, "http://[::1]:9", true, true},
      {true, "http://remote:81", true, false},     {true, "http://user@localhost", true, false},
      {true, "http://LOCALHOST", true, false},     {true, "http://localhost:81", false, false},
  };
  for (const auto& c : cases) {
    env.clear();
    if (c.agent) env["LORAM_AGENT"] = "";
    env["LORAM_AUTH_FIXTURE"] = c.fixture;
    EXPECT_EQ(auth_fixture_origin({c.automation}, read_env).has_value(), c.honoured) << c.fixture;
  }
}

TEST(AuthSession, DescriptionHidesSecrets) {
  AuthSession s{"https://idp/authorize?client_id=a%20b&scope=read", "myapp:/cb", "st", {}, {}, false, true};
  EXPECT_EQ(describe_auth_session(s, std::nullopt),
            R"({"origin":"https://idp","path":"/authorize","params":["client_id","scope"],"client_id":"a b","callback":"myapp:/cb","state":"st","logout":false,"ephemeral":true})");
  EXPECT_EQ(describe_auth_session(s, "https://idp"),
            R"({"origin":"https://idp","path":"/authorize","params":["client_id","scope"],"client_id":"a b","url":"https://idp/authorize?client_id=a%20b&scope=read","callback":"myapp:/cb","state":"st","logout":false,"ephemeral":true})");
  AuthSession plain{"https://idp/a", "https://u@h/cb", "st", {}, {}, false, false};
  EXPECT_EQ(describe_auth_session(plain, std::nullopt),
            R"({"origin":"https://idp","path":"/a","params":[""],"callback":"<redacted callback>","state":"st","logout":false,"ephemeral":false})");
}

}  // namespace
}  // namespace runner
