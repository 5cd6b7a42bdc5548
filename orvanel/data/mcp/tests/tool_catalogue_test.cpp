#include "orvanel/data/mcp/tool_catalogue.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"

namespace orvanel::mcp {
namespace {

// The catalogue is part of the product's interface: its texts are compared
// word for word with an independently written golden copy.
TEST(ToolCatalogue, MatchesTheGoldenTextByteForByte) {
  auto golden = base::read_file(ORV_TEST_DIR "/golden/tools_list.json");
  ASSERT_TRUE(golden);
  std::string actual = json::to_string(json::Object{{"tools", json::Value(all_tools_schema())}});
  EXPECT_EQ(actual, *golden);
}

TEST(ToolCatalogue, ShapeOfTheTools) {
  json::Array tools = all_tools_schema();
  ASSERT_EQ(tools.size(), 7u);
  const char* names[] = {"search_notes",      "list_meetings", "get_meeting",   "list_action_items",
                         "search_dictations", "list_actions",  "propose_action"};
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const json::Object& tool = tools[i].as_object();
    EXPECT_EQ(tool.size(), 4u);
    EXPECT_EQ(tool.at("name").as_string(), names[i]);
    const json::Value& schema = tool.at("inputSchema");
    EXPECT_TRUE(schema.find("required")->is_array()) << names[i];
  }
  const json::Value& list_actions = tools[5].as_object().at("inputSchema");
  EXPECT_TRUE(list_actions.find("properties")->as_object().empty());
  EXPECT_TRUE(list_actions.find("required")->as_array().empty());
  json::Object paging = paging_properties(50, 200);
  EXPECT_EQ(paging.at("limit").find("description")->as_string(), "Default 50.");
  EXPECT_EQ(paging.at("limit").find("maximum")->as_u64(), 200u);
  json::Object filters = filters_properties();
  EXPECT_EQ(filters.size(), 8u);
  EXPECT_EQ(filters.at("starred").find("description"), nullptr);
  EXPECT_EQ(filters.at("status").find("description"), nullptr);
}

}  // namespace
}  // namespace orvanel::mcp
