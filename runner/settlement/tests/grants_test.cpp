#include "runner/settlement/grants.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace runner {
namespace {

using js_value::JsonValue;

JsonValue json(std::string_view text) {
  auto v = js_value::parse_json_text(text);
  if (!v) ADD_FAILURE() << "bad fixture JSON: " << text;
  return v ? *v : JsonValue();
}

// Admits fetches of hosts under https://ok.test and ftp://ok.test, and
// "fs.read" of app:/data/; records what it was asked.
class FakeGrants : public ArgumentGrants {
 public:
  bool admits_fetch(std::string_view module, std::string_view url, std::string_view cleaned) const override {
    asked.push_back(fmt::format("fetch {} {} {}", module, url, cleaned));
    return cleaned.starts_with("https://ok.test") || cleaned.starts_with("ftp://ok.test");
  }
  bool admits(std::string_view module, std::string_view capability, std::string_view url) const override {
    asked.push_back(fmt::format("{} {} {}", capability, module, url));
    return capability == "fs.read" && url.starts_with("app:/data/");
  }
  mutable std::vector<std::string> asked;
};

TEST(ArgumentGrants, FetchTargets) {
  struct Case {
    const char* args;
    const char* path;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {R"({"url":"https://ok.test/a"})", "url", {}},
      {R"({"url":"https://ok.test/a?next=x@evil.test"})", "url", {}},  // the query is cut before the test
      {R"({"url":"https://ok.test/a#me@x"})", "url", {}},
      {R"({"url":"https://user:pw@ok.test/a"})", "url",
       "userinfo (args.url=https://ok.test/a has a user name or password)"},
      {R"({"url":"https:\\\\bob@ok.test/"})", "url", R"(userinfo (args.url=https:\\ok.test/ has a user name or password))"},
      {R"({"url":"ftp://ok.test/file"})", "url", "grant-missing (args.url=ftp://ok.test/file needs net.fetch)"},
      {R"({"url":"https://other.test/"})", "url", "grant-missing (args.url=https://other.test/ needs net.fetch)"},
      {R"({"url":"ok.test"})", "url", "grant-missing (args.url=ok.test needs net.fetch)"},
      {R"({"other":"https://other.test/"})", "url", {}},  // absent: nothing to check
      {R"({"url":null})", "url", {}},
      {R"({"urls":[{"href":"https://ok.test/1"},{"href":"https://ok.test/2"},{"href":"https://no.test/"}]})",
       "urls[].href", "grant-missing (args.urls[2].href=https://no.test/ needs net.fetch)"},
      {R"({"urls":[{"href":"https://ok.test/1"},{}]})", "urls[].href", {}},
      {R"({"list":["https://ok.test/1","https://no.test/"]})", "list",
       "grant-missing (args.list[1]=https://no.test/ needs net.fetch)"},
  };
  for (const auto& c : cases) {
    FakeGrants grants;
    auto got = check_argument_grants(json(c.args), c.path, "args", "net.fetch", "maps", &grants);
    EXPECT_EQ(got, c.refusal) << c.args;
  }
}

TEST(ArgumentGrants, UserinfoRefusalDoesNotRepeatTheCredentials) {
  FakeGrants grants;
  auto got = check_argument_grants(json(R"({"url":"https://alice:hunter2@ok.test/x"})"), "url", "args",
                                   "net.fetch", "maps", &grants);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->find("alice"), std::string::npos);
  EXPECT_EQ(got->find("hunter2"), std::string::npos);
  EXPECT_TRUE(grants.asked.empty());
}

TEST(ArgumentGrants, CheckerSeesModuleAndCleanedUrl) {
  FakeGrants grants;
  EXPECT_EQ(check_argument_grants(json(R"({"url":"https://ok.test/a\tb?q=1"})"), "url", "args", "net.fetch",
                                  "maps", &grants),
            std::nullopt);
  EXPECT_EQ(grants.asked, std::vector<std::string>{"fetch maps https://ok.test/a\tb?q=1 https://ok.test/ab"});
}

TEST(ArgumentGrants, WithoutGrantsEveryUrlIsRefused) {
  EXPECT_EQ(check_argument_grants(json(R"({"url":"https://ok.test/"})"), "url", "args", "net.fetch", "maps", nullptr),
            "grant-missing (args.url=https://ok.test/ needs net.fetch)");
  EXPECT_EQ(check_argument_grants(json(R"({"file":"app:/data/a.json"})"), "file", "args", "fs.read", "maps", nullptr),
            "grant-missing (args.file=app:/data/a.json needs fs.read)");
}

TEST(ArgumentGrants, OtherCapabilitiesNeedAValidAppUrl) {
  struct Case {
    const char* url;
    const char* need;
    bool admitted;
  };
  const Case cases[] = {
      {"app:/data/a.json", "fs.read", true},
      {"app:/data/../x", "fs.read", false},
      {"app:/cache/a.json", "fs.read", false},
      {"app:/data/a.json", "fs.write", false},
      {"https://ok.test/", "fs.read", false},
  };
  for (const auto& c : cases) {
    FakeGrants grants;
    auto args = JsonValue(js_value::JsonObject{{"file", JsonValue(std::string(c.url))}});
    auto got = check_argument_grants(args, "file", "open", c.need, "viewer", &grants);
    if (c.admitted)
      EXPECT_EQ(got, std::nullopt) << c.url;
    else
      EXPECT_EQ(got, fmt::format("grant-missing (open.file={} needs {})", c.url, c.need)) << c.url;
  }
}

// A URL argument in a shape the declaration does not allow cannot be
// checked, so it is refused rather than let through.
TEST(ArgumentGrants, WrongShapesFailClosed) {
  struct Case {
    const char* args;
    const char* path;
    const char* refusal;
  };
  const Case cases[] = {
      {R"({"url":42})", "url", "argument-shape (args.url is not a URL text for net.fetch)"},
      {R"({"url":{"href":"https://no.test/"}})", "url", "argument-shape (args.url is not a URL text for net.fetch)"},
      {R"({"url":["https://ok.test/",7]})", "url", "argument-shape (args.url[1] is not a URL text for net.fetch)"},
      {R"({"urls":{"href":"https://no.test/"}})", "urls[].href", "argument-shape (args.urls is not a list for net.fetch)"},
      {R"({"urls":["https://no.test/"]})", "urls[].href", "argument-shape (args.urls[0] is not an object for net.fetch)"},
      {R"(["https://no.test/"])", "url", "argument-shape (args is not an object for net.fetch)"},
      {R"("https://no.test/")", "url", "argument-shape (args is not an object for net.fetch)"},
  };
  for (const auto& c : cases) {
    FakeGrants grants;
    EXPECT_EQ(check_argument_grants(json(c.args), c.path, "args", "net.fetch", "maps", &grants), c.refusal) << c.args;
  }
}

TEST(ArgumentGrants, PathsReadKeysInOrder) {
  FakeGrants grants;
  auto args = json(R"({"a":[{"b":[{"c":"https://ok.test/"},{"c":"https://no.test/"}]}]})");
  for (const char* path : {"a[].b[].c", "a.b.c", "a[b][c]", "a..b[].c"})
    EXPECT_EQ(check_argument_grants(args, path, "args", "net.fetch", "maps", &grants),
              "grant-missing (args.a[0].b[1].c=https://no.test/ needs net.fetch)")
        << path;
  EXPECT_EQ(check_argument_grants(args, "", "args", "net.fetch", "maps", &grants), std::nullopt);
  EXPECT_EQ(check_argument_grants(JsonValue(), "url", "args", "net.fetch", "maps", &grants), std::nullopt);
}

}  // namespace
}  // namespace runner
