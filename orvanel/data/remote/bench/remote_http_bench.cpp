// Load on the remote MCP endpoint from a second process: the server runs in
// a forked child, this process sends a fixed number of POST /mcp requests
// (ping, then search_notes) from 4 or 16 client threads and reports requests
// per second, median and 99th-percentile latency, the server's threads
// during the load and its threads and descriptors after it. The same pings go
// to the MCP TypeScript SDK's server beside it (run `npm install` in
// bench/sdk first; without it that line reports an error).

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "orvanel/data/remote/http_server.h"
#include "orvanel/data/remote/tests/remote_test_support.h"
#include "orvanel/data/remote/tokens_codes.h"

namespace orvanel::remote {
namespace {

constexpr const char* kToken = "bench-access-token";

struct ServerProcess {
  pid_t pid = -1;
  int port = 0;
};

ServerProcess fork_server(const std::filesystem::path& data_dir) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    auto server = RemoteMcpServerHandle::start(data_dir, "127.0.0.1:0", "", "BENCH");
    if (!server) std::_Exit(2);
    {
      std::lock_guard lock(server->state()->mutex);
      std::int64_t now = unix_now();
      server->state()->state.grants.tokens.push_back({sha256_hex(kToken), sha256_hex("r"), "c", "C",
                                                      "mcp:read", std::nullopt, now, now + 3600,
                                                      now + 7200});
    }
    int port = testing::port_of(server->bound_address());
    if (::write(fds[1], &port, sizeof port) != sizeof port) std::_Exit(3);
    for (;;)
      ::pause();
  }
  ::close(fds[1]);
  ServerProcess p{pid, 0};
  if (::read(fds[0], &p.port, sizeof p.port) != sizeof p.port) std::abort();
  ::close(fds[0]);
  return p;
}

int count_entries(const std::string& dir) {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++n;
  }
  return n;
}

int threads_of(pid_t pid) {
  return count_entries("/proc/" + std::to_string(pid) + "/task");
}
int fds_of(pid_t pid) {
  return count_entries("/proc/" + std::to_string(pid) + "/fd");
}

// The anchor: the MCP TypeScript SDK's server (bench/sdk, after `npm install`
// there) in a child process; the port it prints is read from a pipe.
ServerProcess spawn_sdk_server() {
  const std::filesystem::path dir = std::filesystem::path(ORV_SOURCE_DIR) / "orvanel/data/remote/bench/sdk";
  if (!std::filesystem::exists(dir / "node_modules")) return {};
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    if (::chdir(dir.c_str()) != 0) std::_Exit(2);
    ::execlp("node", "node", "server.mjs", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::close(fds[1]);
  std::string line;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n')
    line += c;
  ::close(fds[0]);
  ServerProcess p{pid, 0};
  p.port = line.empty() ? 0 : std::atoi(line.c_str());
  return p;
}

void run_load(benchmark::State& state, const std::string& body, bool sdk = false) {
  std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("orvanel-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(data);
  std::filesystem::copy(std::filesystem::path(ORV_SOURCE_DIR) / "examples/data", data,
                        std::filesystem::copy_options::recursive);
  ServerProcess server = sdk ? spawn_sdk_server() : fork_server(data);
  if (server.port == 0) {
    if (server.pid > 0) {
      ::kill(server.pid, SIGKILL);
      ::waitpid(server.pid, nullptr, 0);
    }
    std::filesystem::remove_all(data);
    state.SkipWithError("the SDK server did not start (run npm install in bench/sdk)");
    for (auto _ : state) {
    }
    return;
  }
  int idle_threads = threads_of(server.pid);
  int idle_fds = fds_of(server.pid);
  // The SDK wants both answer forms accepted, and closes after the answer
  // only when asked to (ours always does).
  std::string request =
      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + std::string(kToken) +
      "\r\nContent-Type: application/json\r\n" +
      (sdk ? "Accept: application/json, text/event-stream\r\nConnection: close\r\n" : "") +
      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  const int kClients = static_cast<int>(state.range(1));
  const int kPerClient = static_cast<int>(state.range(0)) / kClients;
  std::vector<double> latencies;
  int peak_threads = 0;
  double seconds = 0;
  int failures = 0;
  for (auto _ : state) {
    std::vector<std::vector<double>> per(kClients);
    std::atomic<int> failed{0};
    std::atomic<bool> done{false};
    std::thread sampler([&] {
      while (!done) {
        peak_threads = std::max(peak_threads, threads_of(server.pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        for (int i = 0; i < kPerClient; ++i) {
          auto t0 = std::chrono::steady_clock::now();
          std::string answer = testing::exchange(server.port, request);
          auto t1 = std::chrono::steady_clock::now();
          if (testing::status_of(answer) != 200) ++failed;
          per[c].push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
      });
    }
    for (auto& t : clients)
      t.join();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done = true;
    sampler.join();
    failures = failed;
    for (auto& v : per)
      latencies.insert(latencies.end(), v.begin(), v.end());
  }
  // Connection threads end on their own; give them a moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int after_threads = threads_of(server.pid);
  int after_fds = fds_of(server.pid);
  ::kill(server.pid, SIGKILL);
  ::waitpid(server.pid, nullptr, 0);
  std::filesystem::remove_all(data);
  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double p) {
    return latencies[static_cast<std::size_t>(p * (latencies.size() - 1))];
  };
  state.counters["requests_per_s"] = static_cast<double>(latencies.size()) / seconds;
  state.counters["p50_ms"] = pct(0.5);
  state.counters["p99_ms"] = pct(0.99);
  state.counters["failed"] = failures;
  state.counters["server_threads_peak"] = peak_threads;
  state.counters["threads_left_over"] = after_threads - idle_threads;
  state.counters["fds_left_over"] = after_fds - idle_fds;
}

void BM_RemotePing(benchmark::State& state) {
  run_load(state, R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
}
void BM_SdkPing(benchmark::State& state) {
  run_load(state, R"({"jsonrpc":"2.0","id":1,"method":"ping"})", /*sdk=*/true);
}
void BM_RemoteSearchNotes(benchmark::State& state) {
  run_load(state,
           R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"search_notes",)"
           R"("arguments":{"query":"roadmap"}}})");
}

// Requests, client threads.
BENCHMARK(BM_RemotePing)
    ->Args({8000, 4})
    ->Args({8000, 16})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SdkPing)
    ->Args({8000, 4})
    ->Args({8000, 16})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RemoteSearchNotes)
    ->Args({2000, 4})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace orvanel::remote
