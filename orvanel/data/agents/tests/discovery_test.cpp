// Finding agent tools and running agent commands.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "orvanel/data/agents/discovery.h"
#include "orvanel/data/testing/temp_dir.h"

namespace orvanel::agents {
namespace {

namespace fs = std::filesystem;

void make_file(const fs::path& p, mode_t mode, std::string_view text = "#!/bin/sh\n") {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
  ::chmod(p.c_str(), mode);
}

TEST(Discovery, RunnableFiles) {
  testing::TempDir tmp;
  make_file(tmp.path() / "tool", 0700);
  make_file(tmp.path() / "plain", 0644);
  fs::create_directories(tmp.path() / "dir");
  fs::create_symlink(tmp.path() / "tool", tmp.path() / "link");
  EXPECT_TRUE(is_runnable_file((tmp.path() / "tool").string()));
  EXPECT_TRUE(is_runnable_file((tmp.path() / "link").string()));
  EXPECT_FALSE(is_runnable_file((tmp.path() / "plain").string()));
  EXPECT_FALSE(is_runnable_file((tmp.path() / "dir").string()));
}

TEST(Discovery, NamesAndPaths) {
  testing::TempDir tmp;
  const std::string home = tmp.path().string();
  make_file(tmp.path() / ".cargo/bin/agent", 0755);
  make_file(tmp.path() / "bin/tool", 0755);
  EXPECT_EQ(find_agent_executable("agent", home), home + "/.cargo/bin/agent");
  EXPECT_EQ(find_agent_executable("~/bin/tool", home), home + "/bin/tool");
  EXPECT_EQ(find_agent_executable(home + "/bin/tool", home), home + "/bin/tool");
  EXPECT_FALSE(find_agent_executable("bin/tool", home));
  EXPECT_FALSE(find_agent_executable("./tool", home));
  EXPECT_FALSE(find_agent_executable("missing-agent-tool", home));
  auto dirs = agent_search_dirs("relative");
  EXPECT_EQ(dirs.back(), "/usr/local/bin");
  // A relative home adds no tool folders.
  EXPECT_EQ(std::count_if(dirs.begin(), dirs.end(), [](const std::string& d) { return d.starts_with("relative"); }), 0);
  EXPECT_EQ(agent_search_dirs("/h").size(), agent_search_dirs("").size() + 6);
}

TEST(Discovery, CommandOutcomes) {
  testing::TempDir tmp;
  const std::string home = tmp.path().string();
  make_file(tmp.path() / "ok", 0755, "#!/bin/sh\necho \"ran in $(pwd)\"\n");
  make_file(tmp.path() / "loud", 0755, "#!/bin/sh\necho '  only stdout  '\nexit 3\n");
  make_file(tmp.path() / "quiet", 0755, "#!/bin/sh\nexit 3\n");
  make_file(tmp.path() / "silent", 0755, "#!/bin/sh\nexit 0\n");
  make_file(tmp.path() / "long", 0755, "#!/bin/sh\nprintf 'é%.0s' $(seq 1 500) >&2\nexit 1\n");
  auto ok = run_agent_command(home + "/ok", home, {});
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, "ran in " + fs::canonical(tmp.path()).string() + "\n");
  EXPECT_EQ(run_agent_command(home + "/loud", home, {}).error(), "only stdout");
  EXPECT_EQ(run_agent_command(home + "/quiet", home, {}).error(), "exit 3");
  EXPECT_EQ(run_agent_command(home + "/silent", home, {}), std::string());
  std::string cut = run_agent_command(home + "/long", home, {}).error();
  EXPECT_EQ(cut.size(), 800u);  // 400 two-byte characters
}

TEST(Discovery, EnvironmentPath) {
  auto env = agent_command_env("/opt/tools/agent", "/home/x");
  auto path = std::find_if(env.rbegin(), env.rend(), [](const auto& p) { return p.first == "PATH"; });
  ASSERT_NE(path, env.rend());
  EXPECT_TRUE(path->second.ends_with(":/opt/tools")) << path->second;
  auto colon = agent_command_env("/opt/a:b/agent", "/home/x");
  std::size_t paths = std::count_if(colon.begin(), colon.end(), [](const auto& p) { return p.first == "PATH"; });
  EXPECT_EQ(paths, std::getenv("PATH") ? 1u : 0u);  // only the inherited one
}

}  // namespace
}  // namespace orvanel::agents
