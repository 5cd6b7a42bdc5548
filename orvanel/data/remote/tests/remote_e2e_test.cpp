// End-to-end runs with Node: the official MCP SDK client against the HTTP
// mode, and the tunnel mode of orvanel-mcp against a misbehaving test relay
// (tests/relay, installed by scripts/setup). Skipped when Node or the
// packages are missing.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace orvanel::remote {
namespace {

TEST(RemoteE2E, NodeSuites) {
  std::filesystem::path relay_dir = std::filesystem::path(ORV_TEST_DIR) / "relay";
  if (!std::filesystem::exists(relay_dir / "node_modules") ||
      std::system("node --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "node or the test packages are missing (scripts/setup installs them)";
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  std::filesystem::path mcp =
      self.parent_path().parent_path().parent_path() / "orvanel-mcp" / "orvanel-mcp";
  if (!std::filesystem::exists(mcp)) GTEST_SKIP() << "orvanel-mcp is not built";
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
