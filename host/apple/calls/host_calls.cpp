#include "host/apple/calls/host_calls.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/utf.h"
#include "data/kept/launch_preloads.h"
#include "vorn/context/picker_state.h"
#include "runner/builtins/json_readers.h"

namespace host::apple {
namespace {

struct HostRuntime {
  bool in_call = false;
  std::string input;
  std::string reply;
  std::shared_ptr<BootedApp> app;  // none until boot
};

enum class Form : std::uint8_t { Batch, Document };

std::atomic<std::uint32_t> g_next_id{1};

// Per thread: the registry and the refusal buffer.
std::unordered_map<RuntimeId, std::shared_ptr<HostRuntime>>& registry() {
  thread_local std::unordered_map<RuntimeId, std::shared_ptr<HostRuntime>> runtimes;
  return runtimes;
}

std::string& refusal_buffer() {
  thread_local std::string buffer;
  return buffer;
}

std::shared_ptr<HostRuntime> find_runtime(RuntimeId id) {
  auto& runtimes = registry();
  auto it = runtimes.find(id);
  return it == runtimes.end() ? nullptr : it->second;
}

std::string json_string(std::string_view text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::uint32_t refuse(RuntimeId id, Form form, bool busy) {
  std::string message = "runtime " + std::to_string(id) + ": " + std::string(busy ? kBusyRuntime : kUnknownRuntime);
  std::string& out = refusal_buffer();
  if (form == Form::Document) {
    out = "{\"error\":" + json_string(message) + "}";
  } else {
    // Only backslashes and double quotes are escaped in the batch form.
    std::string escaped;
    for (char c : message) {
      if (c == '\\' || c == '"') escaped += '\\';
      escaped += c;
    }
    out = std::string(R"({"ops":[],"busy":)") + (busy ? "true" : "false") +
          R"(,"timers":false,"motion":false,"error":")" + escaped + "\"}";
  }
  return static_cast<std::uint32_t>(out.size());
}

// The document-form call frame: look-up, refusals, the in-call state for
// the whole work, the argument as UTF-8 text and the reply into the
// runtime's buffer. The call's own reference keeps a runtime destroyed
// during the work alive until the frame ends.
template <typename Work>
std::uint32_t document_frame(RuntimeId id, std::uint64_t n, Work&& work) {
  auto runtime = find_runtime(id);
  if (!runtime) return refuse(id, Form::Document, false);
  if (runtime->in_call) return refuse(id, Form::Document, true);
  runtime->in_call = true;
  struct Leave {
    HostRuntime& runtime;
    ~Leave() { runtime.in_call = false; }
  } leave{*runtime};
  std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(n, runtime->input.size()));
  std::string argument = base::sanitize_utf8(std::string_view(runtime->input).substr(0, length));
  runtime->reply = work(*runtime, argument);
  return static_cast<std::uint32_t>(runtime->reply.size());
}

}  // namespace

bool attach_booted_app(RuntimeId id, std::shared_ptr<BootedApp> app) {
  auto runtime = find_runtime(id);
  if (!runtime || runtime->in_call) return false;
  runtime->app = std::move(app);
  return true;
}

}  // namespace host::apple

using host::apple::HostRuntime;

extern "C" std::uint32_t loram_create() {
  auto runtime = std::make_shared<host::apple::HostRuntime>();
  std::uint32_t id = host::apple::g_next_id.fetch_add(1);
  if (id == 0 || id == 0xFFFFFFFFu) return 0;
  host::apple::registry()[id] = std::move(runtime);
  return id;
}

extern "C" void loram_destroy(std::uint32_t id) {
  std::shared_ptr<host::apple::HostRuntime> dropped;
  auto& runtimes = host::apple::registry();
  auto it = runtimes.find(id);
  if (it == runtimes.end()) return;
  dropped = std::move(it->second);  // freed after the registry is left
  runtimes.erase(it);
}

extern "C" std::uint8_t* loram_input(std::uint32_t id, std::uint64_t n) {
  using namespace host::apple;
  auto runtime = find_runtime(id);
  if (!runtime) {
    refuse(id, Form::Batch, false);
    return nullptr;
  }
  if (runtime->in_call) {
    refuse(id, Form::Batch, true);
    return nullptr;
  }
  runtime->input.assign(static_cast<std::size_t>(n), '\0');
  return reinterpret_cast<std::uint8_t*>(runtime->input.data());
}

extern "C" const std::uint8_t* loram_reply(std::uint32_t id) {
  using namespace host::apple;
  auto runtime = find_runtime(id);
  const std::string& bytes = runtime && !runtime->in_call ? runtime->reply : refusal_buffer();
  return reinterpret_cast<const std::uint8_t*>(bytes.c_str());
}

extern "C" std::uint32_t loram_documents_call(std::uint32_t id, std::uint64_t n) {
  using namespace host::apple;
  return document_frame(id, n, [](HostRuntime& runtime, const std::string& argument) -> std::string {
    // The runtime's own reference: a destroy from a hook leaves it usable.
    std::shared_ptr<BootedApp> app = runtime.app;
    if (!app) return R"({"error":"not booted"})";
    if (app->drain_log_lines) app->drain_log_lines();
    auto op = runner::json_string_member(argument, "op");
    auto reply = data::documents::run_documents_operation(
        op ? std::optional<std::string_view>(*op) : std::nullopt, argument, app->documents);
    if (!reply) return R"({"error":"not a documents operation"})";
    return std::move(*reply);
  });
}

extern "C" std::uint32_t loram_picker_state(std::uint32_t id, std::uint64_t n) {
  using namespace host::apple;
  return document_frame(id, n, [](HostRuntime& runtime, const std::string&) -> std::string {
    std::shared_ptr<BootedApp> app = runtime.app;
    if (!app) return R"({"error":"not booted"})";
    if (app->drain_log_lines) app->drain_log_lines();
    std::optional<std::string> home = app->env ? app->env("HOME") : std::nullopt;
    return vorn::build_picker_state(app->start, app->env, app->storage_identity, home);
  });
}

extern "C" std::uint64_t loram_launch_count() {
  auto record = data::kept::launch_preloads_if_created();
  return record ? record->item_count() : 0;
}

extern "C" void loram_launch_item(std::uint8_t* out, std::uint32_t index) {
  if (!out) return;
  auto record = data::kept::launch_preloads_if_created();
  auto bytes = data::kept::launch_item_bytes(record.get(), index);
  std::memcpy(out, bytes.data(), bytes.size());
}

extern "C" std::uint64_t loram_launch_copy(std::uint32_t index, std::uint8_t* destination, std::uint64_t capacity) {
  auto record = data::kept::launch_preloads_if_created();
  if (!destination) capacity = 0;
  return data::kept::launch_item_name(record.get(), index, reinterpret_cast<char*>(destination),
                                      static_cast<std::size_t>(capacity));
}
