#pragma once
// The host call interface: the C entry points through which the front end
// drives a runtime. A runtime is named by its 32-bit identifier and lives on
// the thread that created it (each thread has its own registry); a call's
// argument crosses through the runtime's input buffer (`loram_input`), and
// its reply stays in the runtime's reply buffer (`loram_reply`) until the
// next call that replies. A call for an unknown identifier, or one made
// while the runtime is already in a call (from inside one of its callbacks),
// is refused into the thread's refusal buffer, which `loram_reply` then
// returns for that identifier.
#include <cstdint>
#include <functional>
#include <memory>

#include "data/documents/operations.h"
#include "vorn/context/host_stores.h"

extern "C" {
// A new runtime, not yet booted; 0 when no identifier is left.
std::uint32_t loram_create();
// Unknown identifiers are ignored; a runtime in a call lives until the call returns.
void loram_destroy(std::uint32_t id);
// n zeroed bytes of the input buffer to write the next argument into; null
// for an unknown or busy runtime.
std::uint8_t* loram_input(std::uint32_t id, std::uint64_t n);
// The last reply, or the thread's refusal buffer; never null.
const std::uint8_t* loram_reply(std::uint32_t id);
// One documents operation (a JSON object with "op" and "owner"); the reply
// is JSON text, its length returned.
std::uint32_t loram_documents_call(std::uint32_t id, std::uint64_t n);
// Whether the app has storage of its own and where its roots lie (JSON); the
// argument is not read.
std::uint32_t loram_picker_state(std::uint32_t id, std::uint64_t n);

// The launch preloads recorded so far (no runtime: one record per process).
std::uint64_t loram_launch_count();
// The index-th item's stamps: f64 handed, f64 complete, f64 committed, u64
// sequence; 32 zero bytes when there is no such item.
void loram_launch_item(std::uint8_t* out, std::uint32_t index);
// The index-th item's name length (0 for none); copies at most `capacity`
// bytes of it when `destination` is not null.
std::uint64_t loram_launch_copy(std::uint32_t index, std::uint8_t* destination, std::uint64_t capacity);
}

namespace host::apple {

using RuntimeId = std::uint32_t;

// What a booted runtime offers the host calls: the app's documents, its
// storage identity with the kind of start and the environment it reads, and
// the drain of the log lines written on other threads since the last call.
struct BootedApp {
  data::documents::DocumentsCallContext documents;
  std::string storage_identity;
  vorn::StartKind start = vorn::StartKind::Normal;
  vorn::EnvReader env = vorn::process_env;
  std::function<void()> drain_log_lines;
};

// Boot's hand-over to a runtime of this thread; false for an unknown
// identifier or a runtime in a call.
bool attach_booted_app(RuntimeId id, std::shared_ptr<BootedApp> app);

// The fixed refusal texts.
inline constexpr std::string_view kUnknownRuntime = "no such runtime (destroyed, or never created)";
inline constexpr std::string_view kBusyRuntime = "busy: a call is already in progress on this runtime";

}  // namespace host::apple
