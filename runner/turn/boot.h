#pragma once
// Boot: the checks a boot makes on what the host handed it, the runtime
// numbers, and booting into a host slot, replacing (and carrying from) the
// runtime it held.

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "kernel/text/monospace.h"
#include "runner/errors/runner_error.h"
#include "plan/plan.h"
#include "runner/turn/deliveries.h"
#include "runner/turn/device_ops.h"
#include "runner/turn/language.h"
#include "runner/turn/preferences.h"
#include "runner/turn/router_launch.h"
#include "runner/turn/rows.h"
#include "runner/turn/runtime.h"

namespace runner {

// Why a boot failed. Written once as a table: each variant's name and
// whether it carries a text.
struct BootError {
  enum class Kind : std::uint8_t { Plan, Runner, Layout, Delivery, Unlinked, Unsupported, RuntimeIdExhausted };
  Kind kind = Kind::Runner;
  // The carried text; for `Plan`, the load error's debug form (a record,
  // written as it is rather than quoted).
  std::string text;
  static BootError of(Kind k, std::string text = {}) {
    BootError e;
    e.kind = k;
    e.text = std::move(text);
    return e;
  }
};
// The debug notation: the name, then the quoted text in parentheses.
std::string boot_error_text(const BootError& e);

inline constexpr std::string_view kCompatibilityArtifactText =
    "this is a compatibility analysis artifact; publish and rebake before launch";
inline constexpr std::string_view kStoreLevelText =
    "the baked store level does not match the linked delivery adapter; regenerate the app entry";

// The raw text (trimmed) of member `name` of the JSON object `object`, read
// with the strict scanner: a malformed object or a member named twice gives
// nothing.
std::optional<std::string_view> manifest_member(std::string_view object, std::string_view name);
// The manifest marks a compatibility analysis artifact: "embedded"."analysis"
// is the literal true.
bool is_compatibility_artifact(std::string_view manifest);
// Store level 0 (stores nothing) exactly when no delivery adapter is linked.
std::optional<BootError> check_store_level(std::string_view manifest, bool adapter_linked);

// A fixed time the host set before the boot: a finite, non-negative whole
// number of milliseconds and a zone offset of at most 1080 minutes either
// way; anything else is dropped.
struct FixedTime {
  double ms = 0;
  double offset_minutes = 0;
};
std::optional<FixedTime> accept_fixed_time(double ms, double offset_minutes);
// A host clock reading counts from 0 to 2^53 - 1 milliseconds.
bool valid_clock_reading(double ms);
// The primary route, else the fallback, else "/".
std::string launch_route(const std::optional<std::string>& primary, const std::optional<std::string>& fallback);
// The display scale: the host's, or 2.0.
double display_scale(std::optional<double> host_scale);

// Process-wide runtime numbers: 1 first; the largest value is never handed
// out (the counter is left as it is).
std::expected<std::uint64_t, BootError> take_runtime_number(std::atomic<std::uint64_t>& counter);
std::atomic<std::uint64_t>& process_runtime_counter();

// The host's text engine: measures paragraphs with the front end's fonts.
class HostTextEngine {
 public:
  virtual ~HostTextEngine() = default;
  virtual kernel::text::ParagraphMetrics measure(const kernel::text::ParagraphRequest& request) = 0;
};
// The host runtime's text-engine cell: made on first use, shared by every
// runtime booted into the slot.
struct TextEngineCell {
  std::shared_ptr<HostTextEngine> engine;
};
// A runtime's measurements, kept between layouts (empty at boot).
struct MeasurementCell {
  std::mutex lock;
  std::map<std::string, kernel::text::ParagraphMetrics> entries;
};
// The hashing keys of this process, drawn at random once: keyed hashes of
// outside texts cannot be steered into colliding.
struct HashingKeys {
  std::array<unsigned char, 16> key{};
};
const HashingKeys& process_hashing_keys();
// SipHash-1-3 of the bytes under the keys.
std::uint64_t keyed_hash(const HashingKeys& keys, std::string_view bytes);

// Measurements of the host's engine by request, hashed with the process's
// keys. The key holds every field of the request, so a hash collision
// costs a comparison, never a wrong answer. Requests that flow around
// exclusion shapes are not kept.
class MeasureCache {
 public:
  static std::optional<std::string> key_of(const kernel::text::ParagraphRequest& request);
  std::optional<kernel::text::ParagraphMetrics> find(const std::string& key) const;
  void keep(std::string key, const kernel::text::ParagraphMetrics& metrics);
  std::size_t size() const { return entries_.size(); }

 private:
  struct Hash {
    std::size_t operator()(const std::string& key) const { return keyed_hash(process_hashing_keys(), key); }
  };
  std::unordered_map<std::string, kernel::text::ParagraphMetrics, Hash> entries_;
};

// How a runtime measures text: through the host's engine, or the built-in
// monospace measurer when the host installed none. The host's answers are
// kept in two caches: one for paragraphs laid out in a definite width, one
// for their intrinsic (max- and min-content) sizes.
struct TextMeasurer {
  std::shared_ptr<TextEngineCell> host;
  kernel::text::MonospaceTextServices monospace;
  bool uses_host_engine() const { return host != nullptr; }
  kernel::text::ParagraphMetrics measure(const kernel::text::ParagraphRequest& request) const;
  // The cached measurements: laid out, intrinsic.
  std::pair<std::size_t, std::size_t> cached() const;

 private:
  mutable std::mutex lock_;
  mutable MeasureCache laid_out_;
  mutable MeasureCache intrinsic_;
};

// The kernel document a runtime lays out into (made by the document
// layer; opaque to the boot).
class KernelDocument {
 public:
  virtual ~KernelDocument() = default;
};
// The owner thread's current document; a boot makes its runtime's document
// current and puts the previous one back when it ends.
KernelDocument*& current_document();

// What the kernel document and the viewport facts are made from.
struct BootEnvironment {
  double width = 0;
  double height = 0;
  double display_scale = 2.0;
  std::uint8_t geometry_mode = 0;
};

// The viewport facts a boot hands the runner: the environment's width
// (under geometry mode 1 the window's width, when it has one), its height
// and its display scale. Sizes that are not finite and above 0, or a display
// scale that is not, are refused with `InvalidViewport`.
std::expected<ViewportNumbers, RunnerError> build_viewport_facts(const BootEnvironment& environment,
                                                                 double window_width);

// Writes a runtime's first reply in place of the boot's own writers.
class FrameProducer {
 public:
  virtual ~FrameProducer() = default;
  virtual std::optional<std::string> first_reply(Runtime& rt) = 0;
};
// The host runtime's frame source: attached to every booted runner, it
// refuses (a text) or gives an optional producer of the first frame.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual std::expected<std::shared_ptr<FrameProducer>, std::string> attach(Runner& runner) = 0;
};

// The boot's steps that other layers own. Each answers a refusal text or
// nothing; the defaults refuse nothing.
class BootSteps {
 public:
  virtual ~BootSteps() = default;
  // Production trust: the plan's declared source origins held against the
  // grant ceiling baked into the manifest (none when the manifest has none).
  virtual std::optional<std::string> check_grant_ceiling(std::optional<std::string_view> /*ceiling*/,
                                                         const plan::Plan&) {
    return std::nullopt;
  }
  // The entry configuration of a plan source that names an entry.
  virtual std::optional<std::string> check_entry(const plan::Plan&) { return std::nullopt; }
  // What this host cannot present, and static sources not linked in.
  virtual std::optional<std::string> unsupported(const plan::Plan&) { return std::nullopt; }
  virtual std::optional<std::string> unlinked(const plan::Plan&) { return std::nullopt; }
  // The kernel document with the chosen measurer, the environment applied.
  virtual std::expected<std::shared_ptr<KernelDocument>, std::string> create_document(const TextMeasurer&,
                                                                                      const BootEnvironment&) {
    return std::make_shared<KernelDocument>();
  }
  // After the document: the delivery record handed to the linked delivery
  // adapter, the app's storage directories recorded, and a shared-secrets
  // object in the launch data told its text and asked once (its answer is
  // let go unused). Never fails the boot.
  virtual void launch_services(std::string_view /*manifest*/, const LaunchData&) {}
  // The runner's host hooks: told of a changed platform text, and handed
  // the shared launch state with the app identity.
  virtual void platform_changed(Runner&) {}
  virtual void launch_state(Runner&, std::string_view /*app*/) {}
  // The event state reads the manifest.
  virtual void events_read_manifest(Runner&, std::string_view /*manifest*/) {}
  // The settings of every linked module seam.
  virtual std::optional<std::string> validate_module_settings(Runner&) { return std::nullopt; }
  // Measured inputs the host set before the boot.
  virtual std::optional<std::string> read_measured_inputs(Runner&, std::string_view /*inputs*/) {
    return std::nullopt;
  }
};

// The manifest's "embedded"."trust" is the text "production".
bool production_trust(std::string_view manifest);

// The owner thread's reply mode: binary replies keep the last full frame,
// which an empty binary batch stands for.
struct ReplyThreadState {
  bool binary = false;
  std::optional<std::string> cached_frame;
};
ReplyThreadState& reply_thread_state();
// The two-byte empty binary batch.
inline constexpr std::string_view kEmptyBinaryBatch = "\x1B\x42";

// The reply of a host call with nothing to apply.
inline constexpr std::string_view kEmptyOpsReply = R"({"ops":[]})";

// A complete runtime built beside the current one, waiting to be adopted.
struct PreparedRuntime {
  std::unique_ptr<Runtime> runtime;
  // The session snapshot it was built against (none without a current
  // runtime).
  std::optional<std::string> snapshot;
  std::string first_reply;
  // The thread's cached last full frame, kept when the first reply was the
  // empty binary batch.
  std::optional<std::string> cached_frame;
  std::uint8_t mode = 0;  // 0 a boot from plan bytes, 1 a candidate
  bool module_generation = false;
  // The module generation may replace a runtime with pending work.
  bool force = false;
  PreparedRuntime() = default;
  PreparedRuntime(PreparedRuntime&&) = default;
  PreparedRuntime& operator=(PreparedRuntime&&) = default;
  ~PreparedRuntime() { drop_runtime(std::move(runtime)); }
};

// The host's slot for one runtime identifier.
struct HostSlot {
  std::unique_ptr<Runtime> current;
  // Emptying it tears its runtime down.
  std::optional<PreparedRuntime> prepared;
  // The snapshot of a runtime's outstanding state a preparation is built
  // against when the caller passes none.
  std::function<std::string(Runtime&)> snapshot_of;
  LaunchHooks launch_hooks;
  std::shared_ptr<LaunchStoreObject> launch_store;
  // The replaced runtime's closing operations (JSON objects).
  std::function<std::vector<std::string>(Runtime&)> closing_ops;
  // The host preferences text, applied to every runtime made current, and
  // a runtime's hooks for it.
  HostPreferences preferences;
  std::function<PreferenceHooks*(Runtime&)> preference_hooks;
  std::uint64_t number = 0;
  bool adapter_linked = false;
  std::optional<std::string> route_primary;
  std::optional<std::string> route_fallback;
  std::optional<double> fixed_ms;
  std::optional<double> fixed_offset;
  // The host's text engine (none: the built-in measurer) and its cell.
  std::shared_ptr<HostTextEngine> text_engine;
  std::shared_ptr<TextEngineCell> text_engine_cell;
  // Host settings: the display scale (none: 2.0), the geometry-facts mode
  // and measured inputs set before the boot.
  std::optional<double> scale;
  std::uint8_t geometry_mode = 0;
  std::optional<std::string> measured_inputs;
  std::shared_ptr<FrameSource> frame_source;
  // Host inputs queued for the current runtime; dropped when it is replaced.
  std::vector<std::string> pending_inputs;
};

// The measurer for a boot into the slot (the slot's engine cell is made on
// first use) and a fresh measurement cell.
struct ChosenMeasurer {
  std::shared_ptr<TextMeasurer> measurer;
  std::shared_ptr<MeasurementCell> cell;
};
ChosenMeasurer choose_text_measurer(HostSlot& slot);

struct BootInputs {
  std::string manifest = "{}";
  // The plan image the boot reads (none: the setup's plan is taken as it
  // is).
  std::optional<std::vector<std::uint8_t>> plan_image;
  // The window's size (the viewport facts are made from it).
  double width = 1;
  double height = 1;
  // The steps other layers own (none: the defaults).
  BootSteps* steps = nullptr;
  RunnerSetup setup;
  std::uint64_t nodes = 0;
  std::shared_ptr<TurnWork> work;
  std::atomic<std::uint64_t>* counter = nullptr;  // the process counter when null
  // Writes the first frame's reply (an empty operation list when unset).
  std::function<std::string(Runtime&)> first_frame;
  // The launch options' grants text and the app identity.
  std::string grants;
  // The host linked the activities module: the activities resources are
  // asked again once the record says so.
  bool activities_linked = false;
  std::vector<std::uint32_t> activity_rows;
  AskAgain ask_again;
  // The plan's nodes table, walked for a row of kind 13.
  std::optional<RowSource<NodeRow>> node_rows;
  // Pending requests answered from what the launch store preloaded.
  PreloadSource* preload = nullptr;
  PreloadRequests* preload_requests = nullptr;
  std::string preload_key;
  // The plan's design axes and the viewport's contrast preference; the run
  // mode starts from the replaced runtime's choices.
  std::vector<ModeAxis> axes;
  bool contrast_preferred = false;
  // Boot slot values and the router's launch (none: the plan has no slots
  // to fill); the replaced runtime's router slot name decides a reopen.
  LaunchHost* launch_host = nullptr;
  LaunchSlots launch_slots;
  // The sound and MIDI link and what the plan uses, for the boot's device
  // operations.
  DeviceLink* device_link = nullptr;
  DevicePlanFacts device_facts;
  // The first frame's language op.
  std::string effective_locale;
  std::string plan_language;
  std::vector<PlanLocale> locales;
};

// What a boot settled besides the runtime.
struct BootFacts {
  std::string route;
  std::optional<FixedTime> fixed;
  // The first reply, the replaced runtime's closing operations first.
  std::string reply;
};

// Boots into the slot: on success the new runtime is current (the replaced
// one carried its session over and was torn down); on failure the slot is
// as it was. The error text is "boot: " and the rendered error, or the
// compatibility-artifact text alone (which also empties the prepared slot).
std::expected<BootFacts, std::string> boot_into(HostSlot& slot, BootInputs inputs);
// The first frame's reply: the inputs' writer, else an operation list with
// the language op.
std::string first_reply(Runtime& rt, const BootInputs& inputs);
// `ops` joined in ahead of a JSON operation list's own operations.
std::string join_reply_ops(std::string_view reply, const std::vector<std::string>& ops);
// Makes `runtime` current, tearing the replaced one down and applying the
// host preferences to it.
void install_runtime(HostSlot& slot, std::unique_ptr<Runtime> runtime);
// Empties the prepared slot, then builds a runtime into it (against
// `snapshot`, or the current runtime's); on failure the slot stays empty.
std::expected<BootFacts, std::string> build_prepared(HostSlot& slot, BootInputs inputs, std::uint8_t mode,
                                                     std::optional<std::string> snapshot);

}  // namespace runner
