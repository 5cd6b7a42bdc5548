// Installing and removing the MCP entry in the editors' configuration files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "orvanel/data/agents/client_config.h"
#include "orvanel/data/testing/temp_dir.h"

namespace orvanel::agents {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

constexpr std::string_view kEntry = R"({"command": "/h/orvanel-mcp"})";

TEST(ClientConfig, AddsReplacesAndRemovesKeepingEverythingElse) {
  struct Case {
    const char* name;
    std::string before, installed, removed;
  } cases[] = {
      {"other servers kept in order",
       "{\n  \"theme\" : 1,\n  \"mcpServers\": {\n    \"a\": {\"command\": \"a\"},\n    \"b\": {}\n  },\n  \"z\": [1,2]\n}\n",
       "{\n  \"theme\" : 1,\n  \"mcpServers\": {\n    \"a\": {\"command\": \"a\"},\n    \"b\": {},\n    \"orvanel\": "
       "{\"command\": \"/h/orvanel-mcp\"}\n  },\n  \"z\": [1,2]\n}\n",
       "{\n  \"theme\" : 1,\n  \"mcpServers\": {\n    \"a\": {\"command\": \"a\"},\n    \"b\": {}\n  },\n  \"z\": [1,2]\n}\n"},
      {"entry replaced in place",
       R"({"mcpServers":{"orvanel":{"command":"/old"},"x":{}}})",
       R"({"mcpServers":{"orvanel":{"command": "/h/orvanel-mcp"},"x":{}}})",
       R"({"mcpServers":{"x":{}}})"},
      {"no servers member yet",
       R"({"editor.fontSize":12})",
       R"({"editor.fontSize":12, "mcpServers": {"orvanel": {"command": "/h/orvanel-mcp"}}})",
       R"({"editor.fontSize":12, "mcpServers": {}})"},
      {"empty servers",
       "{\"mcpServers\": {}}",
       "{\"mcpServers\": {\n  \"orvanel\": {\"command\": \"/h/orvanel-mcp\"}\n}}",
       "{\"mcpServers\": {}}"},
  };
  for (const Case& c : cases) {
    auto in = with_mcp_entry(c.before, "mcpServers", kEntry);
    ASSERT_TRUE(in) << c.name << ": " << in.error();
    EXPECT_EQ(*in, c.installed) << c.name;
    auto out = without_mcp_entry(*in, "mcpServers");
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(*out, c.removed) << c.name;
    // Installing twice changes nothing more.
    EXPECT_EQ(*with_mcp_entry(*in, "mcpServers", kEntry), *in) << c.name;
  }
}

TEST(ClientConfig, RemovesFirstMiddleAndRepeatedEntries) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {R"({"servers":{"orvanel":{},"a":1}})", R"({"servers":{"a":1}})"},
      {R"({"servers":{"a":1, "orvanel":{}, "b":2}})", R"({"servers":{"a":1, "b":2}})"},
      {R"({"servers":{"orvanel":{}, "orvanel":[], "a":1}})", R"({"servers":{"a":1}})"},
      {R"({"servers":{ "orvanel":{} }})", R"({"servers":{}})"},
      {R"({"servers":{"a":1}})", R"({"servers":{"a":1}})"},
      {R"({"other":{"orvanel":1}})", R"({"other":{"orvanel":1}})"},
  };
  for (const Case& c : cases) {
    auto out = without_mcp_entry(c.before, "servers");
    ASSERT_TRUE(out) << c.before;
    EXPECT_EQ(*out, c.after) << c.before;
  }
}

TEST(ClientConfig, RefusesWhatItCannotParse) {
  for (std::string_view text : {"{\n  // a comment\n}", "[1]", "{\"mcpServers\": []}", "{\"a\":", "\xff{}"}) {
    EXPECT_FALSE(with_mcp_entry(text, "mcpServers", kEntry)) << text;
    if (text != "{\"mcpServers\": []}") {
      EXPECT_FALSE(without_mcp_entry(text, "mcpServers")) << text;
    }
  }
}

TEST(ClientConfig, FilesForEachClient) {
  testing::TempDir home;
  const std::string h = home.path().string();
  const fs::path cursor = home.path() / ".cursor/mcp.json";
  const fs::path code = home.path() / "Library/Application Support/Code/User/mcp.json";

  // Created on install, with the client's own member.
  ASSERT_TRUE(change_client_config(AgentKind::Cursor, h, "/h/orvanel-mcp", true));
  EXPECT_NE(read(cursor).find("\"mcpServers\""), std::string::npos);
  EXPECT_NE(read(cursor).find("/h/orvanel-mcp"), std::string::npos);

  // An existing VS Code file keeps its other settings byte for byte.
  const std::string original = "{\n\t\"inputs\": [],\n\t\"servers\": {\n\t\t\"git\": {\"type\": \"stdio\"}\n\t}\n}";
  fs::create_directories(code.parent_path());
  std::ofstream(code) << original;
  ::chmod(code.c_str(), 0600);
  ASSERT_TRUE(change_client_config(AgentKind::VsCode, h, "/h/orvanel-mcp", true));
  EXPECT_EQ(read(code),
            "{\n\t\"inputs\": [],\n\t\"servers\": {\n\t\t\"git\": {\"type\": \"stdio\"},\n\t\t\"orvanel\": {\"type\": "
            "\"stdio\", \"command\": \"/h/orvanel-mcp\", \"args\": []}\n\t}\n}");
  struct stat st {};
  ASSERT_EQ(::stat(code.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(change_client_config(AgentKind::VsCode, h, "/h/orvanel-mcp", false));
  EXPECT_EQ(read(code), original);

  // A file it cannot parse is left exactly as it was.
  const std::string broken = "{\n  // my servers\n  \"servers\": {}\n}";
  std::ofstream(code, std::ios::trunc) << broken;
  auto refused = change_client_config(AgentKind::VsCode, h, "/h/orvanel-mcp", true);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("unchanged"), std::string::npos);
  EXPECT_EQ(read(code), broken);

  // Removing from a missing file is nothing to do; command-line clients have no file.
  fs::remove(cursor);
  EXPECT_TRUE(change_client_config(AgentKind::Cursor, h, "/h/orvanel-mcp", false));
  EXPECT_FALSE(fs::exists(cursor));
  EXPECT_FALSE(change_client_config(AgentKind::ClaudeCode, h, "/h/orvanel-mcp", true));
}

TEST(ClientConfig, KeepsASymbolicLinkedFileLinked) {
  testing::TempDir home;
  const fs::path real = home.path() / "dotfiles/mcp.json";
  fs::create_directories(real.parent_path());
  std::ofstream(real) << "{}";
  fs::create_directories(home.path() / ".cursor");
  fs::create_symlink(real, home.path() / ".cursor/mcp.json");
  ASSERT_TRUE(change_client_config(AgentKind::Cursor, home.path().string(), "/h/orvanel-mcp", true));
  EXPECT_TRUE(fs::is_symlink(home.path() / ".cursor/mcp.json"));
  EXPECT_NE(read(real).find("orvanel"), std::string::npos);
}

}  // namespace
}  // namespace orvanel::agents
