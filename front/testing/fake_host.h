#pragma once
// Test support: a stand-in for the runtime's host call interface. It logs
// every call (entry name, runtime, numbers, the staged input bytes and the
// calling thread) and answers each batch-returning call with the next
// scripted reply, or with {"ops":[]} when none is left. Install it with
// `FakeHost::install()`; one instance serves the process.
//
// Its calc entries accept "calc(" texts and resolve them as
// px + reference × pct / 100, with px and pct the first two numbers of the
// environment (0 when missing).

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "front/core/host_calls.h"

namespace front::testing {

struct HostCall {
  std::string entry;
  core::RuntimeId runtime = 0;
  std::vector<double> numbers;
  std::vector<std::uint8_t> input;  // the staged bytes the call read
  std::thread::id thread;
};

class FakeHost {
 public:
  // Installs the fake's table and resets it; gives the instance.
  static FakeHost& install();
  static FakeHost& instance();

  void reset();
  void script(std::string reply);
  void script(std::vector<std::uint8_t> reply);
  std::vector<HostCall> calls();
  std::size_t call_count();
  // Calls that ran on a thread other than `owner`.
  std::size_t calls_off(std::thread::id owner);
  // Holds every batch-returning call until `release` (to test queueing).
  void hold_calls(bool hold);
  std::size_t live_calc_handles();
  // What the press-state entry answers (1 writes the router, 2 unknown).
  std::uint32_t press_state_answer = 0;
  // The log callback the last runtime made installed.
  core::HostCalls::LogSink log_sink = nullptr;
  // The callbacks and contexts the last setter calls installed.
  struct Installed {
    core::HostCalls::Callback measure = nullptr, locale = nullptr, line_bottoms = nullptr,
                              inline_box = nullptr, runs = nullptr, lines = nullptr,
                              text_context = nullptr, batch_hook = nullptr;
    void* measure_context = nullptr;
    void* batch_context = nullptr;
  };
  Installed installed;

  // The table's entries call these.
  core::RuntimeId create();
  void destroy(core::RuntimeId id);
  std::uint8_t* input(core::RuntimeId id, std::uint32_t n);
  const std::uint8_t* reply(core::RuntimeId id);
  std::uint32_t answer(std::string entry, core::RuntimeId id, std::vector<double> numbers,
                       std::uint32_t staged);
  // Logs a call that reads no reply (and takes no scripted one).
  void note(std::string entry, core::RuntimeId id, std::vector<double> numbers);
  std::uint32_t answer_with_root(std::string entry, core::RuntimeId id, std::vector<double> numbers,
                                 std::uint32_t staged, const std::uint8_t* root, std::uint32_t root_length);
  // The asset root the last boot or preparation passed ("" for none).
  std::string last_root();
  // Logs a call that hands bytes over directly (no reply).
  std::uint32_t answer_bytes(std::string entry, core::RuntimeId id, const std::uint8_t* bytes, std::uint32_t count);
  void* calc_parse(const char* text, std::size_t length, const double* numbers, std::size_t count);
  double calc_resolve(void* handle, double reference);
  void calc_free(void* handle);

 private:
  struct Runtime {
    core::RuntimeId id;
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> reply;
  };
  Runtime* find(core::RuntimeId id);

  std::mutex mutex_;
  std::vector<Runtime> runtimes_;
  core::RuntimeId next_ = 1;
  std::deque<std::vector<std::uint8_t>> scripted_;
  std::vector<HostCall> calls_;
  std::vector<std::uint8_t> shared_reply_;
  std::string last_root_;
  bool hold_ = false;
  std::size_t live_handles_ = 0;
};

}  // namespace front::testing
