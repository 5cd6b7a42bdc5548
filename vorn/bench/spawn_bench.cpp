#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include "vorn/process.h"

namespace {

void BM_SpawnTrue(benchmark::State& state) {
  for (auto _ : state) {
    vorn::SpawnRequest r;
    r.program = "/bin/true";
    r.cwd = "/";
    auto child = vorn::spawn_process(std::move(r));
    if (!child) {
      state.SkipWithError(child.error().text().c_str());
      break;
    }
    int status;
    ::waitpid(child->pid, &status, 0);
  }
}
BENCHMARK(BM_SpawnTrue);

void BM_RawPosixSpawnTrue(benchmark::State& state) {
  char arg0[] = "/bin/true";
  char* argv[] = {arg0, nullptr};
  char* envp[] = {nullptr};
  for (auto _ : state) {
    pid_t pid;
    if (::posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, envp) != 0) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
    int status;
    ::waitpid(pid, &status, 0);
  }
}
BENCHMARK(BM_RawPosixSpawnTrue);

}  // namespace


