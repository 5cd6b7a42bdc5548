// End-to-end runs with Node: the official MCP SDK client against the HTTP
// mode, and the tunnel mode of orvanel-mcp against a misbehaving test relay
// (tests/relay, installed by scripts/setup). Skipped when Node or the
// packages are missing, except where these runs are required (CI=true, or
// ORV_REQUIRE_E2E set): there that is a failure, never a silent pass.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace orvanel::remote {
namespace {

bool flag_set(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  std::string v(value);
  return !v.empty() && v != "0" && v != "false";
}

// Whether the end-to-end runs must run here (CI=true, or ORV_REQUIRE_E2E).
bool e2e_required() {
  const char* ci = std::getenv("CI");
  return (ci != nullptr && std::string(ci) == "true") || flag_set("ORV_REQUIRE_E2E");
}

TEST(RemoteE2E, RequiredWhereCiSaysSo) {
  struct Case {
    const char* ci;
    const char* require;
    bool required;
  };
  const Case cases[] = {{nullptr, nullptr, false}, {"true", nullptr, true},
                        {"false", nullptr, false}, {nullptr, "1", true},
                        {nullptr, "0", false},     {nullptr, "", false}};
  std::string saved_ci = std::getenv("CI") ? std::getenv("CI") : "";
  bool had_ci = std::getenv("CI") != nullptr;
  std::string saved_req = std::getenv("ORV_REQUIRE_E2E") ? std::getenv("ORV_REQUIRE_E2E") : "";
  bool had_req = std::getenv("ORV_REQUIRE_E2E") != nullptr;
  auto put = [](const char* name, const char* value) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  };
  for (const Case& c : cases) {
    put("CI", c.ci);
    put("ORV_REQUIRE_E2E", c.require);
    EXPECT_EQ(e2e_required(), c.required)
        << (c.ci ? c.ci : "-") << " " << (c.require ? c.require : "-");
  }
  put("CI", had_ci ? saved_ci.c_str() : nullptr);
  put("ORV_REQUIRE_E2E", had_req ? saved_req.c_str() : nullptr);
}

TEST(RemoteE2E, NodeSuites) {
  std::filesystem::path relay_dir = std::filesystem::path(ORV_TEST_DIR) / "relay";
  std::string missing;
  if (std::system("node --version >/dev/null 2>&1") != 0)
    missing = "node is missing";
  else if (!std::filesystem::exists(relay_dir / "node_modules" / "@modelcontextprotocol" / "sdk"))
    missing = "the test packages are missing (scripts/setup installs them)";
  std::filesystem::path mcp = ORVANEL_MCP_BIN;
  if (missing.empty() && !std::filesystem::exists(mcp)) missing = "orvanel-mcp is not built";
  if (!missing.empty()) {
    if (e2e_required()) FAIL() << missing << ", and end-to-end runs are required here";
    GTEST_SKIP() << missing;
  }
  std::string command = "cd '" + relay_dir.string() + "' && ORVANEL_MCP_BIN='" + mcp.string() +
                        "' ORVANEL_FIXTURE='" + std::string(ORV_SOURCE_DIR) +
                        "/examples/data' timeout 170 node --test --test-concurrency=1 "
                        "oauth.test.js tunnel.test.js 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace orvanel::remote
