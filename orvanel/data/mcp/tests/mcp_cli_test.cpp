#include "orvanel/data/mcp/mcp_cli.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvanel::mcp {
namespace {

using Args = std::vector<std::string>;

TEST(McpCommandLine, OptionsAndModes) {
  struct Case {
    Args args;
    McpOptions options;
    McpMode mode;
  } cases[] = {
      {{}, {}, McpMode::stdio},
      {{"--http"}, {.http = ""}, McpMode::http},
      {{"--http", "--tunnel"}, {.http = "", .tunnel = ""}, McpMode::tunnel},
      {{"--http", "-x"}, {.http = "-x"}, McpMode::http},
      {{"--http", "-"}, {.http = "-"}, McpMode::http},
      {{"--tunnel", "team", "--http", "127.0.0.1:9"},
       {.http = "127.0.0.1:9", .tunnel = "team"},
       McpMode::tunnel},
      {{"--access-code", "--http"}, {.access_code = "--http"}, McpMode::stdio},
      {{"--data-dir", "a", "--data-dir", "b"}, {.data_dir = "b"}, McpMode::stdio},
      {{"--data-dir", ""}, {.data_dir = ""}, McpMode::stdio},
      {{"--public-url", "https://x", "--access-code", " code "},
       {.public_url = "https://x", .access_code = " code "},
       McpMode::stdio},
  };
  for (const Case& c : cases) {
    auto parsed = parse_mcp_command_line(c.args);
    ASSERT_TRUE(parsed) << ::testing::PrintToString(c.args);
    EXPECT_EQ(*parsed, c.options) << ::testing::PrintToString(c.args);
    EXPECT_EQ(mcp_mode(*parsed), c.mode) << ::testing::PrintToString(c.args);
  }
}

TEST(McpCommandLine, BadCommandLines) {
  Args bad[] = {
      {"--data-dir"},   {"--help"},
      {"-h"},           {"--data-dir=/tmp"},
      {"notes"},        {"--http", "--bogus"},
      {"--public-url"}, {"--tunnel", "--access-code"},
      {"--HTTP"},
  };
  for (const Args& args : bad) {
    EXPECT_FALSE(parse_mcp_command_line(args)) << ::testing::PrintToString(args);
  }
}

TEST(McpCommandLine, UsageIsTwoLines) {
  EXPECT_EQ(kMcpUsage,
            "usage: orvanel-mcp [--data-dir <dir>] [--http [127.0.0.1:8787] --public-url "
            "<https://...> --access-code <code>]\n"
            "A stdio or Streamable HTTP + OAuth 2.1 MCP server for TM Orvanel.\n");
}

}  // namespace
}  // namespace orvanel::mcp
