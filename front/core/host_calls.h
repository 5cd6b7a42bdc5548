#pragma once
// The runtime's host call interface as the front end sees it: one table of
// C entry points. The runtime's own library fills it at start-up; tests fill
// it from the fake host library (front/testing). Every entry that takes a
// runtime identifier runs one step of that runtime on the calling thread,
// which is always the owner thread; its reply stays in the runtime's reply
// buffer (read through `reply`) until the next call on that runtime.
//
// The table is written once, before the first runtime call, and only read
// afterwards.

#include <cstddef>
#include <cstdint>

namespace front::core {

using RuntimeId = std::uint32_t;

struct HostCalls {
  // Runtimes and their buffers.
  RuntimeId (*create)() = nullptr;
  void (*destroy)(RuntimeId) = nullptr;
  std::uint8_t* (*input)(RuntimeId, std::uint32_t n) = nullptr;
  const std::uint8_t* (*reply)(RuntimeId) = nullptr;

  // Batch-returning entries (each returns the reply's length).
  std::uint32_t (*boot)(RuntimeId, double width, double height) = nullptr;
  std::uint32_t (*advance)(RuntimeId, std::uint32_t mode, double time) = nullptr;
  std::uint32_t (*frame)(RuntimeId, double now) = nullptr;
  std::uint32_t (*frame_admitted)(RuntimeId, double now, double wall) = nullptr;
  std::uint32_t (*frame_wall)(RuntimeId, double now, double wall) = nullptr;
  std::uint32_t (*set_place)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*intrinsics)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*prefer_presented)(RuntimeId, std::uint8_t value) = nullptr;
  std::uint32_t (*view_change)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*press_state)(RuntimeId, std::uint32_t row) = nullptr;
  std::uint32_t (*tick)(RuntimeId, double now) = nullptr;
  std::uint32_t (*tick_frame)(RuntimeId, double now, double frame) = nullptr;
  std::uint32_t (*event)(RuntimeId, std::uint32_t node, std::uint32_t kind,
                         std::uint32_t staged, double now) = nullptr;
  std::uint32_t (*set_preferences)(RuntimeId, std::uint32_t flags) = nullptr;
  std::uint32_t (*set_root_font_size)(RuntimeId, double size) = nullptr;
  std::uint32_t (*host_back)(RuntimeId, std::uint64_t id, double now) = nullptr;
  std::uint32_t (*host_forward)(RuntimeId, std::uint32_t value, double now) = nullptr;
  std::uint32_t (*fire_native_timer)(RuntimeId, std::uint32_t index, std::uint64_t generation,
                                     double now) = nullptr;
  std::uint32_t (*timer_waits)(RuntimeId, std::uint32_t kinds, double cutoff,
                               std::uint32_t mode) = nullptr;

  // Entries that answer without a batch.
  std::uint32_t (*set_options)(RuntimeId, std::uint32_t flags) = nullptr;
  std::uint32_t (*host_log)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*module_state)(RuntimeId) = nullptr;

  // Direct calls.
  std::uint32_t (*set_time_base)(RuntimeId, double epoch_at_zero, double utc_offset) = nullptr;
  std::uint32_t (*prefers_presented)(RuntimeId) = nullptr;
  std::uint32_t (*set_native_declarations)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*platform_query)(RuntimeId, std::uint32_t staged, std::uint8_t flag) = nullptr;
  std::uint32_t (*module_send)(RuntimeId, std::uint32_t staged) = nullptr;
  // Text answers and the host-command channel.
  std::uint32_t (*agent_tree)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*outstanding_work)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*open_url)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*answer)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*module_event)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*text_answer)(RuntimeId, const std::uint8_t* bytes, std::uint32_t count) = nullptr;
  std::uint32_t (*text_ready)(RuntimeId, const std::uint8_t* bytes, std::uint32_t count) = nullptr;
  // The entries behind the replaceable core exports.
  std::uint32_t (*wakes)(RuntimeId, std::uint32_t staged) = nullptr;
  void (*mark_foreground)(RuntimeId) = nullptr;
  std::uint32_t (*share_ack)(RuntimeId, std::uint32_t staged, double now) = nullptr;
  std::uint32_t (*cold_share)(RuntimeId) = nullptr;

  // Calculated lengths: no runtime identifier, callable from any thread.
  void* (*calc_parse)(const char* text, std::size_t length, const double* numbers,
                      std::size_t count) = nullptr;
  double (*calc_resolve)(void* handle, double reference) = nullptr;
  void (*calc_free)(void* handle) = nullptr;
};

// The installed table; every entry is null until something is installed.
const HostCalls& host_calls();
// Installs the table (start-up only, before any runtime call).
void install_host_calls(const HostCalls& calls);

}  // namespace front::core
