#pragma once
// The turn harness's text form: a scenario file sets a runtime up, drives it
// turn by turn and prints what happened, so that a scenario's log can be
// kept as a golden file. The format is described in runner/turn/README.md.

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "runner/turn/clock.h"
#include "runner/turn/driver_work.h"
#include "runner/turn/frame_waits.h"
#include "runner/turn/next_wake.h"
#include "runner/turn/turn.h"
#include "runner/turn/wakes.h"

namespace runner::scenario {

// Runs wake handlers for the script: each handler commits; a row key named
// in `busy` stays running.
struct ScriptWakes : WakeHost {
  std::string* log = nullptr;
  std::set<std::string> busy;
  TurnResult run_handler(Runtime& rt, const InvocationRow& row) override {
    *log += fmt::format("  run handler {} for {} at {}\n", row.event.handler, row.key, rt.runner->turn.clock);
    ++rt.runner->turn.epoch;
    return std::optional<TurnOutput>{TurnOutput{rt.runner->turn.epoch, fmt::format("wake {}", row.key)}};
  }
  bool row_busy(Runtime&, const InvocationRow& row) override { return busy.contains(row.key); }
  void reply_to_platform(const std::string& ext, const std::string& id, std::string_view outcome) override {
    *log += fmt::format("  platform {} {}: {}\n", ext, id, outcome);
  }
};

// The stand-in for the commit and request machinery: records each call in
// the log; a timer or waiter named to commit raises the epoch and gives an
// output, one named to fail fails with "handler failed".
struct ScriptWork : TurnWork {
  std::string* log = nullptr;
  std::set<std::uint32_t> commits, fails;
  std::set<std::string> failing_waiters;
  WakeState wakes;
  ScriptWakes wake_host;
  std::pair<std::vector<TurnOutput>, std::optional<TurnError>> run_wakes(Runtime& rt) override {
    auto run = runner::run_wakes(rt, wakes, wake_host);
    return {std::move(run.results), std::move(run.error)};
  }
  TurnResult run_timer(Runtime& rt, const OwnedTimer& t) override {
    *log += fmt::format("  run timer {} at {}\n", t.id, rt.runner->turn.clock);
    if (fails.contains(t.id))
      return std::unexpected(TurnError::of(TurnError::Kind::Work, 0, 0, "handler failed"));
    if (!commits.contains(t.id)) return std::optional<TurnOutput>{};
    ++rt.runner->turn.epoch;
    return std::optional<TurnOutput>{TurnOutput{rt.runner->turn.epoch, fmt::format("timer {}", t.id)}};
  }
  TurnResult deliver_clock_waiter(Runtime& rt, std::string_view key) override {
    *log += fmt::format("  deliver waiter {} at {}\n", key, rt.runner->turn.clock);
    if (failing_waiters.contains(std::string(key)))
      return std::unexpected(TurnError::of(TurnError::Kind::Work, 0, 0, "delivery failed"));
    ++rt.runner->turn.epoch;
    return std::optional<TurnOutput>{TurnOutput{rt.runner->turn.epoch, fmt::format("waiter {}", key)}};
  }
};

// The request machinery behind the driver's put-off work: a delivery
// commits (epoch + 1) and is logged; `gone` requests are no longer live.
struct ScriptDriver : HeldWorkHost, StreamHost {
  std::string* log = nullptr;
  std::set<Ticket> gone;
  bool is_live(Ticket t) override { return !gone.contains(t); }
  bool is_request_live(Ticket t) override { return !gone.contains(t); }
  bool is_aborted(Ticket) override { return false; }
  bool ticket_listed(Ticket) override { return false; }
  bool in_flight(Ticket t) override { return !gone.contains(t); }
  void count_fault_hit(std::string_view, const std::optional<std::string>&) override {}
  void mark_error_answer(Ticket t) override { *log += fmt::format("  error mark @{}\n", t); }
  TurnResult deliver_reply(Runtime& rt, Ticket t, HeldAnswer a) override {
    *log += fmt::format("  deliver @{} at {}: {}\n", t, rt.runner->turn.clock, a.text);
    ++rt.runner->turn.epoch;
    return std::optional<TurnOutput>{TurnOutput{rt.runner->turn.epoch, fmt::format("reply @{}", t)}};
  }
  void record_fixture_use(const FixtureUse& u, bool timed_out) override {
    *log += fmt::format("  fixture {} {}\n", u.url, timed_out ? "timed out" : "answered");
  }
  void count_stream_use(const StreamUse&) override {}
  void count_keep_hit(std::string_view) override {}
  bool keep_rule_enabled(std::string_view) override { return false; }
  std::optional<bool> driver_accepts(const StreamRequest&) override { return true; }
  TurnResult deliver(Runtime& rt, Ticket t, StreamDelivery d) override {
    std::string what;
    if (auto* m = std::get_if<StreamMessages>(&d)) what = fmt::format("messages {}", fmt::join(m->messages, " "));
    if (auto* e = std::get_if<StreamEnded>(&d)) what = "ended: " + e->text;
    if (auto* c = std::get_if<StreamComplete>(&d)) what = "complete: " + c->body;
    if (auto* f = std::get_if<StreamFailure>(&d)) what = "failed: " + f->text;
    return deliver_reply(rt, t, HeldAnswer{2, 0, false, what});
  }
};

struct SetSource : HostClockSource {
  double value = 0;
  double now() override { return value; }
};

inline std::optional<double> parse_time(std::string_view w) {
  if (w == "inf") return std::numeric_limits<double>::infinity();
  if (w == "nan") return std::nan("");
  double d = 0;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), d);
  if (ec != std::errc() || p != w.data() + w.size()) return std::nullopt;
  return d;
}

inline std::string outcome_text(const TurnOutcome& o) {
  std::string s = "  fired [";
  for (std::size_t i = 0; i < o.fired.size(); ++i)
    s += fmt::format("{}{} e{} @{}", i ? ", " : "", o.fired[i].first.what, o.fired[i].first.epoch, o.fired[i].second);
  s += fmt::format("] clock {}", o.clock);
  if (o.error) s += " error " + turn_error_text(*o.error);
  if (o.stopped_at_commit) s += " stopped-at-commit";
  if (o.yielded_to_host) s += " yielded";
  return s + "\n";
}

// Steps that a library above the turn adds to the harness (a plan and its
// settlement, say). Lines before `create` go to `plan_line`; other steps the
// harness does not know go to `step`, after the harness echoed them.
class ScenarioExtension {
 public:
  virtual ~ScenarioExtension() = default;
  // Answers whether it took the line; `error` set refuses it.
  virtual bool plan_line(const std::vector<std::string>& words, const std::string& line, std::string& error) = 0;
  virtual void prepare(RunnerSetup& setup) = 0;
  virtual void created(Runtime& rt) = 0;
  virtual bool step(Runtime& rt, const std::vector<std::string>& words, std::string& log, std::string& error) = 0;
  virtual void releasing(Runtime& rt) = 0;
};

// Runs one scenario and gives its log. A line the harness cannot read ends
// the run with "error line N: ..." in the log.
inline std::string run_scenario(std::string_view text, ScenarioExtension* extension = nullptr) {
  std::string log;
  auto work = std::make_shared<ScriptWork>();
  work->log = &log;
  ScriptDriver driver_host;
  driver_host.log = &log;
  work->wake_host.log = &log;
  std::unique_ptr<Runtime> rt;
  std::shared_ptr<SetSource> source;
  std::size_t lines_seen = 0;
  auto flush_lines = [&] {
    if (!rt || !rt->runner) return;
    const TimedLog& timed = rt->runner->logs.timed;
    for (; lines_seen < timed.size(); ++lines_seen) log += "  log: " + timed.line(lines_seen) + "\n";
  };
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  auto release = [&] {
    if (extension) extension->releasing(*rt);
    drop_runtime(std::move(rt));
  };
  auto fail = [&](std::string_view why) {
    log += fmt::format("error line {}: {}\n", number, why);
    if (rt) release();
    return log;
  };
  while (std::getline(in, line)) {
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.empty()) continue;
    const std::string& op = w[0];
    if (!rt && extension && op != "create") {
      std::string error;
      if (extension->plan_line(w, line, error)) {
        if (!error.empty()) return fail(error);
        continue;
      }
    }
    if (op == "create") {
      if (rt) return fail("the runtime exists already");
      RunnerSetup setup;
      for (std::size_t i = 1; i < w.size(); ++i) {
        if (w[i] == "clock" && i + 1 < w.size()) {
          auto t = parse_time(w[++i]);
          if (!t) return fail("bad clock");
          setup.clock_override = *t;
        } else if (w[i] == "automation") {
          setup.automation.automation = true;
        } else {
          return fail("create [clock T] [automation]");
        }
      }
      AutomationStart start = setup.automation;
      if (extension) extension->prepare(setup);
      auto made = create_runtime(std::move(setup), work);
      if (!made) {
        log += fmt::format("create refused ({})\n", static_cast<int>(made.error().kind));
        continue;
      }
      rt = std::move(*made);
      lines_seen = 0;
      rt->driver = std::make_shared<HeldDriver>();
      rt->driver->held.start = start;
      rt->driver->held_host = &driver_host;
      rt->driver->stream_host = &driver_host;
      if (extension) extension->created(*rt);
      log += fmt::format("create clock {}\n", rt->runner->turn.clock);
      continue;
    }
    if (!rt) return fail("no runtime: the scenario starts with create");
    line.erase(line.find_last_not_of(" \t") + 1);
    log += line.substr(line.find_first_not_of(' ')) + "\n";
    if (op == "boot") {
      boot_runtime(*rt, w.size() > 1 ? std::stoull(w[1]) : 0);
    } else if (op == "timer") {
      // timer ID at DUE [every N] [between-frames] [frame] [row R] [seq S] [kind K] [commits] [fails]
      if (w.size() < 4 || w[2] != "at") return fail("timer ID at DUE ...");
      OwnedTimer t;
      t.id = static_cast<std::uint32_t>(std::stoul(w[1]));
      auto due = parse_time(w[3]);
      if (!due) return fail("bad due time");
      t.due = *due;
      t.handle = t.id;
      for (std::size_t i = 4; i < w.size(); ++i) {
        auto number_after = [&]() -> std::optional<double> {
          return i + 1 < w.size() ? parse_time(w[++i]) : std::nullopt;
        };
        if (w[i] == "every") {
          auto n = number_after();
          if (!n) return fail("every N");
          t.every = *n;
        } else if (w[i] == "row" || w[i] == "seq" || w[i] == "kind") {
          std::string what = w[i];
          auto n = number_after();
          if (!n) return fail(what + " N");
          if (what == "row") t.plan_row = static_cast<std::uint32_t>(*n);
          if (what == "seq") t.sequence = static_cast<std::uint64_t>(*n);
          if (what == "kind") t.kind = static_cast<std::uint8_t>(*n);
        } else if (w[i] == "between-frames") {
          t.between_frames = true;
        } else if (w[i] == "frame") {
          t.frame_timer = t.frame_wait = true;
        } else if (w[i] == "commits") {
          work->commits.insert(t.id);
        } else if (w[i] == "fails") {
          work->fails.insert(t.id);
        } else {
          return fail("unknown timer word " + w[i]);
        }
      }
      rt->timers.arm(t);
    } else if (op == "cancel" && w.size() == 2) {
      rt->timers.disarm(static_cast<std::uint32_t>(std::stoul(w[1])));
    } else if (op == "waiter" && (w.size() == 2 || (w.size() == 3 && w[2] == "fails"))) {
      if (w.size() == 3) work->failing_waiters.insert(w[1]);
      std::lock_guard lock(rt->cells.outbox->mutex);
      rt->cells.outbox->outbox.entries.push_back({3, w[1], 0, 0});
      rt->cells.outbox->holds_kind3.store(true);
    } else if ((op == "frame" || op == "until" || op == "advance" || op == "waits") && w.size() >= 2) {
      std::uint32_t mode = op == "until" ? 1 : 0;
      std::size_t at = 1;
      if (op == "advance") {
        if (w.size() < 3) return fail("advance MODE TIME");
        mode = static_cast<std::uint32_t>(std::stoul(w[1]));
        at = 2;
      }
      auto t = parse_time(w[at]);
      if (!t) return fail("bad time");
      if (op == "waits") {
        log += outcome_text(run_timer_waits(*rt, *t));
      } else {
        auto r = advance_entry(*rt, mode, *t);
        if (auto* text = std::get_if<std::string_view>(&r))
          log += fmt::format("  reply {}\n", *text);
        else
          log += outcome_text(std::get<TurnOutcome>(r));
      }
    } else if (op == "replies") {
      auto r = advance_entry(*rt, 2, 0);
      if (auto* text = std::get_if<std::string_view>(&r))
        log += fmt::format("  reply {}\n", *text);
      else
        log += outcome_text(std::get<TurnOutcome>(r));
    } else if (op == "source" && w.size() == 2) {
      if (w[1] == "none") {
        set_clock_source(*rt, nullptr);
        source.reset();
      } else {
        auto t = parse_time(w[1]);
        if (!t) return fail("bad source time");
        if (!source) {
          source = std::make_shared<SetSource>();
          source->value = *t;
          set_clock_source(*rt, source);
        }
        source->value = *t;
        sync_clock_from_source(*rt);
      }
      log += fmt::format("  clock {}\n", rt->runner->turn.clock);
    } else if (op == "wake" && w.size() >= 3) {
      // wake KEY EVENT [limit N] [budget B] [action] [platform ID]
      WakeEvent event;
      event.extension = "app";
      event.event = w[2];
      event.handler = "on" + w[2];
      event.row = static_cast<std::uint32_t>(fnv1a(w[2]) & 0xFFFF);
      WakeKind kind = WakeKind::Wake;
      std::optional<std::string> platform;
      for (std::size_t i = 3; i < w.size(); ++i) {
        if ((w[i] == "limit" || w[i] == "budget" || w[i] == "platform") && i + 1 < w.size()) {
          std::string what = w[i++];
          if (what == "platform") {
            platform = w[i];
            continue;
          }
          auto n = parse_time(w[i]);
          if (!n) return fail(what + " N");
          if (what == "limit") event.limit = static_cast<std::uint32_t>(*n);
          if (what == "budget") event.budget = *n;
        } else if (w[i] == "action") {
          kind = WakeKind::Action;
        } else {
          return fail("unknown wake word " + w[i]);
        }
      }
      std::uint64_t hash = kind == WakeKind::Action ? activation_key_hash(w[1]) : fnv1a(w[1]);
      raise_wake_event(*rt, work->wakes, true, event, {}, w[1], hash, kind);
      WakeRecord* rec = work->wakes.current && work->wakes.current->key_hash == hash ? &*work->wakes.current
                                                                                       : &work->wakes.queue.back();
      if (platform) rec->registration = std::pair{std::string("app"), *platform};
    } else if (op == "busy" && w.size() == 3) {
      if (w[2] == "on")
        work->wake_host.busy.insert(w[1]);
      else
        work->wake_host.busy.erase(w[1]);
    } else if (op == "hold" && w.size() == 2) {
      rt->frame_timer_hold = w[1] == "on";
    } else if (op == "budget" && w.size() == 2) {
      if (w[1] == "none")
        rt->step_budget.reset();
      else
        rt->step_budget = std::stoull(w[1]);
    } else if (op == "hold-fetch" && w.size() >= 3) {
      // hold-fetch TICKET URL [timeout MS]
      auto record = std::make_shared<Request>();
      record->url = w[2];
      if (w.size() == 5 && w[3] == "timeout") record->timeout_ms = static_cast<std::uint32_t>(std::stoul(w[4]));
      if (!hold_fetch(*rt, rt->driver->held, driver_host, std::stoull(w[1]), std::move(record), w[2], std::nullopt))
        log += "  not held\n";
    } else if (op == "fixture" && w.size() >= 5 && w[3] == "delay") {
      // fixture TICKET URL delay D [timeout C]
      bool has_time_out = w.size() == 7 && w[5] == "timeout";
      auto c = has_time_out ? static_cast<std::uint32_t>(std::stoul(w[6])) : 0u;
      if (!queue_fixture_reply(rt->driver->held, driver_host, std::stoull(w[1]), std::stod(w[4]), has_time_out, c,
                               FixtureUse{w[2], std::nullopt, 200}, rt->runner->turn.clock))
        log += "  not queued\n";
    } else if (op == "answer" && w.size() >= 3) {
      // answer TICKET TEXT: an answer arriving for the request
      std::string text = line.substr(line.find(w[2], line.find(w[1]) + w[1].size()));
      auto now = intercept_fixture_answer(*rt, rt->driver->held, driver_host, std::stoull(w[1]),
                                          HeldAnswer{2, 0, false, text});
      if (now) {
        TurnResult r = driver_host.deliver_reply(*rt, std::stoull(w[1]), *now);
        (void)r;
      } else {
        log += "  put off\n";
      }
    } else if (op == "stream-fixture" && w.size() >= 3 && (w[2] == "events" || w[2] == "bytes")) {
      // stream-fixture PREFIX events|bytes AT:event:DATA AT:bytes:DATA AT:end AT:fail:TEXT ...
      StreamAnswer::Streaming schedule{200, {}, w[2] == "events" ? StreamAnswer::Mode::Events : StreamAnswer::Mode::Bytes,
                                       {}};
      for (std::size_t i = 3; i < w.size(); ++i) {
        std::size_t c1 = w[i].find(':');
        if (c1 == std::string::npos) return fail("a step is AT:KIND[:DATA]");
        std::size_t c2 = w[i].find(':', c1 + 1);
        StreamStep step;
        step.after_ms = static_cast<std::uint32_t>(std::stoul(w[i].substr(0, c1)));
        std::string kind = w[i].substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
        std::string data = c2 == std::string::npos ? std::string() : w[i].substr(c2 + 1);
        if (kind == "event")
          step.kind = StreamStep::Event{data, std::nullopt, std::nullopt};
        else if (kind == "bytes")
          step.kind = StreamStep::Bytes{data, data};
        else if (kind == "end")
          step.kind = StreamStep::End{};
        else if (kind == "fail")
          step.kind = StreamStep::Fail{data};
        else
          return fail("unknown step kind " + kind);
        schedule.steps.push_back(std::move(step));
      }
      FaultRule rule;
      rule.prefix = w[1];
      rule.family = RuleFamily::Stream;
      rule.stream = std::make_shared<const StreamAnswer>(StreamAnswer{std::move(schedule)});
      std::lock_guard lock(rt->runner->requests.faults.rules->lock);
      rt->runner->requests.faults.rules->rules.push_back(std::move(rule));
    } else if (op == "stream" && w.size() >= 3) {
      // stream TICKET URL [quiet MS] [messages]: a request answered by a stream fixture, taken up at once
      StreamRequest request{std::stoull(w[1]), w[2]};
      for (std::size_t i = 3; i < w.size(); ++i) {
        if (w[i] == "quiet" && i + 1 < w.size())
          request.idle_timeout = static_cast<std::uint32_t>(std::stoul(w[++i]));
        else if (w[i] == "messages")
          request.bytes_as_messages = true;
        else
          return fail("stream TICKET URL [quiet MS] [messages]");
      }
      StreamStart started = start_answer_stream(*rt, rt->driver->streams, rt->runner->requests.faults,
                                                rt->driver->held, driver_host, driver_host, request);
      if (std::holds_alternative<StreamNotHandled>(started)) log += "  not handled\n";
      if (auto* f = std::get_if<StreamFailure>(&started)) log += "  failed: " + f->text + "\n";
      if (auto* r = std::get_if<StreamingResponse>(&started)) {
        log += fmt::format("  streaming {} message(s){}\n", r->messages.size(), r->finish ? ", finished" : "");
        r->started->store(true, std::memory_order_release);
      }
    } else if (op == "gone" && w.size() == 2) {
      driver_host.gone.insert(std::stoull(w[1]));
    } else if (op == "next-wake" && (w.size() == 1 || (w.size() == 2 && w[1] == "paused"))) {
      // next-wake [paused]: when the host is to wake the runtime next
      auto wake = earliest_wake(collect_wake_deadlines(*rt, w.size() == 2));
      log += wake ? fmt::format("  next wake {}\n", *wake) : std::string("  no wake\n");
    } else if (op == "poison") {
      rt->runner->turn.poisoned = true;
    } else if (op == "teardown") {
      flush_lines();
      release();
      log += "  released\n";
      continue;
    } else {
      std::string error;
      if (!extension || !extension->step(*rt, w, log, error)) return fail("unknown step " + op);
      if (!error.empty()) return fail(error);
    }
    flush_lines();
  }
  if (rt) {
    flush_lines();
    release();
  }
  return log;
}

}  // namespace runner::scenario
