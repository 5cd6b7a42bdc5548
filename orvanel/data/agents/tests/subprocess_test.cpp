// Running programs: output, input, status, time limit, size cap, and no
// process left behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "orvanel/data/agents/subprocess.h"
#include "orvanel/data/testing/temp_dir.h"

namespace orvanel::agents {
namespace {

SubprocessRequest shell(std::string script, int limit = 10) {
  SubprocessRequest r;
  r.program = "/bin/sh";
  r.arguments = {"-c", std::move(script)};
  r.time_limit = std::chrono::seconds(limit);
  return r;
}

TEST(Subprocess, OutputAndStatus) {
  auto r = run_subprocess(shell("echo hello; echo oops >&2; exit 3"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->stdout_bytes, "hello\n");
  EXPECT_EQ(r->stderr_bytes, "oops\n");
  EXPECT_EQ(r->status, 3);
  auto killed = run_subprocess(shell("kill -TERM $$"));
  ASSERT_TRUE(killed);
  EXPECT_EQ(killed->status, -1);
}

TEST(Subprocess, InputReachesTheChild) {
  SubprocessRequest r = shell("cat");
  r.input = std::string(3 << 20, 'x') + "end";
  auto out = run_subprocess(r);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->stdout_bytes, r.input);
  auto empty = run_subprocess(shell("cat; echo done"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->stdout_bytes, "done\n");
}

TEST(Subprocess, LargeOutputOnBothStreamsAndTheCap) {
  auto big = run_subprocess(shell("head -c 4000000 /dev/zero; head -c 4000000 /dev/zero >&2"));
  ASSERT_TRUE(big) << big.error();
  EXPECT_EQ(big->stdout_bytes.size(), 4000000u);
  EXPECT_EQ(big->stderr_bytes.size(), 4000000u);
  SubprocessRequest capped = shell("head -c 100000 /dev/zero");
  capped.output_limit = 1000;
  auto out = run_subprocess(capped);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->stdout_bytes.size(), 1000u);
  EXPECT_TRUE(out->stdout_truncated);
  EXPECT_EQ(out->status, 0);
}

// Whether the process has ended (gone, or a zombie waiting for its parent).
// SIGKILL takes effect asynchronously, so this waits for it to land.
bool ended(pid_t pid) {
  for (int i = 0; i < 1000; ++i) {
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, name, state;
    stat >> pid_text >> name >> state;
    if (state == "Z" || state == "X") return true;
    ::usleep(10000);
  }
  return false;
}

pid_t read_pid(const std::filesystem::path& p) {
  std::ifstream in(p);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

TEST(Subprocess, TimeLimitKillsTheWholeGroup) {
  testing::TempDir tmp;
  const auto marker = tmp.path() / "pid";
  // The child starts a grandchild that would outlive it, then hangs.
  auto r = run_subprocess(shell("sleep 30 & echo $! > '" + marker.string() + "'; sleep 30", 1));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kTimeoutMessage);
  pid_t grandchild = read_pid(marker);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(ended(grandchild));
}

TEST(Subprocess, NothingLeftRunningAfterTheChildExits) {
  testing::TempDir tmp;
  const auto marker = tmp.path() / "pid";
  auto r = run_subprocess(shell("sleep 30 & echo $! > '" + marker.string() + "'; echo started"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->stdout_bytes, "started\n");
  pid_t background = read_pid(marker);
  ASSERT_GT(background, 0);
  EXPECT_TRUE(ended(background));
}

TEST(Subprocess, MissingProgram) {
  SubprocessRequest r;
  r.program = "/nonexistent/tool";
  auto out = run_subprocess(r);
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().ends_with("(os error 2)")) << out.error();
}

TEST(Subprocess, EnvironmentAndDirectory) {
  testing::TempDir tmp;
  SubprocessRequest r = shell("echo \"$A-$B\"; pwd");
  r.environment = std::vector<std::pair<std::string, std::string>>{{"A", "1"}, {"B", "2"}, {"A", "3"}};
  r.working_directory = tmp.path().string();
  auto out = run_subprocess(r);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->stdout_bytes, "3-2\n" + std::filesystem::canonical(tmp.path()).string() + "\n");
}

}  // namespace
}  // namespace orvanel::agents
