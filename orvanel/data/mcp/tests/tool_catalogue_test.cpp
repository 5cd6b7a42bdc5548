#include "orvanel/data/mcp/tool_catalogue.h"

#include <gtest/gtest.h>

#include <string>

#include "base/atomic_file.h"

namespace orvanel::mcp {
namespace {

// The catalogue is part of the product's interface: its texts are compared
// word for word with an independently written golden copy.
TEST(ToolCatalogue, MatchesTheGoldenTextByteForByte) {
  auto golden = base::read_file(ORV_TEST_DIR "/golden/tools_list.json");
  ASSERT_TRUE(golden);
  std::string actual = json::to_string(json::Object{{"tools", json::Value(tool_catalogue())}});
  EXPECT_EQ(actual, *golden);
}

TEST(ToolCatalogue, ShapeOfTheTools) {
  const json::Array& tools = tool_catalogue();
  ASSERT_EQ(tools.size(), 7u);
  const char* names[] = {"search_notes",      "list_meetings", "get_meeting",   "list_action_items",
                         "search_dictations", "list_actions",  "propose_action"};
  for (std::size_t i = 0; i < tools.size(); ++i)
    EXPECT_EQ(tools[i].as_object().at("name").as_string(), names[i]);
  const json::Value& list_actions = tools[5].as_object().at("inputSchema");
  EXPECT_TRUE(list_actions.find("properties")->as_object().empty());
  EXPECT_TRUE(list_actions.find("required")->as_array().empty());
  // The paging limits differ by tool.
  auto limit_of = [&](std::size_t tool) {
    return tools[tool].as_object().at("inputSchema").find("properties")->find("limit");
  };
  EXPECT_EQ(limit_of(0)->find("description")->as_string(), "Default 10.");
  EXPECT_EQ(limit_of(0)->find("maximum")->as_u64(), 50u);
  EXPECT_EQ(limit_of(3)->find("description")->as_string(), "Default 50.");
  EXPECT_EQ(limit_of(3)->find("maximum")->as_u64(), 200u);
}

// What the start-up check refuses, so that a broken edit of the catalogue file
// stops the program at once instead of reaching an agent.
TEST(ToolCatalogue, ReadingRefusesABrokenCatalogue) {
  const std::string hints =
      R"("annotations":{"readOnlyHint":true,"destructiveHint":false,"idempotentHint":true,"openWorldHint":false})";
  auto tool = [&](std::string name, std::string schema, std::string extra = "") {
    return R"({"name":")" + name + R"(","description":"d","inputSchema":)" + schema + "," + hints +
           extra + "}";
  };
  const std::string good_schema =
      R"({"type":"object","properties":{"q":{"type":"string"}},"required":["q"]})";
  ASSERT_TRUE(read_tool_catalogue(R"({"tools":[)" + tool("a", good_schema) + "]}").has_value());

  struct Case {
    std::string text;
    std::string reason;
  };
  const Case cases[] = {
      {"{", "not JSON"},
      {R"({"tools":[]})", "\"tools\" is not a list of tools"},
      {R"({"tools":[], "more":1})", "holding only"},
      {R"({"tools":[)" + tool("a", good_schema) + "," + tool("a", good_schema) + "]}",
       "tool a is listed twice"},
      {R"({"tools":[)" + tool("", good_schema) + "]}", "a tool has no name"},
      {R"({"tools":[)" + tool("a", good_schema, R"(,"extra":1)") + "]}", "tool a has key extra"},
      {R"({"tools":[)" + tool("a", R"({"type":"object","properties":{},"required":["q"]})") + "]}",
       "requires an argument it does not describe"},
      {R"({"tools":[)" + tool("a", R"({"type":"array","properties":{},"required":[]})") + "]}",
       "input schema needs"},
      {R"({"tools":[)" +
           tool("a", R"({"type":"object","properties":{"q":{"type":"text"}},"required":[]})") +
           "]}",
       "a.q has no known \"type\""},
      {R"({"tools":[)" +
           tool(
               "a",
               R"({"type":"object","properties":{"q":{"type":"array","items":{}}},"required":[]})") +
           "]}",
       "a.q.items has no known \"type\""},
      {R"({"tools":[{"name":"a","description":"d","inputSchema":)" + good_schema +
           R"(,"annotations":{"readOnlyHint":true}}]})",
       "four behaviour hints"},
  };
  for (const Case& c : cases) {
    auto read = read_tool_catalogue(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_NE(read.error().find(c.reason), std::string::npos) << read.error();
  }
}

}  // namespace
}  // namespace orvanel::mcp
