// The models of each notes-writing tool, with fake tools on a test PATH.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "orvanel/data/agents/models.h"
#include "orvanel/data/agents/tests/env_scope.h"
#include "orvanel/data/agents/tests/fake_agent.h"
#include "orvanel/data/testing/temp_dir.h"

namespace orvanel::agents {
namespace {

namespace fs = std::filesystem;

ModelChoices parse(std::string_view json, std::string_view tool) {
  ModelChoices list;
  parse_model_list_json(list, json, tool);
  return list;
}

TEST(Models, PushSkipsBadAndRepeatedIds) {
  ModelChoices list;
  for (auto [id, label] : std::initializer_list<std::pair<const char*, const char*>>{
           {"a", "A"}, {"", "x"}, {"-x", "x"}, {"a b", "x"}, {"a\u00A0b", "x"}, {"a", "again"}, {"b", ""}})
    push_model_choice(list, id, label);
  EXPECT_EQ(list, (ModelChoices{{"a", "A"}, {"b", "b"}}));
}

TEST(Models, JsonListings) {
  EXPECT_EQ(parse(R"({"models":[{"slug":"s1","display_name":"One"},{"slug":"s2","visibility":"hide"},)"
                  R"({"slug":"s3","visibility":"list"},{"display_name":"no slug"},{"slug":7}]})",
                  "codex"),
            (ModelChoices{{"s1", "One"}, {"s3", "s3"}}));
  EXPECT_EQ(parse(R"([{"id":"g1"},{"modelId":null,"id":"g2"},{"modelId":"g3","displayName":"Three"}])", "gemini"),
            (ModelChoices{{"g1", "g1"}, {"g3", "Three"}}));
  EXPECT_TRUE(parse("not json", "gemini").empty());
  EXPECT_TRUE(parse(R"({"models":{}})", "gemini").empty());
}

TEST(Models, OllamaListing) {
  ModelChoices list;
  parse_ollama_list(list, "NAME  ID  SIZE  MODIFIED\r\nllama3:8b  abc  4 GB  now\nllama3:8b abc\nlonely\n");
  EXPECT_EQ(list, (ModelChoices{{"llama3:8b", "llama3:8b"}}));
}

TEST(Models, EachTool) {
  testing::TempDir dir;
  const fs::path bin = dir.path() / "bin";
  install_fake_agents(bin, {"claude", "gemini", "ollama", "codex"});
  EnvScope path("PATH", bin.c_str()), home("HOME", dir.path().c_str()), codex_home("CODEX_HOME", "");
  EnvScope list("FAKE_MODEL_LIST", nullptr), mode("FAKE_AGENT_MODE", nullptr);

  ToolModelList claude = list_tool_models("claude");
  EXPECT_TRUE(claude.found);
  EXPECT_EQ(claude.models.size(), 3u);
  EXPECT_EQ(claude.message, "3 models");

  ToolModelList gemini = list_tool_models("gemini");  // the listing fails
  EXPECT_EQ(gemini.models, (ModelChoices{{"auto", "Auto"}}));
  EXPECT_EQ(gemini.message, "Sign in to Gemini and refresh for more models.");

  EXPECT_EQ(list_tool_models("ollama").message, "Open Ollama and refresh.");
  {
    EnvScope only_header("FAKE_MODEL_LIST", "NAME ID SIZE MODIFIED\n");
    EXPECT_EQ(list_tool_models("ollama").message, "Install an Ollama model, then refresh.");
  }
  {
    EnvScope one("FAKE_MODEL_LIST", "NAME ID\nqwen abc\nqwen abc\n");
    ToolModelList ollama = list_tool_models("ollama");
    EXPECT_EQ(ollama.models, (ModelChoices{{"qwen", "qwen"}}));
    EXPECT_EQ(ollama.message, "1 model");
  }

  // An empty CODEX_HOME falls back to ~/.codex.
  EXPECT_EQ(list_tool_models("codex").message, "Run Codex once, then refresh.");
  fs::create_directories(dir.path() / ".codex");
  std::ofstream(dir.path() / ".codex/models_cache.json") << R"({"models":[{"slug":"o5"},{"slug":"o6"}]})";
  EXPECT_EQ(list_tool_models("codex").message, "2 models");

  ToolModelList other = list_tool_models("mytool");
  EXPECT_FALSE(other.found);
  EXPECT_TRUE(other.message.empty());
  fs::remove(bin / "ollama");
  EXPECT_EQ(list_tool_models("ollama").message, "CLI not found.");
}

}  // namespace
}  // namespace orvanel::agents
