#pragma once
// The runner record: one running application session, made of one part per
// subsystem. A field lives in the part of the subsystem that defines it;
// other subsystems reach it through that part's functions. The parts' types
// come from the libraries below this one; each subsystem's logic sits above.
//
//   turn        turn loop and lifecycle: clock, generation, tickets, flags
//   logs        the recent-lines buffer and the timed log (turn loop)
//   settlement  the settlement state's side maps and tracked positions
//   commit      commit checkpoint, owned sends and tasks, gates
//   resources   the resource rows and their checkpoints
//   replies     kept answers, arrived and late replies
//   view        viewport and geometry facts, live time texts
//   events      events, focus and routes
//   router      router state, persisted state, module calls
//   requests    the in-flight table and the driver's faults and fixtures
//   shares      shares, pickers, request limits
//   frames      frame health and entry configuration
//   store       the store (portals, loopback callbacks and media to come)
//   inspection  the inspection agent and work measuring

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/bookkeeping/in_flight.h"
#include "runner/bookkeeping/settlement_journal.h"
#include "runner/driver/fault_rules.h"
#include "runner/driver/small_pieces.h"
#include "runner/log_lines/log_lines.h"
#include "runner/logs/log_rings.h"
#include "runner/record/parts.h"
#include "plan/plan.h"
#include "runner/resources/resource_table.h"
#include "runner/store/store.h"

namespace runner {

class RunnerError;  // runner/errors/runner_error.h

struct TurnPart {
  double clock = 0;  // session time in milliseconds
  std::uint64_t session_generation = 1;
  std::uint64_t epoch = 0;
  std::uint64_t next_ticket = 1;
  Platform host_platform = Platform::Macos;
  Platform effective_platform = Platform::Macos;
  bool creating = false;
  bool late_resources = false;
  bool poisoned = false;

  // Takes the next ticket.
  Ticket take_ticket() { return next_ticket++; }
};

struct LogPart {
  RecentLines recent;
  TimedLog timed;
};

struct SettlementPart {
  SettlementSideMaps side_maps;
  TrackedPositions tracked;
};

// One cell per row of the plan's mutations table.
struct MutationCell {
  bool then_armed = false;  // the row's then slot; disarmed at creation
  bool flag = false;
};

struct ResourcesPart {
  ResourceTable rows;
  // One clear flag per resource row.
  std::vector<bool> clear;
  std::vector<MutationCell> mutations;
};

struct RequestsPart {
  InFlightTable in_flight;
  // The automation driver's rules; empty unless the start was marked for
  // automation.
  FaultTable faults = empty_fault_table();
};

struct StorePart {
  Store store;
};

struct Runner {
  TurnPart turn;
  LogPart logs;
  SettlementPart settlement;
  CommitPart commit;
  ResourcesPart resources;
  RepliesPart replies;
  ViewPart view;
  EventsPart events;
  RouterPart router;
  RequestsPart requests;
  SharesPart shares;
  FramesPart frames;
  StorePart store;
  InspectionPart inspection;

  Runner() = default;
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;
};

// What creation checks before anything exists, in the order checked.
struct CreationError {
  enum class Kind : std::uint8_t {
    InvalidViewport,
    NonFiniteClock,
    ClockOutOfRange,
    KernelSchemaMismatch,
    AppMismatch,
    AgentPlatform,
    FaultText,
  };
  explicit CreationError(Kind k, double c = 0, std::string m = {})
      : kind(k), clock(c), message(std::move(m)) {}
  Kind kind;
  double clock = 0;
  std::string message;  // the fault text's or the platform switch's message; AppMismatch's fix
  std::uint64_t plan_schema = 0;
  std::uint64_t kernel_schema = 0;
  std::string plan_app;
  std::string host_app;
};

// The kernel schema digest this runtime is built for.
inline constexpr std::uint64_t kKernelSchemaDigest = 0xD21D6D4A47F74C00ull;

// The viewport's numbers as creation checks them: the first two finite and
// above 0, the third finite and at least 0, the optional one finite and
// above 0 when present.
struct ViewportNumbers {
  double first = 1;
  double second = 1;
  double third = 0;
  std::optional<double> optional;
};
bool viewport_numbers_valid(const ViewportNumbers& v);
// The remedy shown with an app identity mismatch.
std::string app_mismatch_fix(std::string_view plan_app, std::string_view host_app);

// What a replaced session hands its successor (the parts read so far).
struct CarriedSession {
  std::uint64_t session_generation = 0;
  std::uint64_t epoch = 0;
  double clock = 0;
  bool restart = false;
  // The launch options it ran with, as one text.
  std::string launch_options = {};
  // The driver's rules it ran with; taken over unless it restarts.
  std::optional<FaultTable> faults = {};
  // Its stored entries, taken instead of the launch's unless it restarts.
  std::vector<std::pair<std::string, std::string>> stored_entries = {};
  // Its (resource name, source name) pairs.
  std::vector<std::pair<std::string, std::string>> sources = {};
};

// Whether a carried stored entry stays out of the new session's store view:
// a key of the form "loram.kept." + name (the prefix alone names the empty
// name) is dropped when the plan flags the resource of that name transient,
// and otherwise unless the session is compatible and the carried list pairs
// the name with the source of a plan resource of that name. Any other key
// stays.
bool carried_kept_entry_dropped(const plan::Plan& plan, std::string_view key, bool compatible,
                                std::span<const std::pair<std::string, std::string>> carried_sources);

// A kept answer as stored under "loram.kept." + a resource's name: the
// identifying arguments, the answer, and whether the resource carried the
// keep mark. The stored bytes are the arguments list, the answer and the
// optional text "keep", each in the value byte form.
struct KeptRecord {
  std::vector<plan::Value> arguments;
  plan::Value answer;
  bool keep = false;
};
inline constexpr std::size_t kLongestKeptRecord = 262'149;
// Refuses a record longer than `kLongestKeptRecord`, a first value that is
// no list, a third value other than the text "keep", and bytes after it.
std::optional<KeptRecord> decode_kept_record(std::string_view bytes);

// The kept state read at creation: every "loram.kept." entry of the store
// whose record reads back, with the hash of its stored bytes as its content
// hash. A record that does not read back is left to the store.
KeptEntries read_kept_entries(const Store& store);

// The root candidates of a plan: nodes and regions that no node or arm holds.
// Creation needs exactly one, and it must be a node.
std::optional<RunnerError> one_root_check(const plan::Plan& plan);

// The steps of creation that other subsystems own, called in creation's
// order; the record makes no call of its own for them. Each may refuse with
// the error of its step; the defaults do nothing.
class CreationSteps {
 public:
  virtual ~CreationSteps();
  // The plan's listed module inputs.
  virtual std::optional<RunnerError> check_listed_modules(const plan::Plan& plan, Platform host);
  // The host's check of the plan.
  virtual std::optional<RunnerError> host_plan_check(const plan::Plan& plan, bool host_is_web);
  // After the host link's start: queued work for the carried session, the
  // surface colours and the router launch.
  virtual std::optional<RunnerError> launch(Runner& runner);
  // Run mode, kept state, derive and mutation cells, the rows' carried values.
  virtual void prepare_cells(Runner& runner, bool compatible);
  // The first settlement, told whether the session is fresh.
  virtual std::optional<RunnerError> first_settlement(Runner& runner, bool fresh);
  // Kept answers shown, the router state, owned work, queued writes, gates.
  virtual std::optional<RunnerError> after_settlement(Runner& runner);
  // In-flight changes, module work, the first view and evaluation, targets
  // and the tasks due at boot.
  virtual std::optional<RunnerError> first_view(Runner& runner);
  // The resource, event and focus, and capture boot passes.
  virtual void boot_passes(Runner& runner);

  // The store keys creation drops before the session starts:
  // whether the grants declare personal data among their device grants,
  virtual bool device_grants_flag(std::string_view grants_text);
  // and then the kept keys whose answers may not be kept across launches;
  virtual std::vector<std::string> kept_keys_to_drop(
      const plan::Plan& plan, std::span<const std::pair<std::string, std::string>> entries);
  // otherwise (fresh sessions) the kept keys no resource keeps an answer in.
  virtual std::vector<std::string> orphan_kept_keys(const plan::Plan& plan,
                                                    std::span<const std::string> keys);
};

struct RunnerSetup {
  ViewportNumbers viewport;
  // The plan's kernel schema digest and app identity, when a plan is given.
  std::optional<std::uint64_t> plan_kernel_schema;
  std::string plan_app;
  std::string host_app;
  std::vector<ResourceRow> resource_rows;
  std::optional<CarriedSession> carried;
  std::optional<double> clock_override;
  // Set by the entry configuration for a start driven by automation; only
  // then do the driver's environment switches count.
  AutomationStart automation;
  EnvironmentReader environment = process_environment;
  Platform host_platform = Platform::Macos;
  // The plan, when creation has one: its roots are checked and the steps
  // below are called with it.
  std::shared_ptr<const plan::Plan> plan;
  std::string launch_options;
  // The launch options' grants text, the stored entries (used unless a
  // carried session that does not restart brings its own) and the host's
  // checker of the grant lines the grants reader leaves to it.
  std::string grants_text;
  std::vector<std::pair<std::string, std::string>> stored_entries;
  IoGrantCheck grant_line_check;
  std::shared_ptr<CreationSteps> steps;
  // The first host link, started by creation.
  std::shared_ptr<SessionHostLink> host_link;
};

// Creates the runner: the launch checks (viewport, clock, kernel schema, app
// identity, one root), the listed modules, the platform, the host's plan
// check and the driver's rules; then the record (the clock by the carried
// session, or the override, or 0; the generation one above the carried one;
// every part empty), the host link's start and the steps of the other
// subsystems. A refusal after the record exists tears it down.
std::expected<std::unique_ptr<Runner>, RunnerError> create_runner(RunnerSetup setup);

// The same creation for a setup of the launch checks only (no plan, steps or
// host link), refused in creation's own terms.
std::expected<std::unique_ptr<Runner>, CreationError> make_runner(RunnerSetup setup);

// The runtime error a creation refusal is.
RunnerError runner_error_of(const CreationError& error);

// Releases the runner: unless the thread is unwinding from a fault, abandons
// the requests in flight (one abandon event), lets go of every held result
// whose request is no longer in flight, and ends the session with the host;
// then releases every part.
void drop_runner(std::unique_ptr<Runner> runner);

// The boot's log lines: `boot_line` and `forgot_send_line` (with the
// runtime's other recurring lines in runner/log_lines), and this one.
std::string grants_parse_line(const std::vector<std::string>& errors);

// A waiting send the replaced session forgot: how many, and its name.
struct ForgottenSend {
  std::uint64_t count = 0;
  std::string name;
};

// The lines that close a boot, in order: the boot line (the document's node
// count and the epoch reached), one line per forgotten waiting send, and,
// when the app's grants did not parse, their message with "; nothing is
// granted".
void log_boot_lines(Runner& runner, bool carried, std::uint64_t nodes, std::span<const ForgottenSend> forgotten);

// Log lines: the timed log always, the recent-lines buffer while work
// measuring is on.
void log_owned_line(Runner& runner, std::string line);
void log_line(Runner& runner, std::string_view line);

// --- checkpoints over every table a commit can change ----------------------

// One open checkpoint: the mark of each checkpointed table, in table order.
struct RunnerCheckpoint {
  std::vector<std::size_t> marks;
  ResourceCheckpointMark resources;
  StoreCheckpoint store;
  // The lifecycle's small tables are kept whole.
  RunMode mode;
  LiveTimeRegistry live_times;
  std::vector<HeldDeviceRequest> device_requests;
  KeptEntries kept;
  std::vector<bool> clear;
  std::vector<MutationCell> mutations;
};

// A table that takes part in checkpoints: its name, its canonical dump and
// its three checkpoint steps. Written once; opening, keeping, rolling back
// and the dump all walk it.
struct CheckpointedTable {
  std::string_view name;
  void (*dump)(const Runner&, std::string&);
  std::size_t (*open)(Runner&, RunnerCheckpoint&);
  void (*keep)(Runner&, const RunnerCheckpoint&, std::size_t mark);
  void (*roll_back)(Runner&, const RunnerCheckpoint&, std::size_t mark);
};

std::span<const CheckpointedTable> checkpointed_tables();

RunnerCheckpoint open_runner_checkpoint(Runner& runner);
void keep_runner_checkpoint(Runner& runner, const RunnerCheckpoint& checkpoint);
void roll_back_runner_checkpoint(Runner& runner, const RunnerCheckpoint& checkpoint);

// The canonical text of the runner's whole state: the turn part, then every
// checkpointed table in table order.
std::string dump_runner(const Runner& runner);

}  // namespace runner
