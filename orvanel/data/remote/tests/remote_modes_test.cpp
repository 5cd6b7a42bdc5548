#include "orvanel/data/remote/remote_modes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "orvanel/data/remote/tests/remote_test_support.h"

namespace orvanel::remote {
namespace {

TEST(RemoteModes, AccessCodeChoice) {
  mcp::McpOptions o;
  o.access_code = " given ";
  EXPECT_EQ(choose_access_code(o, "settings"), " given ");
  o.access_code = "   ";
  EXPECT_EQ(choose_access_code(o, " from-settings"), " from-settings");
  std::string made = choose_access_code(o, " \t");
  EXPECT_TRUE(made.starts_with("ORVANEL-"));
  EXPECT_EQ(made.size(), 22u);
}

TEST(RemoteModes, FailedStartsEndWithOneLineAndStatusOne) {
  testing::TempDir dir;
  mcp::McpOptions o;
  o.http = "8787";  // no host part: no address can be resolved
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_http_mode(o, dir.path()), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "orvanel-mcp: Failed to bind 8787: invalid socket address\n");

  // Tunnel mode: the slug from the settings is validated before anything is sent.
  std::ofstream(dir.path() / "settings.json") << R"({"remote_mcp_tunnel_slug":"www"})";
  ::setenv("ORVANEL_RELAY_URL", "http://127.0.0.1:9", 1);
  mcp::McpOptions t;
  t.tunnel = "";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_tunnel_mode(t, dir.path()), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "orvanel-mcp: \"www\" is reserved.\n");
  ::unsetenv("ORVANEL_RELAY_URL");
}

}  // namespace
}  // namespace orvanel::remote
