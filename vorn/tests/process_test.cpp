#include "vorn/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace vorn {
namespace {

std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

SpawnRequest shell(std::string script) {
  SpawnRequest r;
  r.program = "/bin/sh";
  r.args = {"-c", std::move(script)};
  r.env = {{"PATH", "/usr/bin:/bin"}, {"ONLY", "this"}};
  r.cwd = "/";
  r.stdout_spec = StdioSpec::pipe();
  return r;
}

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(Process, SpawnsWithItsOwnEnvironmentDirectoryAndGroup) {
  SpawnRequest r = shell("echo \"$ONLY:$HOME:$(pwd):$(ps -o pgid= -p $$ | tr -d ' '):$$\"");
  r.cwd = "/tmp";
  auto child = spawn_process(std::move(r));
  ASSERT_TRUE(child) << child.error().text();
  std::string out = read_all(child->stdout_fd.get());
  EXPECT_EQ(reap(child->pid), 0);
  std::string pid = std::to_string(child->pid);
  EXPECT_EQ(out, "this::/tmp:" + pid + ":" + pid + "\n");
  EXPECT_FALSE(child->stdin_fd.valid());
  EXPECT_FALSE(child->stderr_fd.valid());
}

TEST(Process, NewSessionLeadsItsSession) {
  SpawnRequest r = shell("ps -o sid= -p $$ | tr -d ' '");
  r.new_session = true;
  auto child = spawn_process(std::move(r));
  ASSERT_TRUE(child);
  EXPECT_EQ(read_all(child->stdout_fd.get()), std::to_string(child->pid) + "\n");
  reap(child->pid);
}

TEST(Process, RefusesBadRequestsAndClosesWhatItWasGiven) {
  for (auto name : {"", "A=B"}) {
    SpawnRequest r = shell("true");
    r.env.emplace_back(name, "x");
    int given = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    r.stdin_spec = StdioSpec::given(given);
    EXPECT_EQ(spawn_process(std::move(r)).error().text(), "an environment name that is empty or has `=`");
    EXPECT_FALSE(is_open(given));
  }
  SpawnRequest r = shell("true");
  r.args.push_back(std::string("a\0b", 3));
  int given = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  r.stdin_spec = StdioSpec::given(given);
  EXPECT_EQ(spawn_process(std::move(r)).error().text(), "a NUL in an argument");
  EXPECT_FALSE(is_open(given));
  SpawnRequest missing = shell("true");
  missing.program = "/no/such/program";
  EXPECT_FALSE(spawn_process(std::move(missing)));
}

TEST(Process, LeaksNoDescriptor) {
  // A descriptor opened without close-on-exec still never reaches the child.
  int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  std::vector<int> before = open_descriptors();
  SpawnRequest r = shell("read line");
  r.stdin_spec = StdioSpec::pipe();
  auto child = spawn_process(std::move(r));
  ASSERT_TRUE(child);
  // Looked at from outside while the child waits on its input.
  std::vector<std::string> fds;
  for (int i = 0; i < 100; ++i) {
    fds.clear();
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(child->pid) + "/fd"))
      fds.push_back(e.path().filename().string());
    std::sort(fds.begin(), fds.end());
    if (fds.size() <= 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(write_child_input(child->stdin_fd.get(), "done\n"));
  reap(child->pid);
  EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
  child->stdin_fd.reset();
  child->stdout_fd.reset();
  ::close(leaky);
  before.erase(std::remove(before.begin(), before.end(), leaky), before.end());
  EXPECT_EQ(open_descriptors(), before);  // the parent keeps nothing of the spawn either
}

TEST(Process, NullStreamsAndGivenLowDescriptors) {
  SpawnRequest r = shell("readlink /proc/$$/fd/0 /proc/$$/fd/2");
  auto child = spawn_process(std::move(r));
  ASSERT_TRUE(child);
  EXPECT_EQ(read_all(child->stdout_fd.get()), "/dev/null\n/dev/null\n");
  reap(child->pid);

  // Descriptor 0 of this process handed over as the child's stdout.
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  int saved0 = ::dup(0);
  ASSERT_EQ(::dup2(p[1], 0), 0);
  ::close(p[1]);
  SpawnRequest low = shell("echo low");
  low.stdout_spec = StdioSpec::given(0);
  auto c2 = spawn_process(std::move(low));
  ::dup2(saved0, 0);
  ::close(saved0);
  ASSERT_TRUE(c2);
  EXPECT_EQ(read_all(p[0]), "low\n");
  ::close(p[0]);
  reap(c2->pid);
}

TEST(Process, SignalsOnlyChildren) {
  for (pid_t bad : {0, 1, -5}) EXPECT_EQ(signal_group(bad, SIGTERM).error().text(), "not a child's process group");
  EXPECT_EQ(signal_process(1, SIGTERM).error().text(), "not a child's pid");
  EXPECT_EQ(signal_process(0, SIGTERM).error().text(), "not a child's pid");
  EXPECT_FALSE(group_alive(1));

  SpawnRequest r = shell("sleep 30 & wait");
  r.stdout_spec = StdioSpec::null();
  auto child = spawn_process(std::move(r));
  ASSERT_TRUE(child);
  EXPECT_EQ(*process_group_of(child->pid), child->pid);
  for (int i = 0; i < 100 && group_members_or_empty(child->pid).size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(group_members_or_empty(child->pid).size(), 2u);
  EXPECT_TRUE(group_alive(child->pid));
  ASSERT_TRUE(signal_group(child->pid, SIGKILL));
  int status = reap(child->pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  // The sleeping grandchild is reaped by init; its group empties.
  for (int i = 0; i < 1000 && group_alive(child->pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(group_alive(child->pid));
}

TEST(Process, AZombieGroupIsNotAlive) {
  SpawnRequest r = shell("exit 3");
  r.stdout_spec = StdioSpec::null();
  auto child = spawn_process(std::move(r));
  ASSERT_TRUE(child);
  bool exited = false;
  watch_exit(child->pid, [&] { exited = true; });  // leaves it unreaped
  EXPECT_TRUE(exited);
  EXPECT_FALSE(group_alive(child->pid));
  EXPECT_EQ(WEXITSTATUS(reap(child->pid)), 3);
}

TEST(Process, AWriteToAGoneChildIsAnErrorNotASignal) {
  SpawnRequest r = shell("exit 0");
  r.stdin_spec = StdioSpec::pipe();
  r.stdout_spec = StdioSpec::null();
  auto child = spawn_process(std::move(r));
  ASSERT_TRUE(child);
  reap(child->pid);
  auto written = write_child_input(child->stdin_fd.get(), "hello");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().os_error(), EPIPE);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(Process, SignalNamesFollowThePlatform) {
  EXPECT_EQ(signal_number("SIGTERM"), SIGTERM);
  EXPECT_EQ(signal_number("SIGSTOP"), SIGSTOP);
  EXPECT_EQ(signal_number("SIGCONT"), SIGCONT);
  EXPECT_EQ(signal_number("SIGUSR1"), SIGUSR1);
  EXPECT_EQ(signal_number("sigterm"), std::nullopt);
  EXPECT_EQ(signal_number("TERM"), std::nullopt);
  EXPECT_EQ(signal_name(SIGSEGV), "SIGSEGV");
  EXPECT_EQ(signal_name(SIGUSR2), "SIGUSR2");
  EXPECT_EQ(signal_name(63), "SIG63");
}

TEST(Process, Facts) {
  EXPECT_TRUE(is_executable("/bin/sh"));
  std::string plain = std::filesystem::temp_directory_path() / ("vorn-plain-" + std::to_string(::getpid()));
  std::ofstream(plain) << "x";
  std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(is_executable(plain));
  std::filesystem::remove(plain);
  EXPECT_FALSE(is_executable("/"));
  EXPECT_FALSE(is_executable(std::string("/bin/sh\0x", 9)));
  auto id = boot_session_id();
  ASSERT_TRUE(id);
  EXPECT_EQ(id->size(), 36u);
  auto start = process_start_time(::getpid());
  ASSERT_TRUE(start);
  auto now_us = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  EXPECT_LE(*start, now_us + 2000000);
  EXPECT_GT(*start, now_us - 24ull * 3600 * 1000000);
  EXPECT_FALSE(process_start_time(0));
  auto account = user_account();
  ASSERT_TRUE(account);
  EXPECT_FALSE(account->home.empty());
}

int g_hook_fd = -1;
void hook() { (void)!::write(g_hook_fd, "h", 1); }

TEST(Process, ExitHooksRunOnceAndOnlyInTheirProcess) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(p[0]);
    g_hook_fd = p[1];
    register_exit_hook(hook);
    register_exit_hook(hook);
    pid_t grandchild = ::fork();
    if (grandchild == 0) std::exit(0);  // a forked copy runs no hook
    ::waitpid(grandchild, nullptr, 0);
    std::exit(0);
  }
  ::close(p[1]);
  EXPECT_EQ(read_all(p[0]), "h");
  ::close(p[0]);
  reap(child);
}

}  // namespace
}  // namespace vorn
