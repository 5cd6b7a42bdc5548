#pragma once
// The front end's object for one runtime: one method per runner entry point.
// Every method's body runs on the owner thread (see owner.h), calls one entry
// of the host call table and decodes its reply into a Batch, which goes back
// to the caller's thread. While `held` is set, calls made on the main thread
// answer the held batch and record their signature in `heldCalls`.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "front/core/asset_resolver.h"
#include "front/core/batch.h"
#include "front/core/event_values.h"
#include "front/core/host_calls.h"
#include "front/core/preferences.h"
#include "front/core/runtime_door.h"

namespace front::core {

class Runtime;

struct RuntimeHooks {
  std::function<Batch(std::span<const std::uint8_t> reply, AssetSource* assets)> decodeBatch;
  std::function<void(Runtime&, Batch&)> prepareBatch;
  std::function<void(bool animated)> prewarmIslands;
};

inline constexpr std::string_view kBusyOwnerError = "busy: the owner is waiting on this callback (KDR 1072 T5)";

class Runtime {
 public:
  enum class DueWork : std::uint32_t { replies = 2, first = 3, queues = 4, data = 5 };
  static std::optional<DueWork> due_work(std::uint32_t raw);

  // Creates the runtime in the host (on the owner thread) with these hooks.
  explicit Runtime(RuntimeHooks hooks);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  RuntimeId rt() const { return rt_; }
  bool destroyed() const { return destroyed_; }
  const std::shared_ptr<RuntimeDoor>& completions() const { return door_; }
  const RuntimeHooks& hooks() const { return hooks_; }

  // The fixed answers.
  static const Batch& held_batch();
  static const Batch& busy_batch();
  static const Batch& empty_batch();

  // The top layer's frames, sent before every main-thread batch call.
  struct LayerFrame {
    std::uint32_t node = 0;
    Rect frame;
    std::optional<Rect> clip;
  };
  struct TopLayerSnapshot {
    std::vector<LayerFrame> frames;
    std::optional<std::uint32_t> modal;
    std::optional<LayerFrame> backdrop;
  };
  std::function<TopLayerSnapshot()> topLayer;
  std::int64_t entered = 0;  // batch calls handed on from the main thread

  // What batch preparation keeps between batches (owner thread only).
  std::map<std::uint32_t, std::string> controlTypes;
  std::map<std::uint32_t, ControlRead> controlsRead;
  struct SplitAsk {
    std::uint32_t view = 0, retained = 0, results = 0;
  };
  std::optional<SplitAsk> splitAsked;
  std::pair<std::uint32_t, std::optional<Bytes>> splitReadJson{0, std::nullopt};
  // Starts a split list read (owner thread).
  SplitRead ask_split(std::uint32_t view, std::uint32_t retained, std::uint32_t results, std::uint64_t sequence);
  // Moves the retained count of the split read asked for (never waits).
  void move_split_retained(std::uint32_t view, std::uint32_t old_retained, std::uint32_t new_retained);
  // The reply bytes of the last call, copied.
  Bytes reply_bytes(std::uint32_t length);

  // Session state read by the calls.
  bool held = false;
  std::vector<std::string> heldCalls;
  std::function<void()> beforeEvent;
  AssetResolver* profileResolver = nullptr;  // also the asset root boots pass
  bool evaluatesFromDraw = false;
  ColorChannels colorChannels;
  std::uint32_t launchModes = 8;

  // Hold check: on the main thread, runs `beforeEvent` (unless skipped or
  // held) and refuses (recording the signature) while `held` is set.
  bool hold_check(std::string_view signature, bool skips_before_event);
  // Runs a body returning a reply length on the owner thread and decodes it.
  Batch batch_call(std::string_view signature, bool skips_before_event,
                   const std::function<std::uint32_t()>& body);

  // Boots, plans and the store.
  Batch boot(double width, double height);
  Batch boot_plan(std::span<const std::uint8_t> plan, double width, double height);
  Batch prepare_plan(std::span<const std::uint8_t> plan, double width, double height, std::uint64_t token);
  Batch prepare_module(std::span<const std::uint8_t> first, std::span<const std::uint8_t> module,
                       std::uint64_t token, std::span<const std::uint8_t> third, double width, double height,
                       bool let_go);
  Batch data_ready();
  Batch store_changed(bool retry_only);
  struct AdoptFailure {
    bool pending = false;
    bool requests = false;
  };
  // Checks every runtime's prepared plan, asks `accept` on the main thread,
  // then adopts them all, or none.
  static std::expected<std::vector<std::pair<Runtime*, Batch>>, AdoptFailure> adopt_prepared(
      const std::vector<Runtime*>& runtimes, const std::function<bool()>& accept);
  void release_module(const RuntimeLease& lease);
  void discard_prepared();
  void flush_styles();

  // Clock calls.
  Batch advance(double now, bool until_request);
  Batch land_due(DueWork work);
  Batch frame(double now, std::optional<double> wall, bool admitted);
  Batch tick(double now, std::optional<double> frame, bool present_only);
  // Facts.
  Batch set_preferences(Preferences preferences);
  Batch set_root_font_size(double size);
  Batch set_place(std::string_view locale, std::string_view time_zone, std::uint64_t seed,
                  std::string_view format_locale);
  Batch prefer_presented(std::optional<bool> value);
  Batch start_on_frame(bool flag, double at);
  Batch set_time(double epoch_at_zero, double utc_offset);
  // The place at launch; a runtime with nothing to report answers the empty batch.
  Batch set_launch_place(std::string_view locale, std::string_view time_zone, std::uint64_t seed,
                         std::string_view format_locale);
  Batch set_page(std::uint32_t state);
  Batch set_display_scale(double scale);
  Batch insets(double top, double right, double bottom, double left);
  // The title-bar area values; none passes no values.
  Batch titlebar_area(const std::optional<std::vector<double>>& values);
  Batch scheme(bool dark);
  Batch view_scheme(std::uint32_t scheme, bool dark);
  Batch text_ready(std::uint32_t index, std::uint32_t generation, std::uint64_t revision);
  struct Intrinsic {
    std::uint32_t node = 0;
    std::optional<std::pair<double, double>> size;
  };
  Batch intrinsics(const std::vector<Intrinsic>& entries);
  // Window and screen facts for the runtime (see view_change.h).
  Batch view(const struct ViewChange& change);
  // Input events for one node (press, hover, look motion, focus, blur,
  // focus events, beforeunload), through the one event entry.
  struct SplitRow {
    std::uint32_t row = 0, list = 0;
    std::optional<SplitItem> item;
  };
  struct Point {
    double x = 0, y = 0;
  };
  Batch press(std::uint32_t node, std::string_view held, std::optional<Point> at,
              const std::optional<PressInput>& input, const std::optional<SplitRow>& split_row, double now);
  Batch hover(std::uint32_t node, bool over, double now);
  Batch look_motion(std::uint32_t node, std::uint8_t states, double now);
  Batch focus(std::uint32_t node, double now);
  Batch blur(std::uint32_t node, double now);
  Batch focus_event(std::uint32_t node, bool entering, std::string_view target,
                    const std::optional<std::string>& related, bool within, double now);
  Batch beforeunload(std::uint32_t node, double now);
  Batch submit(std::uint32_t node, double now);
  Batch media(std::uint32_t node, std::string_view event, std::string_view payload, double now);
  Batch load(std::uint32_t node, double now);
  Batch message(std::uint32_t node, std::string_view text, double now);
  Batch key(std::uint32_t node, std::string_view key, bool up, bool capture, double now);
  Batch field_event(std::uint32_t node, std::uint32_t code, std::string_view text, double now);
  Batch checked(std::uint32_t node, bool checked, bool commit, double now);
  Batch close_event(std::uint32_t node, double now);
  Batch cancel(std::uint32_t node, double now);
  // Pointer, text and collection entries.
  Batch dblclick(std::uint32_t node, double now);
  Batch pointer(std::uint32_t node, PointerKind kind, const PointerSample& sample, double now);
  Batch clipboard(std::uint32_t node, std::uint32_t code, std::string_view text, double now);
  struct Rect4 {
    double x = 0, y = 0, width = 0, height = 0;
  };
  Batch selection_change(std::uint32_t node, std::string_view text, std::int64_t start, std::int64_t end,
                         const std::vector<Rect4>& rects, double now);
  Batch collection_feedback(std::span<const std::uint8_t> bytes, double now);
  static std::string selection_text(std::string_view text, std::int64_t start, std::int64_t end,
                                    const std::vector<Rect4>& rects);
  // Installed by a collections-capable module; none in this program.
  using CollectionFeedbackHook = std::uint32_t (*)(RuntimeId, std::int64_t length, double now);
  static void set_collection_feedback_hook(CollectionFeedbackHook hook);

  // Kit calls: field events with an optional selection, the segment grid and
  // block records.
  struct Selection {
    std::int64_t start = 0, end = 0;
    std::string direction;
  };
  Batch change(std::uint32_t node, std::string_view value, const std::optional<Selection>& selection, double now);
  Batch input(std::uint32_t node, std::string_view value, const std::optional<Selection>& selection, double now);
  Batch field_select(std::uint32_t node, const Selection& selection, std::string_view value, double now);
  Batch segments(std::string_view posture, std::uint32_t rows, std::uint32_t columns, const std::vector<Rect4>& rects);
  Batch resize_box(std::uint32_t node, std::optional<double> width, std::optional<double> height);
  Batch table_column_widths(const std::vector<std::pair<std::uint32_t, std::optional<double>>>& widths);
  Batch blocks(std::span<const std::uint8_t> bytes, std::string_view call_name);

  // Gestures.
  enum class SwipeKind : std::uint8_t { right, left, discrete };
  // Starts a motion hold: the payload of the reply's first hold operation
  // (the keyboard part decodes it into its hold record) and the batch. A
  // refused call answers no hold and the busy batch.
  struct HoldBegin {
    std::optional<ValueMap> hold;
    Batch batch;
  };
  HoldBegin hold_begin(std::uint32_t node, std::uint32_t property, double now);
  // Reports the system colours the runtime names: for each entry of its
  // names table and each appearance (0 light, 1 dark), the colour `resolve`
  // gives, as one 8-byte colour record.
  using Tint = std::array<double, 4>;
  using SystemColorResolver = std::function<std::optional<std::array<double, 4>>(
      std::string_view name, std::uint8_t appearance, std::uint8_t contrast, const std::optional<Tint>& tint)>;
  Batch report_colors(const std::optional<std::array<Tint, 2>>& tints, const SystemColorResolver& resolve);
  // A control's facts as the runtime answers them (the native controls and
  // the scroll views decode them); none when the call was refused.
  enum class ControlQuery : std::uint8_t { buttonFace, selectMenu, radioGroup };
  std::optional<Bytes> control_reply(ControlQuery query, std::uint32_t node);
  std::optional<Bytes> role_keys_reply(std::uint32_t node, std::optional<std::uint32_t> number,
                                       std::optional<std::string_view> text);
  // One measuring entry with one argument; none for a NaN or an infinity
  // (or a refused call).
  using MeasureEntry = double (*)(RuntimeId, double argument);
  std::optional<double> measure_value(MeasureEntry entry, double argument);
  Batch hold_update(std::uint64_t token, double x, double y, double now, std::optional<double> at);
  Batch hold_end(std::uint64_t token, bool cancel, bool measured, double vx, double vy, double now,
                 std::optional<double> at);
  bool hold_alive(std::uint64_t token);
  Batch swipe(std::uint32_t node, SwipeKind kind, double now);
  Batch history_swipe(std::uint32_t node, std::string_view phase, std::string_view direction, double amount,
                      Point client, double now);
  Batch refresh(std::uint32_t node, double now);
  Batch pan(std::uint32_t node, double dx, double dy, double now);
  Batch pan_release(std::uint32_t node, double vx, double vy, double now);
  void pan_sample(bool reset, double x, double y, double t);
  std::pair<double, double> pan_velocity(double t);

  // Scrolling: `scrolled` never waits and is never refused.
  void scrolled(std::optional<std::uint32_t> node, double left, double top, bool observing);
  Batch timeline_scrolled(std::optional<std::uint32_t> node, double left, double top);
  Batch scroll(std::uint32_t node, const std::vector<double>& metrics, double now);
  Batch scrollend(std::uint32_t node, double now);
  Batch scrolldragstart(std::uint32_t node, double now);
  Batch scrolldragend(std::uint32_t node, Point velocity, std::optional<Point> target, double now);
  static std::string float_list(const std::vector<double>& values);
  static std::string press_text(std::string_view held, std::optional<Point> at, const std::optional<PressInput>& input);
  static std::string focus_text(std::string_view target, const std::optional<std::string>& related, bool within);
  // Answers whether the event counts as an act (bit 31 of the event code).
  std::function<bool()> marksAct;

  Batch event(std::uint32_t node, std::uint32_t kind, std::string_view payload, double now);
  // Navigation: the back entries take route entry keys as decimal text and
  // answer none when a key is not one.
  std::optional<Batch> host_back(std::string_view key, double now);
  std::optional<Batch> host_back(std::string_view from, std::string_view to, double now);
  Batch host_root(std::string_view path, double now);
  Batch host_go(std::string_view path, double now);
  Batch host_forward(std::uint32_t node, double now);
  // A text beginning with U+0000 goes to the router as a path (code 72), with
  // U+0001 as a command (76); any other is a plain navigate event (14).
  Batch navigate(std::uint32_t node, std::string_view text, double now);
  Batch fire_native_timer(const NativeTimerWake& wake, double now);
  Batch timer_waits(std::uint32_t kinds, double cutoff, std::uint32_t mode);
  void timer_waits_async(std::uint32_t kinds, double cutoff, std::function<void(RuntimeCompletion)> done);
  void fire_native_timer_async(NativeTimerWake wake, double now, std::function<void(RuntimeCompletion)> done);

  // The frame call that does not wait: advances on the owner thread and hands
  // the batch (with the frame's work timing) to `done` there.
  void advance_async(double now, std::optional<double> frame, bool admitted, std::uint64_t capture,
                     bool measure_frame, std::function<void(RuntimeCompletion)> done);
  // Pumps finished outside work without waiting; the batch reaches `done`.
  void pump_async(double now, std::function<void(RuntimeCompletion)> done);
  Batch fulfill_surface(std::uint64_t request, std::uint32_t kind, std::span<const std::uint8_t> body, double now);
  bool pump_has(std::uint64_t request);
  // Asynchronous tick: takes a lease now, posts the step to the owner and
  // delivers its completion there (the held batch when the lease went stale).
  void tick_async(double now, std::function<void(RuntimeCompletion)> done) {
    tick_async(now, std::nullopt, std::nullopt, false, false, std::move(done));
  }
  void tick_async(double now, std::optional<double> frame, std::optional<std::uint64_t> capture, bool measure_frame,
                  bool present_only, std::function<void(RuntimeCompletion)> done);
  // Runs the calls as one owner job, each only while the lease holds, with
  // one completion per call in order.
  void later(std::vector<std::function<Batch(Runtime&)>> calls, std::function<void(RuntimeCompletion)> done);
  void frame_presented();
  // Runs `count` steps on the owner thread, each only while `lease` is current.
  std::int64_t complete_steps(std::int64_t count, bool held_call, const RuntimeLease& lease,
                              const std::function<Batch(std::int64_t)>& step,
                              const std::function<void(RuntimeCompletion)>& done);

  // Owner-thread setters: one hop each, no hold check; a refused hop does
  // nothing and answers false.
  struct TextEngineCallbacks {
    HostCalls::Callback measure = nullptr;  // none uninstalls the engine's callbacks
    HostCalls::Callback localeFormat = nullptr;  // the date-text callback
    HostCalls::Callback lineBottoms = nullptr;
    HostCalls::Callback inlineBox = nullptr;
    HostCalls::Callback paragraphAtWidth = nullptr;
    HostCalls::Callback textShape = nullptr;
    HostCalls::Callback symbolMeasure = nullptr;
  };
  // Installs the measurement callback with its context, the locale callback
  // always, and the line-bottoms, inline-box, paragraph, shaping and symbol
  // callbacks only beside a measurement callback (they share its context).
  bool set_text_engine(const TextEngineCallbacks& callbacks, void* context);
  // Installs the hook through which the runtime passes font-face declarations.
  bool set_batch_hook(HostCalls::Callback callback, void* context);

  // Direct calls: no hold check; a fixed answer when refused.
  void set_time_base(double epoch_at_zero, double utc_offset);
  void mark_foreground();
  bool prefers_presented();
  void set_native_declarations(const std::vector<std::string>& lines);
  std::optional<ValueMap> platform_query(std::string_view text, bool flag);
  bool module_send(std::string_view text);
  // Sends a request to the data object; every call is answered through the
  // completion, by the runtime or with the busy reply.
  void call_async(std::string_view request, HostCalls::AsyncCompletion completion, void* context);
  static constexpr std::string_view kCallAsyncBusy = R"({"error":"InvalidStateError","message":"the runtime is busy"})";
  // Router questions and launch facts (no batch; a fallback when refused).
  std::string url_location(std::string_view url);
  std::optional<std::string> handler_location(std::string_view url, std::string_view scheme,
                                              std::string_view handler);
  bool route_matches(std::string_view path);
  std::optional<bool> one_location();
  std::optional<std::string> route_beneath(std::string_view key);
  std::optional<std::string> route_entry_text(std::string_view key);
  std::optional<std::string> back_entry_text();
  std::optional<std::string> route_title();
  void set_launch_location(std::string_view location);
  void set_launch_window(std::string_view name, bool rooted);
  void restore_window_state(const std::map<std::string, std::string>& values);
  void set_layout_direction(std::optional<bool> right_to_left);
  void set_route_flag(bool flag);
  std::string launchWindowName = "main";
  bool launchWindowRooted = false;

  // Calls through the core exports.
  Batch module_event(std::string_view text);
  Batch share(std::string_view text, double now);
  Batch land_share();

  // Calls whose replies are JSON text or objects, and fire-and-forget ones.
  using TextEntry = std::uint32_t (*)(RuntimeId, std::uint32_t staged);
  std::string text_call(TextEntry entry, std::string_view argument);
  // Queued without waiting; the completion (on the owner thread) gets the
  // text, or none when the runtime was reset or destroyed meanwhile, the
  // owner's started count and the media time in seconds.
  void text_call_later(TextEntry entry, std::string argument,
                       std::function<void(std::optional<std::string>, std::uint64_t, double)> done);
  ValueMap dictionary_call(const ValueMap& object);
  void answer(const ValueMap& object);
  void post_module_event(const ValueMap& object);
  void send_text_answer(std::vector<std::uint8_t> bytes);
  void send_text_ready(std::string text);
  // A diagnostic line for the runtime's log; never waits, never refused.
  void tell(std::string text);
  void host_log(std::string_view line) { tell(std::string(line)); }
  // Host options; put off rather than refused inside a main call.
  void set_options(bool first, bool second);
  // Closes the door and destroys the runtime on the owner thread (put off
  // rather than refused inside a main call). A second call does nothing.
  void destroy();

 private:
  Batch decode_reply(std::uint32_t length);
  // The reply's first `length` bytes as text (ill-formed UTF-8 replaced).
  std::string reply_text(std::uint32_t length);
  std::uint32_t stage(std::span<const std::uint8_t> bytes);
  Batch owner_batch(const std::function<Batch()>& body);
  void apply_top_layer(const TopLayerSnapshot& snapshot);
  Batch renew_door(Batch reply);
  // After every boot (held ones too): the draw-evaluation flag and the
  // islands prewarm.
  Batch boot_epilogue(Batch b);
  // Takes a lease and the hold check now, then runs one step on the owner
  // thread and delivers its completion there.
  void post_step(std::string_view signature, std::function<Batch()> step, std::function<void(RuntimeCompletion)> done,
                 bool skips_before_event = false);
  // One event through the event entry: the code or-ed with the act bit,
  // the text staged (none: length 0; an empty text resets the input).
  Batch event_call(std::string_view signature, std::uint32_t node, std::uint32_t code,
                   const std::optional<std::string>& text, double now);

  RuntimeId rt_ = 0;
  bool destroyed_ = false;
  std::shared_ptr<RuntimeDoor> door_ = RuntimeDoor::make();
  RuntimeHooks hooks_;
  std::mutex sequence_lock_;
  std::uint64_t sequence_ = 0;
};

}  // namespace front::core
