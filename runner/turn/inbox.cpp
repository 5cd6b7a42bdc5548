#include "runner/turn/inbox.h"

#include <algorithm>
#include <array>
#include <deque>

#include <fmt/format.h>

#include "runner/text_checks/strict_json.h"
#include "runner/turn/boot.h"

namespace runner {
namespace {

constexpr std::string_view kWakePrefix = "loram-wake:";
constexpr std::string_view kWakeExpiredPrefix = "loram-wake-expired:";

struct HookPrefix {
  std::string_view prefix;
  std::string_view hook;
};
constexpr std::array<HookPrefix, 5> kHookPrefixes{{
    {"loram-event:", "event"},
    {"loram-hydrate:", "hydrate"},
    {"loram-state:", "state"},
    {"loram-choice:", "choice"},
    {"loram-foreground-service:", "foreground-service"},
}};
constexpr std::string_view kSequencePrefix = "loram-sequence:";

bool is_platform_text(std::string_view text) {
  if (text.starts_with(kWakePrefix) || text.starts_with(kWakeExpiredPrefix) || text.starts_with(kSequencePrefix))
    return true;
  return std::any_of(kHookPrefixes.begin(), kHookPrefixes.end(),
                     [&](const HookPrefix& p) { return text.starts_with(p.prefix); });
}

std::optional<std::string> text_member(std::string_view object, std::string_view name) {
  auto raw = manifest_member(object, name);
  if (!raw) return std::nullopt;
  std::size_t pos = 0;
  auto text = decode_json_string(*raw, pos);
  if (!text || pos != raw->size()) return std::nullopt;
  return text;
}

// The raw texts of a JSON array's elements; none when not an array.
std::optional<std::vector<std::string>> array_elements(std::string_view raw) {
  if (!raw.starts_with('[')) return std::nullopt;
  std::size_t end = 0;
  if (!skip_json_value(raw, end) || end != raw.size()) return std::nullopt;
  std::vector<std::string> out;
  std::size_t pos = 1;
  auto skip_space = [&] {
    while (pos < raw.size() && (raw[pos] == ' ' || raw[pos] == '\t' || raw[pos] == '\n' || raw[pos] == '\r')) ++pos;
  };
  skip_space();
  if (raw[pos] == ']') return out;
  for (;;) {
    skip_space();
    std::size_t start = pos;
    skip_json_value(raw, pos);
    out.emplace_back(raw.substr(start, pos - start));
    skip_space();
    if (raw[pos] == ']') return out;
    ++pos;  // the comma
  }
}

WakeRecord* wake_with_hash(WakeState& state, std::uint64_t hash) {
  if (state.current && state.current->key_hash == hash) return &*state.current;
  for (WakeRecord& w : state.queue)
    if (w.key_hash == hash) return &w;
  return nullptr;
}

void platform_wake(Runtime& rt, WakeState& wakes, WakeHost& wake_host, PumpHost& host, std::string_view body) {
  auto extension = text_member(body, "extension");
  auto event = text_member(body, "event");
  auto id = text_member(body, "id");
  if (!extension || !event || !id) {
    log_owned_line(*rt.runner, fmt::format("a wake raised is unreadable: {}", body));
    return;
  }
  if (!host.own_module_answers(*extension)) {
    log_owned_line(*rt.runner, fmt::format("{}.{}: a wake raised, but the substitute answers", *extension, *event));
    return;
  }
  std::uint64_t hash = platform_key_hash(*extension, *id);
  std::string label = fmt::format("{}.{}", *extension, *event);
  std::optional<std::vector<std::string>> args;
  if (auto raw = manifest_member(body, "args")) args = array_elements(*raw);
  if (!args) {
    log_owned_line(*rt.runner, fmt::format("{}: the arguments are a JSON array", label));
    wake_host.reply_to_platform(*extension, *id, "refused");
    return;
  }
  bool frames_off = host.page_wake_flag();
  auto row = host.find_wake_row(*extension, *event);
  if (row && row->kind != "wake") {
    log_owned_line(*rt.runner, fmt::format("{}: not an event a wake raises", label));
    wake_host.reply_to_platform(*extension, *id, "refused");
    return;
  }
  if (row) {
    raise_wake_event(rt, wakes, true, row->event, std::move(*args), label, hash, WakeKind::Wake, false, frames_off);
  } else {
    raise_wake_event(rt, wakes, false, WakeEvent{}, {}, label, hash, WakeKind::Wake, false, frames_off);
    log_owned_line(*rt.runner, fmt::format("{}: no handler hears it", label));
  }
  if (WakeRecord* w = wake_with_hash(wakes, hash)) w->registration = std::pair{*extension, *id};
}

void platform_wake_expired(Runtime& rt, WakeState& wakes, WakeHost& wake_host, PumpHost& host,
                           std::string_view body, PumpRun& run) {
  auto extension = text_member(body, "extension");
  auto id = text_member(body, "id");
  if (!extension || !id) {
    log_owned_line(*rt.runner, fmt::format("a wake's expiry is unreadable: {}", body));
    return;
  }
  auto registration = std::pair{*extension, *id};
  if (wakes.current && wakes.current->registration == registration) {
    log_owned_line(*rt.runner, fmt::format("{}: the platform expired wake {}", *extension, *id));
    TurnResult r = host.expire_current_wake(rt);
    if (r && *r) run.results.push_back(**r);
    if (!r) run.error = r.error();
    return;
  }
  for (auto it = wakes.queue.begin(); it != wakes.queue.end(); ++it) {
    if (it->registration != registration) continue;
    wakes.queue.erase(it);
    log_owned_line(*rt.runner, fmt::format("{}: the platform expired wake {} before it ran", *extension, *id));
    wake_host.reply_to_platform(*extension, *id, "expired");
    return;
  }
}

}  // namespace

void put_back_inbox(SessionCells& cells, std::vector<OutboxEntry> items) {
  OutboxCell& cell = *cells.outbox;
  std::shared_ptr<const std::function<void()>> waker;
  {
    std::lock_guard lock(cell.mutex);
    auto& entries = cell.outbox.entries;
    entries.insert(entries.begin(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    cell.outbox.counted = 0;
    bool marker = false, waiter = false;
    for (const OutboxEntry& e : entries) {
      cell.outbox.counted += e.kind == static_cast<std::int64_t>(InboxKind::Platform) &&
                             std::string_view(e.name).starts_with(kEventMarkPrefix);
      marker |= e.kind == static_cast<std::int64_t>(InboxKind::Marker);
      waiter |= e.kind == static_cast<std::int64_t>(InboxKind::OneWaiter);
    }
    if (!marker) entries.push_back(OutboxEntry{static_cast<std::int64_t>(InboxKind::Marker), {}, 0, 0});
    if (waiter) cell.holds_kind3.store(true, std::memory_order_release);
    waker = cell.waker;
  }
  if (waker && *waker) (*waker)();
}

PumpRun pump_inbox(Runtime& rt, WakeState& wakes, WakeHost& wake_host, PumpHost& host) {
  host.pump_begins();
  std::deque<OutboxEntry> items;
  std::uint64_t dropped = 0;
  {
    OutboxCell& cell = *rt.cells.outbox;
    std::lock_guard lock(cell.mutex);
    cell.holds_kind3.store(false, std::memory_order_release);
    items.assign(std::make_move_iterator(cell.outbox.entries.begin()),
                 std::make_move_iterator(cell.outbox.entries.end()));
    cell.outbox.entries.clear();
    cell.outbox.counted = 0;
    dropped = std::exchange(cell.outbox.dropped, 0);
  }
  if (dropped) log_owned_line(*rt.runner, fmt::format("module announcements: dropped {} emitted events", dropped));
  PumpRun run;
  std::vector<std::string> keys;
  auto deliver_keys = [&]() -> bool {
    if (keys.empty()) return true;
    TurnResult r = host.deliver_clock_waiters(rt, keys);
    keys.clear();
    if (!r) {
      run.error = r.error();
      return false;
    }
    if (*r) run.results.push_back(**r);
    return true;
  };
  bool stopped = false;
  while (!items.empty() && !stopped) {
    OutboxEntry item = std::move(items.front());
    items.pop_front();
    auto kind = static_cast<InboxKind>(item.kind);
    if ((kind == InboxKind::Platform || kind == InboxKind::OneWaiter) && !deliver_keys()) {
      items.push_front(std::move(item));
      stopped = true;
      break;
    }
    switch (kind) {
      case InboxKind::Waiter:
        if (std::find(keys.begin(), keys.end(), item.name) == keys.end()) keys.push_back(item.name);
        break;
      case InboxKind::Payload: {
        std::vector<std::string> texts = host.expand_payload(item.name);
        for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
          bool platform = is_platform_text(*it);
          items.push_front(OutboxEntry{static_cast<std::int64_t>(platform ? InboxKind::Platform : InboxKind::Waiter),
                                       *it, item.stamped, item.time});
        }
        break;
      }
      case InboxKind::OneWaiter: {
        TurnResult r = host.deliver_clock_waiters(rt, {item.name});
        if (!r) {
          run.error = r.error();
          items.push_front(std::move(item));
          stopped = true;
          break;
        }
        if (*r) run.results.push_back(**r);
        bool again = std::any_of(items.begin(), items.end(), [&](const OutboxEntry& e) {
          return e.kind == static_cast<std::int64_t>(InboxKind::OneWaiter) && e.name == item.name;
        });
        if (!rt.runner->turn.poisoned && !again) host.release_waiting_slots(rt, item.name);
        break;
      }
      case InboxKind::Platform: {
        std::string_view text = item.name;
        if (text.starts_with(kWakeExpiredPrefix)) {
          platform_wake_expired(rt, wakes, wake_host, host, text.substr(kWakeExpiredPrefix.size()), run);
        } else if (text.starts_with(kWakePrefix)) {
          platform_wake(rt, wakes, wake_host, host, text.substr(kWakePrefix.size()));
        } else {
          for (const HookPrefix& p : kHookPrefixes)
            if (text.starts_with(p.prefix)) {
              host.platform_hook(p.hook, text.substr(p.prefix.size()), item.stamped, item.time);
              break;
            }
        }
        break;
      }
      case InboxKind::Marker:
        break;
    }
  }
  if (!stopped && !deliver_keys()) stopped = true;
  if (stopped) {
    if (!rt.runner->turn.poisoned)
      put_back_inbox(rt.cells, std::vector<OutboxEntry>(std::make_move_iterator(items.begin()),
                                                        std::make_move_iterator(items.end())));
    return run;
  }
  std::optional<TurnError> failure = host.pending_failure();
  if (!failure) {
    WakeRun woke = run_wakes(rt, wakes, wake_host);
    run.results.insert(run.results.end(), woke.results.begin(), woke.results.end());
    failure = woke.error;
  }
  if (failure) {
    run.error = failure;
    if (!rt.runner->turn.poisoned) put_back_inbox(rt.cells, {});
  }
  return run;
}

}  // namespace runner
