#pragma once
// A runtime that turns: the runner record with what the turn loop keeps
// beside it (the clock's rules and host clock source, the owned timers, the
// cells shared with host-side threads) and the work a turn hands off to the
// commit and reply machinery.

#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/cells/cells.h"
#include "runner/record/runner.h"
#include "runner/turn/launch_store.h"
#include "runner/turn/run_mode.h"

namespace runner {

// The largest usable clock value, 2^53 - 1 milliseconds.
inline constexpr double kLargestClockValue = 9007199254740991.0;
// One turn runs at most this many work items.
inline constexpr std::uint64_t kTurnItemLimit = 4096;
// The reply of an advance on a runtime that has not booted.
inline constexpr std::string_view kNotBootedReply =
    R"({"ops":[],"timers":false,"motion":false,"error":"not booted"})";

// Finite and at most the largest clock value.
bool usable_clock_value(double t);

// Why a turn stopped early.
struct TurnError {
  enum class Kind : std::uint8_t { Poisoned, NonFiniteClock, ClockOutOfRange, TimerFireLimit, HoldSource, Work };
  Kind kind = Kind::Work;
  double clock = 0;          // the offending time (NonFiniteClock, ClockOutOfRange)
  std::uint64_t limit = 0;   // TimerFireLimit
  std::string text;          // Work and HoldSource: the error's text
  static TurnError of(Kind k, double clock = 0, std::uint64_t limit = 0, std::string text = {}) {
    TurnError e;
    e.kind = k;
    e.clock = clock;
    e.limit = limit;
    e.text = std::move(text);
    return e;
  }
  friend bool operator==(const TurnError&, const TurnError&) = default;
};
// The debug rendering: the variant's name, then its values in parentheses.
std::string turn_error_text(const TurnError& e);

// What one committing step hands the reply writer.
struct TurnOutput {
  std::uint64_t epoch = 0;
  std::string what;
  friend bool operator==(const TurnOutput&, const TurnOutput&) = default;
};

// A step's result: an error, nothing committed, or an output.
using TurnResult = std::expected<std::optional<TurnOutput>, TurnError>;

struct TurnOutcome {
  std::vector<std::pair<TurnOutput, double>> fired;
  std::optional<TurnError> error;
  double clock = 0;
  bool stopped_at_commit = false;
  bool yielded_to_host = false;
};

// The host context's clock.
class HostClockSource {
 public:
  virtual ~HostClockSource() = default;
  virtual double now() = 0;
};

// The clock state the turn loop keeps beside the runner's clock value.
struct TurnClock {
  std::shared_ptr<HostClockSource> source;
  std::optional<double> detached_at;  // the clock when a source was removed
  std::uint64_t passes = 0;
  std::optional<double> turn_mark;
  bool marking_turns = false;
  bool pass_open = false;
  double outer_pass_start = 0;
  std::uint8_t held_input_marker = 0;  // 0 none, 1 off, 2 on
};

// One owned timer: its due time, its repeat interval (none: fires once) and
// whether it runs between frames (in a turn of its own).
struct OwnedTimer {
  std::uint32_t id = 0;
  double due = 0;
  std::optional<double> every;
  bool between_frames = false;
  // Runs once per display frame through the frame-timer waits.
  bool frame_timer = false;
  // Set while a frame timer waits for the next frame.
  bool frame_wait = false;
  std::uint32_t plan_row = 0;
  std::uint64_t sequence = 0;  // one higher per instance made
  std::uint8_t kind = 0;       // kind 4 runs after the others on equal due times
  // The instance's identity: a new instance under the same id has another.
  std::uint64_t handle = 0;
  double frame_time = 0;
  bool frame_fired = false;
};

// The order of owned timers: due time, then kind 4 last, then plan row, then
// instance sequence.
struct TimerOrder {
  double due;
  bool kind4;
  std::uint32_t plan_row;
  std::uint64_t sequence;
  std::uint32_t id;
  auto operator<=>(const TimerOrder&) const = default;
};

// The owned timers ordered by due time, so that a turn touches only the due
// ones.
class OwnedTimers {
 public:
  // Arms (or re-arms) a timer.
  void arm(OwnedTimer timer);
  void disarm(std::uint32_t id);
  std::optional<OwnedTimer> earliest() const;
  // The earliest between-frames timer's due time.
  std::optional<double> earliest_between_frames() const;
  std::optional<OwnedTimer> earliest_between_frames_timer() const;
  const OwnedTimer* find(std::uint32_t id) const;
  std::size_t size() const { return timers_.size(); }
  // The earliest timer that is not a frame timer.
  std::optional<OwnedTimer> earliest_outside_frames() const;
  // The frame timers waiting for a frame, by plan row then sequence.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> waiting_frame_timers() const;
  void clear();

 private:
  std::map<std::uint32_t, OwnedTimer> timers_;
  std::set<TimerOrder> by_due_;
  std::set<TimerOrder> between_frames_;
  std::set<TimerOrder> frame_timers_;
};

// The language op's state: the last language written and the direction
// setting.
struct LanguageState {
  std::optional<std::string> last_emitted;
  std::uint8_t direction = 0;  // 0 left-to-right, 1 right-to-left, 2 automatic
};

// The activities record: its members as JSON texts, and four flag bytes (the
// fourth says whether the host linked the activities module).
struct ActivitiesRecord {
  std::map<std::string, std::string> members;
  std::array<std::uint8_t, 4> flags{};
  friend bool operator==(const ActivitiesRecord&, const ActivitiesRecord&) = default;
};

struct Runtime;
struct HeldDriver;
struct TextMeasurer;
struct MeasurementCell;
class KernelDocument;
class FrameProducer;
class LiveTimeHost;

// The work a turn hands on: the commit machinery runs a timer's handler and
// the request machinery answers a fired clock waiter. Each returns what it
// committed; a commit raises the runner's epoch.
class TurnWork {
 public:
  virtual ~TurnWork() = default;
  virtual TurnResult run_timer(Runtime& rt, const OwnedTimer& timer) = 0;
  virtual TurnResult deliver_clock_waiter(Runtime& rt, std::string_view key) = 0;
  // Whether the plan asked the host for something since `mark`.
  virtual bool yields_to_host(Runtime&, std::uint64_t /*mark*/) { return false; }
  virtual std::uint64_t yield_mark(Runtime&) { return 0; }
  // The earliest pending slot owed a second ask after a turn over its
  // budget (its due time and key), and asking it again.
  virtual std::optional<std::pair<double, std::uint64_t>> earliest_overrun(Runtime&) { return std::nullopt; }
  virtual TurnResult ask_again(Runtime&, std::uint64_t /*key*/, double /*due*/) { return std::optional<TurnOutput>{}; }
  // Runs the queued wakes after a turn's body (`run_wakes`): their outputs
  // and the failure that stopped them.
  virtual std::pair<std::vector<TurnOutput>, std::optional<TurnError>> run_wakes(Runtime&) { return {}; }
};

// The host side's listener of a runtime's pending host records: a replacing
// runtime may hand them over to it.
class PendingListener {
 public:
  virtual ~PendingListener() = default;
  // Whether it takes the lists over.
  virtual bool take_over(const std::vector<std::string>& items) = 0;
  // Told of each item dropped without being taken over.
  virtual void dropped(const std::string& item) = 0;
};

struct Runtime {
  std::unique_ptr<Runner> runner;
  TurnClock clock;
  SessionCells cells;
  OwnedTimers timers;
  std::shared_ptr<TurnWork> work;
  std::optional<std::uint64_t> step_budget;
  bool booted = false;
  bool in_turn = false;
  // The process-wide runtime number the boot took.
  std::uint64_t number = 0;
  // The waker, hand-over and services the launch store connected.
  RuntimeLaunchSlots launch;
  // The app identity the host launched it with.
  std::string app;
  // What the boot took from the launch hooks, kept for the install.
  LaunchData launch_data;
  LanguageState language;
  ActivitiesRecord activities;
  // The router slot's name, for a replacing session's reopen.
  std::string router_slot_name;
  // Whether the runner demands a live activity (cleared when written).
  bool activity_demand = false;
  // The automation driver's put-off work, run in due order by the turn.
  std::shared_ptr<HeldDriver> driver;
  // The formatter and document behind the live time texts (the runner's
  // view part holds the texts), refreshed at the end of a turn when one is
  // due; none: the host formats no live times.
  LiveTimeHost* live_time_host = nullptr;
  // How it measures text, its measurements, its kernel document and the
  // producer of its first frame (from the host's frame source), as booted.
  std::shared_ptr<TextMeasurer> measurer;
  std::shared_ptr<MeasurementCell> measurements;
  std::shared_ptr<KernelDocument> document;
  std::shared_ptr<FrameProducer> frame_producer;
  // The pending host records (as the host side writes them) and the
  // listener attached to them.
  std::vector<std::string> pending_records;
  std::shared_ptr<PendingListener> pending_listener;
  // Booted in production trust: work measuring stays off.
  bool production_trust = false;
  std::uint8_t geometry_mode = 0;
  double display_scale = 2.0;
  // The plan's nodes table holds a row of kind 13 (met by the boot's walk).
  bool has_kind13_row = false;
  // While set the due-work loop leaves frame timers to the frame-timer waits.
  bool frame_timer_hold = false;
  // The frame timers still to run for one frame time.
  struct FrameTimerBatch {
    double time = 0;
    std::deque<std::pair<std::uint32_t, std::uint64_t>> entries;  // timer id, identity
  };
  std::optional<FrameTimerBatch> frame_batch;
  std::uint64_t frame_timer_runs = 0;
  // The largest time any host call has given; only grows.
  double latest_host_time = 0;
  // Set by the host to start the runtime's time with the next frame.
  bool start_on_frame = false;
};

// Creates the runtime around a new runner; nothing runs until boot.
std::expected<std::unique_ptr<Runtime>, CreationError> create_runtime(RunnerSetup setup,
                                                                      std::shared_ptr<TurnWork> work);
// The same around a runner made by full creation (a plan, creation steps or
// a host link in the setup); a refusal is the creation error's debug text.
std::expected<std::unique_ptr<Runtime>, std::string> launch_runtime(RunnerSetup setup,
                                                                    std::shared_ptr<TurnWork> work);
// Boots: writes the boot line; the runtime then answers advances.
void boot_runtime(Runtime& rt, std::uint64_t nodes);
// Tears the runtime down: detaches the clock source, drops every timer and
// releases the runner (closing the session towards the host).
void drop_runtime(std::unique_ptr<Runtime> rt);

}  // namespace runner
