#pragma once
// Small routines the native-module layer shares with the runner: finding
// the module entry a JSON call names, settling a module call's reply into a
// value or a call handle, reading a seam's poll setting, answering a call
// the app let go, the cached poll list, and the lookups of module events,
// origins and recorded reads.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "js/value/json.h"
#include "runner/driver/fault_rules.h"
#include "runner/turn/runtime.h"

namespace runner {

using js_value::JsonValue;

// A row of the runner's module list: the module's name and its second name.
struct ModuleRow {
  std::string name;
  std::string second;
  std::uint32_t seam = 0;
};

// The first row whose name is the call's "extension" and whose second name
// is its "send" (else its "source") text.
std::optional<ModuleRow> find_module_entry(std::span<const ModuleRow> rows, std::string_view call);

// A call still pending: the handle that answers it later.
struct CallHandle {
  ModuleRow row;
  std::string member;
  std::string call;
  std::uint64_t ticket = 0;
  JsonValue handles;  // the settings' "handles" object, or null
  std::string context;
};
struct InFlightOutcome {};
using ModuleOutcome = std::variant<JsonValue, CallHandle, InFlightOutcome>;

// What settling a reply asks of the in-flight table and the module state.
class ModuleCalls {
 public:
  virtual ~ModuleCalls() = default;
  virtual bool pending_slot(std::uint64_t ticket) = 0;
  // The module of the pending call, marking it replied; none when the state
  // has no entry for the ticket.
  virtual std::optional<std::string> take_pending_call(std::uint64_t ticket) = 0;
  virtual std::optional<std::string> saved_context(std::uint64_t ticket) = 0;
  virtual std::string call_text(std::uint64_t ticket) = 0;
  virtual std::string member_of(const ModuleRow& row, const JsonValue& args) = 0;
  virtual JsonValue settings(const ModuleRow& row) = 0;
};

ModuleOutcome settle_module_reply(std::span<const ModuleRow> rows, ModuleCalls& calls, std::uint64_t ticket,
                                  std::optional<JsonValue> reply);
// The handle of a pending call of `module` (whose row must be listed); an
// empty context when none was saved.
CallHandle open_call_handle(std::span<const ModuleRow> rows, ModuleCalls& calls, std::string_view module,
                            std::uint64_t ticket, std::string context);

struct PollSetting {
  std::string name;
  std::optional<double> fallback;
  friend bool operator==(const PollSetting&, const PollSetting&) = default;
};
std::optional<PollSetting> module_poll_setting(const JsonValue& settings);
// The answer of a call the app let go: "stopped", else "cancel" (when not
// null), else {"error":"AbortError"}.
JsonValue let_go_answer(const JsonValue& settings);
void let_go_module_call(Runtime& rt, std::string_view owner, const JsonValue& settings,
                        const std::function<void(const JsonValue&)>& answer);

// The module state's poll list, rebuilt only when its inputs changed.
template <class Key, class List>
class PollCache {
 public:
  std::shared_ptr<const List> snapshot(const Key& key, const std::function<List()>& rebuild) {
    if (!list_ || !(key_ == key)) {
      key_ = key;
      list_ = std::make_shared<const List>(rebuild());
    }
    return list_;
  }

 private:
  Key key_{};
  std::shared_ptr<const List> list_;
};

// --- lookups ---------------------------------------------------------------

inline constexpr std::array<std::string_view, 5> kOrigins{"device", "wake", "tool", "action", "app"};
bool origin_permitted(std::span<const JsonValue> origins, std::uint32_t mask);
bool any_object_with_id(std::span<const JsonValue> values, std::string_view id);
std::optional<std::size_t> position_of_id(std::span<const JsonValue> values, const JsonValue& id);
std::optional<std::size_t> position_of_kind(std::span<const JsonValue> values, std::string_view kind);
bool all_names_are_strings(std::span<const std::string> names, const JsonValue& value);

struct ModuleEvent {
  std::string module;
  std::string event;
  JsonValue args;
  std::uint8_t origin = 0;
};
// (module, {"event":…,"args":…,"origin":…}) per event, in order.
std::vector<std::pair<std::string, std::string>> describe_module_events(std::span<const ModuleEvent> events);

// Every recorded read still holds: the state's value is the same and no
// pending write names the state.
bool reads_still_hold(std::span<const std::pair<std::uint32_t, JsonValue>> reads,
                      const std::function<JsonValue(std::uint32_t)>& current,
                      std::span<const std::uint32_t> pending_writes);

// The answer-fetch fixture that answers a request: the same choice as the
// answer streams' (highest score, a method named, the later on a tie).
std::optional<FaultRule> best_fetch_fixture(FaultTable& table, std::string_view url, std::string_view method);

// The first entry with `key` whose value is present, taken out.
template <class Value>
std::optional<Value> find_by_key(std::vector<std::pair<std::uint32_t, std::optional<Value>>>& entries,
                                 std::uint32_t key) {
  for (auto it = entries.begin(); it != entries.end(); ++it)
    if (it->first == key && it->second) {
      Value v = std::move(*it->second);
      entries.erase(it);
      return v;
    }
  return std::nullopt;
}

// A walk over the in-flight chain: the next slot carrying a request (and,
// unless `answered_too`, not answered yet); a dead slot is a fault.
struct ChainSlot {
  bool live = true;
  bool carries_request = false;
  bool answered = false;
};
std::optional<std::size_t> next_pending_slot(std::span<const ChainSlot> chain, std::size_t& cursor, bool answered_too);

// The next row whose kind byte is the letter O; whether it lies before the
// bound.
bool next_open_row(std::span<const std::uint8_t> kinds, std::size_t& cursor, std::size_t bound);

}  // namespace runner
