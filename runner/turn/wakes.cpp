#include "runner/turn/wakes.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "runner/turn/clock.h"

namespace runner {

namespace {

constexpr std::array<std::string_view, 5> kKindWords{"device", "wake", "tool", "action", "app"};
constexpr std::array<std::string_view, 6> kRowWords{"queued", "running", "completed", "expired", "superseded", "refused"};
constexpr std::array<std::string_view, 17> kPersonCommands{
    "panel",          "share",           "openURL",           "copyText",          "saveFile",
    "showFile",       "playSound",       "playSounds",        "showPicker",        "requestFullscreen",
    "requestMIDIAccess", "requestPermission", "showOpenFilePicker", "showSaveFilePicker", "showDirectoryPicker",
    "requestPictureInPicture", "focus"};
constexpr double kActionBudget = 30000;

bool needs_person(const HostCommand& c) {
  if (c.name == "focus") return c.arguments.empty();
  return std::find(kPersonCommands.begin(), kPersonCommands.end(), c.name) != kPersonCommands.end();
}

void log_row(Runtime& rt, const WakeRecord& w, const InvocationRow& row, std::string_view what) {
  log_owned_line(*rt.runner, fmt::format("{} {} {}: {}", wake_log_word(w.kind), row.event.event, row.key, what));
}

}  // namespace

std::string_view wake_kind_word(WakeKind k) { return kKindWords[static_cast<std::size_t>(k)]; }
std::string_view wake_log_word(WakeKind k) { return k == WakeKind::Action ? "action" : "wake"; }
std::string_view row_state_word(RowState s) { return kRowWords[static_cast<std::size_t>(s)]; }

std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::uint64_t activation_key_hash(std::string_view key) { return fnv1a(key) | 0xC000000000000000ull; }

std::uint64_t platform_key_hash(std::string_view extension, std::string_view wake_id) {
  std::uint64_t h = fnv1a(extension);
  h = fnv1a(std::string_view("\0", 1), h);
  return fnv1a(wake_id, h) | 0x8000000000000000ull;
}

void journal_wake(WakeState& state, std::string key, std::string outcome, bool report) {
  if (report) state.unreported.push_back({key, outcome});
  state.journal.push_back({std::move(key), std::move(outcome)});
  while (state.journal.size() > WakeState::kJournalBound) state.journal.pop_front();
}

void raise_wake_event(Runtime& rt, WakeState& state, bool raise, const WakeEvent& event,
                      std::vector<std::string> arguments, std::string key, std::uint64_t key_hash, WakeKind kind,
                      bool cold, bool frames_off) {
  ++state.raises;
  WakeRecord* wake = state.current && state.current->key_hash == key_hash ? &*state.current : nullptr;
  for (auto it = state.queue.begin(); !wake && it != state.queue.end(); ++it)
    if (it->key_hash == key_hash) wake = &*it;
  if (!wake) {
    WakeRecord w;
    w.kind = kind;
    w.key_hash = key_hash;
    w.cold = cold;
    w.frames_off = frames_off;
    state.queue.push_back(std::move(w));
    wake = &state.queue.back();
  }
  if (!raise) return;
  const bool action = wake->kind == WakeKind::Action;
  const double budget = action ? kActionBudget : event.budget;
  wake->deadline = std::max(wake->deadline, budget);
  InvocationRow row;
  row.arguments = std::move(arguments);
  row.key = std::move(key);
  row.sequence = state.raises;
  row.event = event;
  wake->rows.push_back(std::move(row));
  log_row(rt, *wake, wake->rows.back(), "raised");
  if (action) return;
  const std::size_t limit = std::max<std::uint32_t>(event.limit, 1);
  std::size_t waiting = 0;
  for (const auto& r : wake->rows) waiting += r.event.row == event.row && r.state == RowState::Queued;
  for (auto& r : wake->rows) {
    if (waiting <= limit) break;
    if (r.event.row != event.row || r.state != RowState::Queued) continue;
    r.state = RowState::Expired;
    --waiting;
    log_row(rt, *wake, r, "dropped");
  }
}

std::pair<std::string_view, std::string_view> wake_outcomes(const WakeRecord& w) {
  auto any = [&](RowState s) { return std::any_of(w.rows.begin(), w.rows.end(), [&](auto& r) { return r.state == s; }); };
  bool expired = w.expired || any(RowState::Expired);
  std::string_view shortened = expired ? "expired" : "completed";
  std::string_view full = w.rows.empty()               ? "unheard"
                          : expired                    ? "expired"
                          : any(RowState::Superseded) ? "superseded"
                          : any(RowState::Refused)    ? "refused"
                                                       : "completed";
  return {shortened, full};
}

WakeRun run_wakes(Runtime& rt, WakeState& state, WakeHost& host) {
  WakeRun run;
  for (;;) {
    if (!state.current) {
      if (state.queue.empty() || !host.may_start(rt)) return run;
      state.current = std::move(state.queue.front());
      state.queue.pop_front();
    }
    WakeRecord& w = *state.current;
    auto running = std::find_if(w.rows.begin(), w.rows.end(), [](auto& r) { return r.state == RowState::Running; });
    if (running != w.rows.end()) {
      if (host.row_busy(rt, *running)) return run;
      running->state = RowState::Completed;
      log_row(rt, w, *running, row_state_word(RowState::Completed));
      continue;
    }
    auto queued = std::find_if(w.rows.begin(), w.rows.end(), [](auto& r) { return r.state == RowState::Queued; });
    if (queued != w.rows.end()) {
      read_host_clock(rt);
      if (!w.running) {
        w.running = true;
        w.start = rt.runner->turn.clock;
      }
      queued->started = true;
      queued->state = RowState::Running;
      log_row(rt, w, *queued, fmt::format("heard by {}", queued->event.handler));
      const std::uint64_t sequence = queued->sequence;
      state.provenance_row = sequence;
      state.provenance_kind = w.kind;
      TurnResult result = host.run_handler(rt, *queued);
      state.provenance_row.reset();
      state.provenance_kind.reset();
      // The handler may have raised more rows: find this one again.
      InvocationRow* row = nullptr;
      for (auto& r : state.current->rows)
        if (r.sequence == sequence) row = &r;
      if (!result) {
        if (row) {
          row->state = RowState::Refused;
          log_row(rt, *state.current, *row, row_state_word(RowState::Refused));
        }
      } else if (*result) {
        run.results.push_back(std::move(**result));
      }
      continue;
    }
    auto [shortened, full] = wake_outcomes(w);
    log_owned_line(*rt.runner, fmt::format("{}: {}", wake_log_word(w.kind), shortened));
    if (w.registration) host.reply_to_platform(w.registration->first, w.registration->second, full);
    if (w.key) journal_wake(state, *w.key, std::string(full), w.report);
    state.current.reset();
  }
}

void refuse_person_commands(Runtime& rt, const WakeState& state, std::vector<HostCommand>& commands,
                            std::size_t first) {
  if (!state.provenance_kind) return;
  std::string_view words =
      *state.provenance_kind == WakeKind::Action ? "during a background action" : "during a wake";
  std::vector<HostCommand> kept(commands.begin(), commands.begin() + static_cast<std::ptrdiff_t>(std::min(first, commands.size())));
  for (std::size_t i = first; i < commands.size(); ++i) {
    if (needs_person(commands[i])) {
      log_owned_line(*rt.runner, fmt::format("{}: refused: {}", commands[i].name, words));
      continue;
    }
    kept.push_back(std::move(commands[i]));
  }
  commands = std::move(kept);
}

}  // namespace runner
