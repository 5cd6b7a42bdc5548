#pragma once
// The small cells a session shares with code outside its turn (the host call
// interface, native module threads, executor work): the event outbox, the
// clock cell and one-shot reply cells. Each is a counted block with one lock.
// No callback (waker, waiter, continuation) is ever called while a cell's
// lock is held, and no operation holds two cells' locks at once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/requests/outcome.h"

namespace runner {

inline constexpr std::string_view kEventMarkPrefix = "loram-event:";
inline constexpr std::size_t kCountedOutboxLimit = 256;

struct OutboxEntry {
  std::int64_t kind = 1;  // 0 to 3 carry a name; 4 is a marker
  std::string name;
  std::uint32_t stamped = 0;
  double time = 0;
};

struct EventOutbox {
  std::vector<OutboxEntry> entries;
  std::uint64_t counted = 0;
  std::uint64_t dropped = 0;
};

// Appends a kind-1 entry unless an equal one is pending; keeps at most 256
// counted ("loram-event:") entries, dropping the oldest.
void outbox_insert(EventOutbox& outbox, std::string_view name, std::uint32_t stamped, double time);

struct OutboxCell {
  std::mutex mutex;
  EventOutbox outbox;
  std::atomic<bool> holds_kind3{false};
  std::shared_ptr<const std::function<void()>> waker;
};

struct ClockCell {
  static constexpr std::uint32_t kNoUptime = 0xFFFFFFFF;
  std::mutex mutex;
  double now = 0;
  std::uint64_t uptime_seconds = 0;
  std::uint32_t uptime_nanos = kNoUptime;
};

// The outbox and the clock cell, kept by the session as one pair.
struct SessionCells {
  std::shared_ptr<OutboxCell> outbox = std::make_shared<OutboxCell>();
  std::shared_ptr<ClockCell> clock = std::make_shared<ClockCell>();
};

void outbox_add_mark(SessionCells& cells, std::string_view name);
void stamp_event_marks(SessionCells& cells, double now);
void renew_outbox(SessionCells& cells, std::vector<OutboxEntry> batch);
void publish_clock(SessionCells& cells, bool with_uptime, double now);

// A copy of the outbox, for readers and tests.
EventOutbox outbox_snapshot(SessionCells& cells);

// One meeting point between a reply and the continuation waiting for it.
struct SharedReplyCell {
  std::mutex mutex;
  CompletionSlot waiter;
  std::optional<RequestOutcome> parked;
};
using ReplyShare = std::shared_ptr<SharedReplyCell>;

// The waiter, when present, gets the reply (after the lock is released);
// otherwise the reply is parked, replacing one parked before.
void complete_shared_once(SharedReplyCell& cell, RequestOutcome reply);
void complete_shared_once_release(ReplyShare& share, RequestOutcome reply);
// A parked reply goes to the continuation at once; otherwise the
// continuation waits, and one that waited before is ended unanswered.
void await_shared_once_release(ReplyShare& share, CompletionSlot continuation);

}  // namespace runner
