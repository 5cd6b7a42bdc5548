#include "vorn/context/picker_state.h"

#include <gtest/gtest.h>

#include <map>

#include "vorn/context/scratch_roots.h"

namespace vorn {
namespace {

EnvReader env_of(std::map<std::string, std::string> values) {
  return [values](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

std::string storage_of(const std::string& reply) {
  auto end = reply.find("},\"roots\":");
  EXPECT_NE(end, std::string::npos) << reply;
  return reply.substr(11, end - 10);
}

TEST(PickerState, NoIdentity) {
  std::string reply = build_picker_state(StartKind::Normal, env_of({}), "", std::string("/home/u"));
  EXPECT_EQ(storage_of(reply),
            R"x({"available":false,"code":"unavailable","message":"app files need an app identity and, in a drive, a scratch store (--storage <name>)"})x");
  EXPECT_EQ(std::string("app files need an app identity and, in a drive, a scratch store (--storage <name>)").size(),
            82u);
}

TEST(PickerState, ResolvedStorage) {
  auto env = std::map<std::string, std::string>{{"LORAM_AGENT_STORAGE", "run1"}};
  std::string reply = build_picker_state(StartKind::Automation, env_of(env), "notes", std::string("/home/u"));
  EXPECT_EQ(storage_of(reply), R"({"available":true,"store":"real"})");
  EXPECT_TRUE(reply.ends_with("}")) << reply;
  EXPECT_EQ(reply.substr(reply.find(",\"roots\":") + 1), agent_roots_json("notes").substr(1));
  env["LORAM_AGENT"] = "";
  EXPECT_EQ(storage_of(build_picker_state(StartKind::Automation, env_of(env), "notes", std::string("/home/u"))),
            R"({"available":true,"store":"run1"})");
  // A normal start reads neither switch.
  EXPECT_EQ(storage_of(build_picker_state(StartKind::Normal, env_of(env), "notes", std::string("/home/u"))),
            R"({"available":true,"store":"real"})");
}

TEST(PickerState, AgentWithoutScratchStore) {
  EXPECT_EQ(storage_of(build_picker_state(StartKind::Automation, env_of({{"LORAM_AGENT", "1"}}), "notes",
                                          std::string("/home/u"))),
            R"x({"available":false,"code":"agent","message":"app files need an app identity and, in a drive, a scratch store (--storage <name>)"})x");
}

TEST(PickerState, StorageErrors) {
  EXPECT_EQ(storage_of(build_picker_state(StartKind::Normal, env_of({}), "notes", std::string("relative"))),
            R"({"available":false,"code":"storage","message":"Unavailable { message: \"app storage needs an absolute HOME\" }"})");
}

}  // namespace
}  // namespace vorn
