#include "front/core/runtime.h"

#include <bit>
#include <cmath>
#include <chrono>
#include <cstring>
#include <limits>

#include "base/fault.h"
#include "base/utf.h"
#include "front/core/core_exports.h"
#include "front/core/host_phases.h"
#include "front/core/owner.h"
#include "front/core/runtime_log.h"
#include "front/core/view_change.h"
#include "num/float_text.h"
#include "platform/dispatch/main_queue.h"

namespace front::core {
namespace {

const HostCalls& calls() { return host_calls(); }

// An entry the installed table lacks answers as a runtime that is gone.
std::uint32_t missing_entry() { return 0; }

double media_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
constexpr std::string_view kBusyText = "{\"error\":\"busy: the owner is waiting on this callback (KDR 1072 T5)\"}";

}  // namespace

std::optional<Runtime::DueWork> Runtime::due_work(std::uint32_t raw) {
  if (raw >= 2 && raw <= 5) return static_cast<DueWork>(raw);
  return std::nullopt;
}

const Batch& Runtime::held_batch() {
  static const Batch b = [] {
    Batch h;
    h.held = true;
    return h;
  }();
  return b;
}

const Batch& Runtime::busy_batch() {
  static const Batch b = [] {
    Batch h;
    h.busy = true;
    h.error = std::string(kBusyOwnerError);
    return h;
  }();
  return b;
}

const Batch& Runtime::empty_batch() {
  static const Batch b;
  return b;
}

Runtime::Runtime(RuntimeHooks hooks) : hooks_(std::move(hooks)) {
  Owner::shared().perform_void([this] {
    if (!calls().create) return;
    rt_ = calls().create();
    if (calls().set_log_sink) calls().set_log_sink(rt_, &runtime_log_sink);
    if (calls().set_options) calls().set_options(rt_, launchModes);
  });
}

Runtime::~Runtime() {
  destroy();
  // Jobs queued for this runtime (asynchronous steps, scroll reports, log
  // lines) run before a job queued now, so waiting for one lets none of them
  // outlive the object. On the owner thread, or inside a main call, there is
  // nothing to wait on: the owner of a runtime releases it from elsewhere.
  auto& owner = Owner::shared();
  if (!owner.on_owner_thread() && !owner.main_call_pending()) owner.perform_void([] {});
}

bool Runtime::hold_check(std::string_view signature, bool skips_before_event) {
  if (!platform::dispatch::is_main_thread()) return false;
  if (!skips_before_event && !held && beforeEvent) beforeEvent();
  if (!held) return false;
  heldCalls.emplace_back(signature);
  return true;
}

Batch Runtime::owner_batch(const std::function<Batch()>& body) {
  if (!platform::dispatch::is_main_thread()) return Owner::shared().perform<Batch>(body, [] { return busy_batch(); });
  ++entered;
  TopLayerSnapshot snapshot = topLayer ? topLayer() : TopLayerSnapshot{};
  return Owner::shared().perform<Batch>(
      [&] {
        apply_top_layer(snapshot);
        return body();
      },
      [] { return busy_batch(); });
}

void Runtime::apply_top_layer(const TopLayerSnapshot& s) {
  if (!calls().set_top_layer) return;
  if (s.frames.empty() && !s.modal && !s.backdrop) {
    calls().set_top_layer(rt_, nullptr, nullptr, nullptr, 0, 0xFFFFFFFFu, 0, nullptr);
    return;
  }
  auto put = [](std::vector<double>& out, const Rect& r) {
    out.insert(out.end(), {r.x, r.y, r.width, r.height});
  };
  auto put_clip = [&](std::vector<double>& out, const std::optional<Rect>& c) {
    if (c) {
      put(out, *c);
    } else {
      out.insert(out.end(), {std::nan(""), 0, 0, 0});
    }
  };
  std::vector<std::uint32_t> nodes;
  std::vector<double> frames, clips, backdrop;
  for (const auto& f : s.frames) {
    nodes.push_back(f.node);
    put(frames, f.frame);
    put_clip(clips, f.clip);
  }
  if (s.backdrop) {
    put(backdrop, s.backdrop->frame);
    put_clip(backdrop, s.backdrop->clip);
  }
  calls().set_top_layer(rt_, nodes.data(), frames.data(), clips.data(), static_cast<std::uint32_t>(nodes.size()),
                        s.modal.value_or(0xFFFFFFFFu), s.backdrop ? s.backdrop->node : 0,
                        s.backdrop ? backdrop.data() : nullptr);
}

Batch Runtime::batch_call(std::string_view signature, bool skips_before_event,
                          const std::function<std::uint32_t()>& body) {
  if (hold_check(signature, skips_before_event)) return held_batch();
  return owner_batch([&] { return decode_reply(body()); });
}

std::uint32_t Runtime::stage(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || !calls().input) return 0;
  std::uint8_t* at = calls().input(rt_, static_cast<std::uint32_t>(bytes.size()));
  if (!at) return 0;
  std::memcpy(at, bytes.data(), bytes.size());
  return static_cast<std::uint32_t>(bytes.size());
}

Batch Runtime::decode_reply(std::uint32_t length) {
  const std::uint8_t* bytes = calls().reply ? calls().reply(rt_) : nullptr;
  std::span<const std::uint8_t> reply(bytes, bytes ? length : 0);
  Batch b = hooks_.decodeBatch ? hooks_.decodeBatch(reply, profileResolver)
                               : Batch::decode(reply, colorChannels ? &colorChannels : nullptr, profileResolver);
  {
    std::lock_guard lock(sequence_lock_);
    b.sequence = ++sequence_;
  }
  if (hooks_.prepareBatch) hooks_.prepareBatch(*this, b);
  return b;
}

Batch Runtime::renew_door(Batch reply) {
  if (!reply.error && !reply.busy && !reply.held && !reply.pending) {
    door_->move_on();
    if (!reply.replacesTree) {
      splitAsked.reset();
      splitReadJson = {0, std::nullopt};
      reply.split.reset();
    }
  }
  return reply;
}

namespace {
// The asset root a directory resolver serves; none for listed assets.
std::string root_path(const AssetResolver* r) {
  if (!r || r->has_names()) return {};
  return r->root().string();
}
const std::uint8_t* bytes_of(const std::string& s) {
  return s.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(s.data());
}
}  // namespace

Batch Runtime::boot_epilogue(Batch b) {
  bool evaluates = Owner::shared().perform<bool>(
      [&] { return calls().evaluates_from_draw && calls().evaluates_from_draw(rt_) != 0; }, [] { return false; });
  std::uint8_t islands = 0;
  if (auto& facts = CoreExports::shared().animationFacts) {
    islands = Owner::shared().perform<std::uint8_t>([&] { return facts(rt_) ? 1 : 0; }, [] { return 0; });
  }
  evaluatesFromDraw = evaluates;
  if (hooks_.prewarmIslands) hooks_.prewarmIslands(islands != 0);
  return b;
}

Batch Runtime::boot(double width, double height) {
  std::string root = root_path(profileResolver);
  Batch b;
  if (hold_check("boot(width:height:)", false)) {
    b = held_batch();
  } else {
    b = owner_batch([&] {
      std::uint32_t n = calls().boot ? calls().boot(rt_, bytes_of(root), static_cast<std::uint32_t>(root.size()),
                                                    static_cast<float>(width), static_cast<float>(height))
                                     : 0;
      return renew_door(decode_reply(n));
    });
  }
  return boot_epilogue(std::move(b));
}

Batch Runtime::boot_plan(std::span<const std::uint8_t> plan, double width, double height) {
  std::string root = root_path(profileResolver);
  Batch b;
  if (hold_check("bootPlan(_:width:height:)", false)) {
    b = held_batch();
  } else {
    b = owner_batch([&] {
      auto n = stage(plan);
      std::uint32_t len = calls().boot_plan
                              ? calls().boot_plan(rt_, n, bytes_of(root), static_cast<std::uint32_t>(root.size()),
                                                  static_cast<float>(width), static_cast<float>(height))
                              : 0;
      return renew_door(decode_reply(len));
    });
  }
  return boot_epilogue(std::move(b));
}

Batch Runtime::prepare_plan(std::span<const std::uint8_t> plan, double width, double height, std::uint64_t token) {
  std::string root = root_path(profileResolver);
  return batch_call("preparePlan(_:width:height:token:)", false, [&] {
    auto n = stage(plan);
    return calls().prepare_plan ? calls().prepare_plan(rt_, token, n, bytes_of(root),
                                                       static_cast<std::uint32_t>(root.size()),
                                                       static_cast<float>(width), static_cast<float>(height))
                                : missing_entry();
  });
}

Batch Runtime::prepare_module(std::span<const std::uint8_t> first, std::span<const std::uint8_t> module,
                              std::uint64_t token, std::span<const std::uint8_t> third, double width, double height,
                              bool let_go) {
  std::string root = root_path(profileResolver);
  std::vector<std::uint8_t> blocks(first.begin(), first.end());
  blocks.insert(blocks.end(), module.begin(), module.end());
  blocks.insert(blocks.end(), third.begin(), third.end());
  return batch_call("prepareModule(_:module:token:width:height:letGo:)", false, [&] {
    stage(blocks);
    return calls().prepare_module
               ? calls().prepare_module(rt_, token, static_cast<std::uint32_t>(first.size()),
                                        static_cast<std::uint32_t>(module.size()),
                                        static_cast<std::uint32_t>(third.size()), let_go ? 1 : 0, bytes_of(root),
                                        static_cast<std::uint32_t>(root.size()), static_cast<float>(width),
                                        static_cast<float>(height))
               : missing_entry();
  });
}

Batch Runtime::data_ready() {
  return batch_call("dataReady()", false,
                    [&] { return calls().activate_data ? calls().activate_data(rt_) : missing_entry(); });
}

Batch Runtime::store_changed(bool retry_only) {
  return batch_call("storeChanged(retryOnly:)", false, [&] {
    return calls().store_changed ? calls().store_changed(rt_, retry_only ? 1 : 0) : missing_entry();
  });
}

std::expected<std::vector<std::pair<Runtime*, Batch>>, Runtime::AdoptFailure> Runtime::adopt_prepared(
    const std::vector<Runtime*>& runtimes, const std::function<bool()>& accept) {
  using Result = std::expected<std::vector<std::pair<Runtime*, Batch>>, AdoptFailure>;
  return Owner::shared().perform<Result>(
      [&]() -> Result {
        AdoptFailure failure;
        bool refused = false;
        for (Runtime* r : runtimes) {
          Batch b = r->decode_reply(calls().prepared_ready ? calls().prepared_ready(r->rt_) : 0);
          if (b.error || b.pending) refused = true;
          failure.pending = failure.pending || b.pending || b.requests;
          failure.requests = failure.requests || b.requests;
        }
        if (refused) return std::unexpected(failure);
        bool accepted = false;
        Owner::shared().on_main([&] { accepted = accept(); });
        if (!accepted) return std::unexpected(AdoptFailure{});
        std::vector<std::pair<Runtime*, Batch>> out;
        for (Runtime* r : runtimes) {
          Batch b = r->decode_reply(calls().adopt_plan ? calls().adopt_plan(r->rt_) : 0);
          out.emplace_back(r, r->renew_door(std::move(b)));
        }
        return out;
      },
      [] { return Result(std::unexpected(AdoptFailure{})); });
}

void Runtime::release_module(const RuntimeLease& lease) {
  Owner::shared().perform_void([&] {
    if (RuntimeDoor::is_current(lease, door_) && calls().release_module) calls().release_module(rt_);
  });
}

void Runtime::discard_prepared() {
  Owner::shared().perform_void([&] {
    if (calls().discard_prepared) calls().discard_prepared(rt_);
  });
}

bool Runtime::set_text_engine(const TextEngineCallbacks& callbacks, void* context) {
  return Owner::shared().perform_void([&] {
    const auto& c = calls();
    const bool engine = callbacks.measure != nullptr;
    if (c.set_text_engine) c.set_text_engine(rt_, callbacks.measure, context);
    if (c.set_locale_callback) c.set_locale_callback(rt_, callbacks.localeFormat);
    if (c.set_line_bottoms_callback) c.set_line_bottoms_callback(rt_, engine ? callbacks.lineBottoms : nullptr);
    if (c.set_inline_box_callback) c.set_inline_box_callback(rt_, engine ? callbacks.inlineBox : nullptr);
    if (c.set_text_callback_runs) c.set_text_callback_runs(rt_, engine ? callbacks.paragraphAtWidth : nullptr);
    if (c.set_text_callback_lines) c.set_text_callback_lines(rt_, engine ? callbacks.textShape : nullptr);
    if (c.set_text_context) c.set_text_context(rt_, engine ? callbacks.symbolMeasure : nullptr);
  });
}

bool Runtime::set_batch_hook(HostCalls::Callback callback, void* context) {
  return Owner::shared().perform_void([&] {
    if (calls().set_batch_hook) calls().set_batch_hook(rt_, callback, context);
  });
}

void Runtime::flush_styles() {
  RuntimeId id = rt_;
  Owner::shared().post([id] {
    if (calls().flush_styles) calls().flush_styles(id);
  });
}

Batch Runtime::advance(double now, bool until_request) {
  Batch b = batch_call("advance(now:untilRequest:)", false, [&] {
    return calls().advance ? calls().advance(rt_, until_request ? 1 : 0, now) : missing_entry();
  });
  if (!b.held && !b.busy) b.clockWork = Batch::ClockWork::advance;
  return b;
}

Batch Runtime::land_due(DueWork work) {
  Batch b = batch_call("landDue(_:)", false, [&] {
    return calls().advance ? calls().advance(rt_, static_cast<std::uint32_t>(work), 0.0) : missing_entry();
  });
  if (!b.held && !b.busy) b.clockWork = Batch::ClockWork::advance;
  return b;
}

Batch Runtime::frame(double now, std::optional<double> wall, bool admitted) {
  Batch b = batch_call("frame(now:wall:admitted:)", false, [&]() -> std::uint32_t {
    if (admitted) return calls().frame_admitted ? calls().frame_admitted(rt_, now, wall.value_or(now)) : 0;
    if (!wall) return calls().frame ? calls().frame(rt_, now) : 0;
    return calls().frame_wall ? calls().frame_wall(rt_, now, *wall) : 0;
  });
  if (!b.held && !b.busy) b.clockWork = Batch::ClockWork::advance;
  return b;
}

Batch Runtime::tick(double now, std::optional<double> frame, bool present_only) {
  Batch b = batch_call("tick(now:frame:presentOnly:)", present_only, [&]() -> std::uint32_t {
    if (frame) return calls().tick_frame ? calls().tick_frame(rt_, now, *frame) : 0;
    return calls().tick ? calls().tick(rt_, now) : 0;
  });
  if (!b.held && !b.busy) b.clockWork = Batch::ClockWork::tick;
  return b;
}

namespace {

std::string place_text(std::string_view locale, std::string_view time_zone, std::uint64_t seed,
                       std::string_view format_locale) {
  std::string place;
  place.append(locale).push_back('\0');
  place.append(time_zone).push_back('\0');
  place.append(std::to_string(seed)).push_back('\0');
  place.append(format_locale);
  return place;
}

std::span<const std::uint8_t> text_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Batch Runtime::set_preferences(Preferences preferences) {
  return batch_call("setPreferences(_:)", true, [&] {
    return calls().set_preferences ? calls().set_preferences(rt_, preferences.rawValue) : missing_entry();
  });
}

Batch Runtime::set_root_font_size(double size) {
  return batch_call("setRootFontSize(_:)", true, [&] {
    return calls().set_root_font_size ? calls().set_root_font_size(rt_, size) : missing_entry();
  });
}

Batch Runtime::set_place(std::string_view locale, std::string_view time_zone, std::uint64_t seed,
                         std::string_view format_locale) {
  std::string place = place_text(locale, time_zone, seed, format_locale);
  return batch_call("setPlace(locale:timeZone:seed:formatLocale:)", true, [&] {
    auto n = stage(text_bytes(place));
    return calls().set_place ? calls().set_place(rt_, n) : missing_entry();
  });
}

Batch Runtime::start_on_frame(bool flag, double at) {
  return batch_call("startOnFrame(_:at:)", false, [&] {
    return calls().start_on_frame ? calls().start_on_frame(rt_, flag ? 1 : 0, at) : missing_entry();
  });
}

Batch Runtime::set_time(double epoch_at_zero, double utc_offset) {
  return batch_call("setTime(epochAtZero:utcOffset:)", true, [&] {
    return calls().set_time ? calls().set_time(rt_, epoch_at_zero, utc_offset) : missing_entry();
  });
}

Batch Runtime::set_launch_place(std::string_view locale, std::string_view time_zone, std::uint64_t seed,
                                std::string_view format_locale) {
  std::string place = place_text(locale, time_zone, seed, format_locale);
  if (hold_check("setLaunchPlace(locale:timeZone:seed:formatLocale:)", false)) return held_batch();
  return owner_batch([&] {
    auto n = stage(text_bytes(place));
    std::uint32_t length = calls().set_launch_place ? calls().set_launch_place(rt_, n) : missing_entry();
    return length == 0 ? Batch{} : decode_reply(length);
  });
}

Batch Runtime::set_page(std::uint32_t state) {
  return batch_call("setPage(_:)", true, [&] {
    return calls().page_state ? calls().page_state(rt_, state) : missing_entry();
  });
}

Batch Runtime::set_display_scale(double scale) {
  return batch_call("setDisplayScale(_:)", true, [&] {
    return calls().set_display_scale ? calls().set_display_scale(rt_, scale) : missing_entry();
  });
}

Batch Runtime::insets(double top, double right, double bottom, double left) {
  return batch_call("insets(top:right:bottom:left:)", true, [&] {
    return calls().set_insets ? calls().set_insets(rt_, static_cast<float>(top), static_cast<float>(right),
                                                   static_cast<float>(bottom), static_cast<float>(left))
                              : missing_entry();
  });
}

Batch Runtime::titlebar_area(const std::optional<std::vector<double>>& values) {
  std::vector<float> narrowed;
  if (values) narrowed.assign(values->begin(), values->end());
  base::check(narrowed.size() <= std::numeric_limits<std::uint32_t>::max(),
              "title-bar area: more values than a call can pass");
  return batch_call("titlebarArea(_:)", false, [&] {
    return calls().set_titlebar
               ? calls().set_titlebar(rt_, narrowed.empty() ? nullptr : narrowed.data(),
                                      static_cast<std::uint32_t>(narrowed.size()))
               : missing_entry();
  });
}

Batch Runtime::scheme(bool dark) {
  return batch_call("scheme(dark:)", true, [&] {
    return calls().set_active ? calls().set_active(rt_, dark ? 1 : 0) : missing_entry();
  });
}

Batch Runtime::view_scheme(std::uint32_t scheme, bool dark) {
  return batch_call("viewScheme(_:dark:)", true, [&] {
    return calls().set_color_scheme ? calls().set_color_scheme(rt_, scheme, dark ? 1 : 0) : missing_entry();
  });
}

Batch Runtime::text_ready(std::uint32_t index, std::uint32_t generation, std::uint64_t revision) {
  return batch_call("textReady(index:generation:revision:)", true, [&] {
    return calls().text_revision ? calls().text_revision(rt_, index, generation, revision) : missing_entry();
  });
}

Batch Runtime::prefer_presented(std::optional<bool> value) {
  std::uint8_t v = value ? (*value ? 1 : 0) : 2;
  return batch_call("preferPresented(_:)", true, [&] {
    return calls().prefer_presented ? calls().prefer_presented(rt_, v) : missing_entry();
  });
}

Batch Runtime::intrinsics(const std::vector<Intrinsic>& entries) {
  std::vector<std::uint8_t> records;
  records.reserve(entries.size() * 12);
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) records.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  for (const auto& e : entries) {
    put32(e.node);
    put32(std::bit_cast<std::uint32_t>(e.size ? static_cast<float>(e.size->first) : 0.0f));
    put32(std::bit_cast<std::uint32_t>(e.size ? static_cast<float>(e.size->second) : 0.0f));
  }
  HostPhases::shared().count(HostPhases::Operation::intrinsicReports, static_cast<std::int64_t>(entries.size()));
  HostPhases::shared().count(HostPhases::Operation::intrinsicLayoutRequests, 1);
  return batch_call("intrinsics(_:)", true, [&] {
    auto n = stage(records);
    return calls().intrinsics ? calls().intrinsics(rt_, n) : missing_entry();
  });
}

Batch Runtime::view(const ViewChange& change) {
  std::vector<std::uint8_t> message = change.message();
  return batch_call("view(_:)", true, [&] {
    auto n = stage(message);
    return calls().view_change ? calls().view_change(rt_, n) : missing_entry();
  });
}

namespace {
void shortest(std::string& out, double d) { num::fmt_f64_debug(out, d); }
}  // namespace

std::string Runtime::press_text(std::string_view held, std::optional<Point> at, const std::optional<PressInput>& input) {
  std::string input_part;
  if (input) input_part = "," + std::to_string(input->detail()) + "," + input->pointer_type();
  std::string out;
  if (at) {
    shortest(out, at->x);
    out += ',';
    shortest(out, at->y);
    out += ',';
    out.append(held);
    out += input_part;
  } else if (input) {
    out = "0,0,";
    out.append(held);
    out += input_part;
  } else {
    out.append(held);
  }
  return out;
}

std::string Runtime::focus_text(std::string_view target, const std::optional<std::string>& related, bool within) {
  std::string out = std::to_string(target.size()) + ":";
  out.append(target);
  if (related) {
    out += within ? "2" : "1";
    out += *related;
  } else {
    out += "0";
  }
  return out;
}

namespace {
constexpr std::uint32_t kActBit = 0x80000000u;
}

Batch Runtime::press(std::uint32_t node, std::string_view held, std::optional<Point> at,
                     const std::optional<PressInput>& input, const std::optional<SplitRow>& split_row, double now) {
  std::string text = press_text(held, at, input);
  if (hold_check("press(_:held:at:input:splitRow:now:)", false)) return held_batch();
  return owner_batch([&] {
    std::optional<bool> writes_router;
    if (split_row) {
      std::uint32_t a = calls().press_state ? calls().press_state(rt_, split_row->row) : 0;
      writes_router = a == 1 ? std::optional<bool>(true) : a == 2 ? std::nullopt : std::optional<bool>(false);
    }
    std::uint32_t code = 0 | (marksAct && marksAct() ? kActBit : 0);
    auto n = stage({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    Batch b = decode_reply(calls().event ? calls().event(rt_, node, code, n, now) : 0);
    b.splitPress.reset();
    if (split_row) b.splitPress = SplitPress{split_row->row, split_row->list, writes_router, split_row->item};
    return b;
  });
}

Batch Runtime::event_call(std::string_view signature, std::uint32_t node, std::uint32_t code,
                          const std::optional<std::string>& text, double now) {
  return batch_call(signature, false, [&] {
    std::uint32_t n = 0;
    if (text) {
      if (text->empty()) {
        if (calls().input) calls().input(rt_, 0);  // resets the input buffer
      } else {
        n = stage({reinterpret_cast<const std::uint8_t*>(text->data()), text->size()});
      }
    }
    std::uint32_t marked = code | (marksAct && marksAct() ? kActBit : 0);
    return calls().event ? calls().event(rt_, node, marked, n, now) : missing_entry();
  });
}

Batch Runtime::hover(std::uint32_t node, bool over, double now) {
  return event_call("hover(_:over:now:)", node, over ? 2 : 3, std::nullopt, now);
}
Batch Runtime::look_motion(std::uint32_t node, std::uint8_t states, double now) {
  return event_call("lookMotion(_:states:now:)", node, 64, std::to_string(states), now);
}
Batch Runtime::focus(std::uint32_t node, double now) { return event_call("focus(_:now:)", node, 4, std::nullopt, now); }
Batch Runtime::blur(std::uint32_t node, double now) { return event_call("blur(_:now:)", node, 5, std::nullopt, now); }
Batch Runtime::focus_event(std::uint32_t node, bool entering, std::string_view target,
                           const std::optional<std::string>& related, bool within, double now) {
  return event_call("focusEvent(_:entering:target:related:within:now:)", node, entering ? 46 : 47,
                    focus_text(target, related, within), now);
}
Batch Runtime::beforeunload(std::uint32_t node, double now) {
  return event_call("beforeunload(_:now:)", node, 36, std::nullopt, now);
}
Batch Runtime::submit(std::uint32_t node, double now) { return event_call("submit(_:now:)", node, 7, std::nullopt, now); }
Batch Runtime::media(std::uint32_t node, std::string_view event, std::string_view payload, double now) {
  std::string text(event);
  text += '\n';
  text.append(payload);
  return event_call("media(_:event:payload:now:)", node, 19, text, now);
}
Batch Runtime::load(std::uint32_t node, double now) { return event_call("load(_:now:)", node, 8, std::nullopt, now); }
Batch Runtime::message(std::uint32_t node, std::string_view text, double now) {
  return event_call("message(_:_:now:)", node, 9, std::string(text), now);
}
Batch Runtime::key(std::uint32_t node, std::string_view key, bool up, bool capture, double now) {
  return event_call("key(_:_:up:capture:now:)", node, capture ? 44 : up ? 43 : 6, std::string(key), now);
}
Batch Runtime::field_event(std::uint32_t node, std::uint32_t code, std::string_view text, double now) {
  return event_call("fieldEvent(_:_:_:now:)", node, code, std::string(text), now);
}
Batch Runtime::checked(std::uint32_t node, bool is_checked, bool commit, double now) {
  return event_call("checked(_:_:commit:now:)", node, commit ? 24 : 25, is_checked ? "true" : "false", now);
}
Batch Runtime::close_event(std::uint32_t node, double now) {
  return event_call("closeEvent(_:now:)", node, 49, std::string(), now);
}
Batch Runtime::cancel(std::uint32_t node, double now) { return event_call("cancel(_:now:)", node, 27, std::string(), now); }

namespace {
Runtime::CollectionFeedbackHook& feedback_hook() {
  static Runtime::CollectionFeedbackHook hook = nullptr;
  return hook;
}
}  // namespace

void Runtime::set_collection_feedback_hook(CollectionFeedbackHook hook) { feedback_hook() = hook; }

Batch Runtime::dblclick(std::uint32_t node, double now) {
  return event_call("dblclick(_:now:)", node, 11, std::nullopt, now);
}

Batch Runtime::pointer(std::uint32_t node, PointerKind kind, const PointerSample& sample, double now) {
  return event_call("pointer(_:_:_:now:)", node, static_cast<std::uint32_t>(kind), sample.event_text(), now);
}

Batch Runtime::clipboard(std::uint32_t node, std::uint32_t code, std::string_view text, double now) {
  return event_call("clipboard(_:_:_:now:)", node, code, std::string(text), now);
}

std::string Runtime::selection_text(std::string_view text, std::int64_t start, std::int64_t end,
                                    const std::vector<Rect4>& rects) {
  std::string out = std::to_string(start) + "," + std::to_string(end) + "," + std::to_string(rects.size()) + ",";
  for (const auto& r : rects) {
    double x = r.width < 0 ? r.x + r.width : r.x, w = r.width < 0 ? -r.width : r.width;
    double y = r.height < 0 ? r.y + r.height : r.y, h = r.height < 0 ? -r.height : r.height;
    out += float_list({x, y, w, h}) + ",";
  }
  out.append(text);
  return out;
}

Batch Runtime::selection_change(std::uint32_t node, std::string_view text, std::int64_t start, std::int64_t end,
                                const std::vector<Rect4>& rects, double now) {
  return event_call("selectionChange(_:_:start:end:rects:now:)", node, 35, selection_text(text, start, end, rects),
                    now);
}

Batch Runtime::collection_feedback(std::span<const std::uint8_t> bytes, double now) {
  if (hold_check("collectionFeedback(_:now:)", false)) return held_batch();
  return owner_batch([&] {
    auto hook = feedback_hook();
    if (!hook) return empty_batch();
    auto n = stage(bytes);
    return decode_reply(hook(rt_, n, now));
  });
}

namespace {
std::string field_text(std::string_view value, const std::optional<Runtime::Selection>& sel) {
  if (!sel) return std::string(value);
  return field_event_text::selection(sel->start, sel->end, sel->direction, value);
}
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_f32(std::vector<std::uint8_t>& out, std::optional<double> v) {
  put_u32(out, v ? std::bit_cast<std::uint32_t>(static_cast<float>(*v)) : 0x7FC00000u);
}
}  // namespace

Batch Runtime::change(std::uint32_t node, std::string_view value, const std::optional<Selection>& selection,
                      double now) {
  return event_call("change(_:_:selection:now:)", node, selection ? 41 : 1, field_text(value, selection), now);
}

Batch Runtime::input(std::uint32_t node, std::string_view value, const std::optional<Selection>& selection,
                     double now) {
  return event_call("input(_:_:selection:now:)", node, selection ? 40 : 23, field_text(value, selection), now);
}

Batch Runtime::field_select(std::uint32_t node, const Selection& selection, std::string_view value, double now) {
  return event_call("fieldSelect(_:_:_:now:)", node, 42, field_text(value, selection), now);
}

Batch Runtime::segments(std::string_view posture, std::uint32_t rows, std::uint32_t columns,
                        const std::vector<Rect4>& rects) {
  std::vector<std::uint8_t> bytes;
  for (const auto& r : rects) {
    double x = r.width < 0 ? r.x + r.width : r.x, w = r.width < 0 ? -r.width : r.width;
    double y = r.height < 0 ? r.y + r.height : r.y, h = r.height < 0 ? -r.height : r.height;
    for (double d : {x, y, w, h}) {
      auto bits = std::bit_cast<std::uint64_t>(d);
      for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
  }
  bool folded = posture == "folded";
  return batch_call("segments", false, [&] {
    stage(bytes);
    return calls().segments
               ? calls().segments(rt_, folded ? 1 : 0, rows, columns, static_cast<std::uint32_t>(rects.size()))
               : missing_entry();
  });
}

Batch Runtime::resize_box(std::uint32_t node, std::optional<double> width, std::optional<double> height) {
  std::vector<std::uint8_t> record;
  put_u32(record, node);
  put_u32(record, 16);
  put_f32(record, width);
  put_f32(record, height);
  put_f32(record, 0.0);
  put_f32(record, 0.0);
  return blocks(record, "resizeBox(_:width:height:)");
}

Batch Runtime::table_column_widths(const std::vector<std::pair<std::uint32_t, std::optional<double>>>& widths) {
  std::vector<std::uint8_t> records;
  for (const auto& [node, width] : widths) {
    put_u32(records, node);
    put_u32(records, 24);
    put_f32(records, width);
    put_f32(records, 0.0);
    put_f32(records, 0.0);
    put_f32(records, 0.0);
  }
  return blocks(records, "tableColumnWidths(_:)");
}

Batch Runtime::blocks(std::span<const std::uint8_t> bytes, std::string_view call_name) {
  return batch_call(call_name, false, [&] {
    auto n = stage(bytes);
    return calls().blocks ? calls().blocks(rt_, n) : missing_entry();
  });
}

Runtime::HoldBegin Runtime::hold_begin(std::uint32_t node, std::uint32_t property, double now) {
  HoldBegin out;
  out.batch = owner_batch([&] {
    Batch b = decode_reply(calls().motion_props ? calls().motion_props(rt_, node, property, now) : missing_entry());
    for (const auto& op : b.ops) {
      if (op.op != OpKind::hold) continue;
      out.hold = op.more().payload;
      break;
    }
    return b;
  });
  return out;
}

namespace {

// The names table entries that name a colour: [kind 0..255, id 0..65535,
// name, anything]. Anything unreadable is an empty table.
struct ColorName {
  std::uint8_t kind;
  std::uint16_t id;
  std::string name;
};

std::optional<std::uint32_t> whole_in(const BatchValue& v, double most) {
  const double* n = v.number();
  if (!n || !(*n >= 0) || *n > most || std::floor(*n) != *n) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

std::vector<ColorName> color_names_table(std::span<const std::uint8_t> reply) {
  std::vector<ColorName> names;
  BatchValue table;
  try {
    BatchReader r(reply);
    table = r.read_plain_value();
    r.expect_end();
  } catch (const BatchReader::Invalid&) {
    return names;
  }
  const ValueList* entries = table.array();
  if (!entries) return names;
  for (const auto& e : *entries) {
    const ValueList* parts = e.array();
    if (!parts || parts->size() != 4) continue;
    auto kind = whole_in((*parts)[0], 255);
    auto id = whole_in((*parts)[1], 65535);
    const std::string* name = (*parts)[2].string();
    if (!kind || !id || !name) continue;
    names.push_back({static_cast<std::uint8_t>(*kind), static_cast<std::uint16_t>(*id), *name});
  }
  return names;
}

std::uint8_t channel(double c) {
  if (!(c > 0)) return 0;
  if (c >= 255) return 255;
  return static_cast<std::uint8_t>(std::lround(c));
}

}  // namespace

Batch Runtime::report_colors(const std::optional<std::array<Tint, 2>>& tints, const SystemColorResolver& resolve) {
  return batch_call("reportColors(tint:)", false, [&] {
    std::vector<ColorName> names;
    if (calls().color_names) {
      std::uint32_t length = calls().color_names(rt_);
      const std::uint8_t* bytes = calls().reply ? calls().reply(rt_) : nullptr;
      if (bytes) names = color_names_table({bytes, length});
    }
    std::vector<std::uint8_t> records;
    for (const auto& n : names) {
      if (!tints && n.name.starts_with("@tint")) continue;
      for (std::uint8_t appearance = 0; appearance < 2; ++appearance) {
        std::optional<Tint> tint;
        if (tints) tint = (*tints)[appearance];
        auto rgba = resolve ? resolve(n.name, appearance, 2, tint) : std::nullopt;
        if (!rgba) continue;
        records.push_back(n.kind);
        records.push_back(appearance);
        records.push_back(static_cast<std::uint8_t>(n.id & 0xFF));
        records.push_back(static_cast<std::uint8_t>(n.id >> 8));
        for (double c : *rgba) records.push_back(channel(c));
      }
    }
    auto staged = stage(records);
    return calls().colors ? calls().colors(rt_, staged) : missing_entry();
  });
}

std::optional<Bytes> Runtime::control_reply(ControlQuery query, std::uint32_t node) {
  return Owner::shared().perform<std::optional<Bytes>>(
      [&]() -> std::optional<Bytes> {
        using Entry = std::uint32_t (*)(RuntimeId, std::uint32_t);
        Entry entry = query == ControlQuery::buttonFace   ? calls().group_button
                      : query == ControlQuery::selectMenu ? calls().select_options
                                                          : calls().group_neighbours;
        if (!entry) return Bytes{};
        return reply_bytes(entry(rt_, node));
      },
      [] { return std::nullopt; });
}

std::optional<Bytes> Runtime::role_keys_reply(std::uint32_t node, std::optional<std::uint32_t> number,
                                              std::optional<std::string_view> text) {
  return Owner::shared().perform<std::optional<Bytes>>(
      [&]() -> std::optional<Bytes> {
        std::uint32_t staged = 0;
        if (text) staged = stage({reinterpret_cast<const std::uint8_t*>(text->data()), text->size()});
        if (!calls().node_defaults) return Bytes{};
        return reply_bytes(calls().node_defaults(rt_, node, number.value_or(0), staged));
      },
      [] { return std::nullopt; });
}

std::optional<double> Runtime::measure_value(MeasureEntry entry, double argument) {
  return Owner::shared().perform<std::optional<double>>(
      [&]() -> std::optional<double> {
        if (!entry) return std::nullopt;
        double v = entry(rt_, argument);
        if (!std::isfinite(v)) return std::nullopt;
        return v;
      },
      [] { return std::nullopt; });
}

Batch Runtime::hold_update(std::uint64_t token, double x, double y, double now, std::optional<double> at) {
  return batch_call("holdUpdate(_:x:y:now:at:)", false, [&] {
    return calls().hold_update ? calls().hold_update(rt_, token, x, y, now, at.value_or(now)) : missing_entry();
  });
}

Batch Runtime::hold_end(std::uint64_t token, bool cancel, bool measured, double vx, double vy, double now,
                        std::optional<double> at) {
  std::uint32_t phase = cancel ? 1 : measured ? 2 : 0;
  return batch_call("holdEnd(_:cancel:measured:vx:vy:now:at:)", false, [&] {
    return calls().hold_end ? calls().hold_end(rt_, token, phase, vx, vy, now, at.value_or(now)) : missing_entry();
  });
}

bool Runtime::hold_alive(std::uint64_t token) {
  return Owner::shared().perform<bool>(
      [&] { return !destroyed_ && calls().hold_alive && calls().hold_alive(rt_, token) != 0; }, [] { return false; });
}

Batch Runtime::swipe(std::uint32_t node, SwipeKind kind, double now) {
  static constexpr std::uint32_t codes[] = {12, 61, 66};
  return event_call("swipe(_:_:now:)", node, codes[static_cast<std::size_t>(kind)], std::nullopt, now);
}

Batch Runtime::history_swipe(std::uint32_t node, std::string_view phase, std::string_view direction, double amount,
                             Point client, double now) {
  std::string text(phase);
  text += ',';
  text.append(direction);
  text += ',' + float_list({amount, client.x, client.y});
  return event_call("historySwipe(_:phase:direction:amount:client:now:)", node, 60, text, now);
}

Batch Runtime::refresh(std::uint32_t node, double now) {
  return event_call("refresh(_:now:)", node, 22, std::nullopt, now);
}
Batch Runtime::pan(std::uint32_t node, double dx, double dy, double now) {
  return event_call("pan(_:dx:dy:now:)", node, 20, float_list({dx, dy}), now);
}
Batch Runtime::pan_release(std::uint32_t node, double vx, double vy, double now) {
  return event_call("panRelease(_:vx:vy:now:)", node, 28, float_list({vx, vy}), now);
}

void Runtime::pan_sample(bool reset, double x, double y, double t) {
  Owner::shared().perform_void([&] {
    if (calls().pan_sample) calls().pan_sample(rt_, reset ? 1 : 0, x, y, t);
  });
}

std::pair<double, double> Runtime::pan_velocity(double t) {
  return Owner::shared().perform<std::pair<double, double>>(
      [&] {
        if (!calls().pan_velocity) return std::pair{0.0, 0.0};
        double vx = calls().pan_velocity(rt_, 0, t);
        double vy = calls().pan_velocity(rt_, 1, t);
        return std::pair{vx, vy};
      },
      [] { return std::pair{0.0, 0.0}; });
}

std::string Runtime::float_list(const std::vector<double>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    shortest(out, values[i]);
  }
  return out;
}

void Runtime::scrolled(std::optional<std::uint32_t> node, double left, double top, bool /*observing*/) {
  if (hold_check("scrolled(_:left:top:observing:)", true)) return;
  auto work = [this, node, left, top] {
    if (destroyed_ || !calls().scrolled) return;
    calls().scrolled(rt_, node ? 0 : 1, node.value_or(0), left, top);
  };
  if (Owner::shared().on_owner_thread()) {
    work();
  } else {
    Owner::shared().post(std::move(work));
  }
}

Batch Runtime::timeline_scrolled(std::optional<std::uint32_t> node, double left, double top) {
  return batch_call("timelineScrolled(_:left:top:)", true, [&] {
    return calls().timeline_scrolled ? calls().timeline_scrolled(rt_, node ? 0 : 1, node.value_or(0), left, top)
                                     : missing_entry();
  });
}

Batch Runtime::scroll(std::uint32_t node, const std::vector<double>& metrics, double now) {
  std::string text = float_list(metrics);
  return event_call("scroll(_:metrics:now:)", node, 13, text.empty() ? std::nullopt : std::optional(text), now);
}
Batch Runtime::scrollend(std::uint32_t node, double now) {
  return event_call("scrollend(_:now:)", node, 51, std::nullopt, now);
}
Batch Runtime::scrolldragstart(std::uint32_t node, double now) {
  return event_call("scrolldragstart(_:now:)", node, 62, std::nullopt, now);
}
Batch Runtime::scrolldragend(std::uint32_t node, Point velocity, std::optional<Point> target, double now) {
  std::vector<double> v{velocity.x, velocity.y};
  if (target) {
    v.push_back(target->x);
    v.push_back(target->y);
  }
  return event_call("scrolldragend(_:velocity:target:now:)", node, 63, float_list(v), now);
}

Batch Runtime::event(std::uint32_t node, std::uint32_t kind, std::string_view payload, double now) {
  return batch_call("event(_:kind:payload:now:)", false, [&] {
    auto n = stage({reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()});
    return calls().event ? calls().event(rt_, node, kind, n, now) : missing_entry();
  });
}

std::optional<Batch> Runtime::host_back(std::string_view key, double now) {
  auto id = parse_unsigned_text(key);
  if (!id) return std::nullopt;
  return batch_call("hostBack(_:now:)", false, [&] {
    return calls().host_back ? calls().host_back(rt_, *id, now) : missing_entry();
  });
}

std::optional<Batch> Runtime::host_back(std::string_view from, std::string_view to, double now) {
  auto f = parse_unsigned_text(from);
  auto t = parse_unsigned_text(to);
  if (!f || !t) return std::nullopt;
  return batch_call("hostBack(from:to:now:)", false, [&] {
    return calls().host_back_to ? calls().host_back_to(rt_, *f, *t, now) : missing_entry();
  });
}

Batch Runtime::host_root(std::string_view path, double now) {
  return batch_call("hostRoot(_:now:)", false, [&] {
    auto n = stage({reinterpret_cast<const std::uint8_t*>(path.data()), path.size()});
    return calls().host_root ? calls().host_root(rt_, n, now) : missing_entry();
  });
}

Batch Runtime::host_go(std::string_view path, double now) {
  return batch_call("hostGo(_:now:)", false, [&] {
    auto n = stage({reinterpret_cast<const std::uint8_t*>(path.data()), path.size()});
    return calls().host_go ? calls().host_go(rt_, n, now) : missing_entry();
  });
}

Batch Runtime::host_forward(std::uint32_t node, double now) {
  return batch_call("hostForward(_:now:)", false, [&] {
    return calls().host_forward ? calls().host_forward(rt_, node, now) : missing_entry();
  });
}

Batch Runtime::navigate(std::uint32_t node, std::string_view text, double now) {
  std::uint32_t code = 14;
  if (!text.empty() && text[0] == '\0') {
    code = 72;
    text.remove_prefix(1);
  } else if (!text.empty() && text[0] == '\1') {
    code = 76;
    text.remove_prefix(1);
  }
  return event_call("navigate(_:_:now:)", node, code, std::string(text), now);
}

Batch Runtime::fire_native_timer(const NativeTimerWake& wake, double now) {
  return batch_call("fireNativeTimer(_:now:)", false, [&] {
    return calls().fire_native_timer ? calls().fire_native_timer(rt_, wake.index, wake.generation, now)
                                     : missing_entry();
  });
}

std::int64_t Runtime::complete_steps(std::int64_t count, bool held_call, const RuntimeLease& lease,
                                     const std::function<Batch(std::int64_t)>& step,
                                     const std::function<void(RuntimeCompletion)>& done) {
  for (std::int64_t i = 0; i < count; ++i) {
    bool run = !held_call && RuntimeDoor::is_current(lease, door_);
    done(RuntimeCompletion{lease, run ? step(i) : held_batch()});
  }
  return count;
}

void Runtime::post_step(std::string_view signature, std::function<Batch()> step,
                        std::function<void(RuntimeCompletion)> done, bool skips_before_event) {
  RuntimeLease lease = RuntimeDoor::lease(door_);
  bool held_call = hold_check(signature, skips_before_event);
  TopLayerSnapshot snapshot = !held_call && topLayer ? topLayer() : TopLayerSnapshot{};
  Owner::shared().post([this, lease, held_call, snapshot = std::move(snapshot), step = std::move(step),
                        done = std::move(done)] {
    complete_steps(1, held_call, lease,
                   [&](std::int64_t) {
                     apply_top_layer(snapshot);
                     return step();
                   },
                   done);
  });
}

void Runtime::tick_async(double now, std::optional<double> frame, std::optional<std::uint64_t> capture,
                         bool measure_frame, bool present_only, std::function<void(RuntimeCompletion)> done) {
  double queued = capture ? media_seconds() : 0;
  post_step(
      "tickAsync(now:frame:capture:measureFrame:presentOnly:done:)",
      [this, now, frame, capture, measure_frame, queued] {
        double began = capture ? media_seconds() : 0;
        std::uint32_t length = 0;
        if (frame) {
          length = calls().tick_frame ? calls().tick_frame(rt_, now, *frame) : 0;
        } else {
          length = calls().tick ? calls().tick(rt_, now) : 0;
        }
        Batch b = decode_reply(length);
        if (capture || measure_frame) {
          double finished = capture ? media_seconds() : 0;
          b.frameWorkTiming = FrameWorkTiming{capture.value_or(0), frame, queued, began, finished, 0};
        }
        b.clockWork = Batch::ClockWork::tick;
        return b;
      },
      std::move(done), present_only);
}

void Runtime::later(std::vector<std::function<Batch(Runtime&)>> list, std::function<void(RuntimeCompletion)> done) {
  RuntimeLease lease = RuntimeDoor::lease(door_);
  bool held_call = hold_check("later(_:done:)", false);
  Owner::shared().post([this, lease, held_call, list = std::move(list), done = std::move(done)] {
    complete_steps(static_cast<std::int64_t>(list.size()), held_call, lease,
                   [&](std::int64_t i) { return list[static_cast<std::size_t>(i)](*this); }, done);
  });
}

void Runtime::frame_presented() {
  Owner::shared().perform_void([&] {
    if (calls().frame_presented) calls().frame_presented(rt_);
  });
}

void Runtime::pump_async(double now, std::function<void(RuntimeCompletion)> done) {
  post_step("pumpAsync(now:done:)", [this, now] { return decode_reply(calls().pump ? calls().pump(rt_, now) : 0); },
            std::move(done));
}

Batch Runtime::fulfill_surface(std::uint64_t request, std::uint32_t kind, std::span<const std::uint8_t> body,
                               double now) {
  return batch_call("fulfillSurface(_:kind:body:now:)", false, [&] {
    auto n = stage(body);
    return calls().fulfill_surface ? calls().fulfill_surface(rt_, request, kind, n, now) : missing_entry();
  });
}

bool Runtime::pump_has(std::uint64_t request) {
  return Owner::shared().perform<bool>([&] { return calls().pump_has && calls().pump_has(rt_, request) != 0; },
                                       [] { return false; });
}

Batch Runtime::timer_waits(std::uint32_t kinds, double cutoff, std::uint32_t mode) {
  return batch_call("timerWaits(kinds:cutoff:mode:)", false, [&] {
    return calls().timer_waits ? calls().timer_waits(rt_, kinds, cutoff, mode) : missing_entry();
  });
}

void Runtime::timer_waits_async(std::uint32_t kinds, double cutoff, std::function<void(RuntimeCompletion)> done) {
  post_step("timerWaitsAsync(kinds:cutoff:done:)",
            [this, kinds, cutoff] {
              return decode_reply(calls().timer_waits ? calls().timer_waits(rt_, kinds, cutoff, 1) : 0);
            },
            std::move(done));
}

void Runtime::fire_native_timer_async(NativeTimerWake wake, double now, std::function<void(RuntimeCompletion)> done) {
  post_step("fireNativeTimerAsync(_:now:done:)",
            [this, wake, now] {
              return decode_reply(
                  calls().fire_native_timer ? calls().fire_native_timer(rt_, wake.index, wake.generation, now) : 0);
            },
            std::move(done));
}


void Runtime::advance_async(double now, std::optional<double> frame, bool admitted, std::uint64_t capture,
                            bool measure_frame, std::function<void(RuntimeCompletion)> done) {
  double queued = capture != 0 ? media_seconds() : 0;
  RuntimeLease lease = RuntimeDoor::lease(door_);
  bool held_call = hold_check("advanceAsync(now:frame:admitted:capture:measureFrame:done:)", false);
  Owner::shared().post([=, this, done = std::move(done)] {
    complete_steps(1, held_call, lease,
                   [&](std::int64_t) {
                     double began = capture != 0 ? media_seconds() : 0;
                     std::uint32_t length = 0;
                     if (!frame) {
                       length = calls().advance ? calls().advance(rt_, 0, now) : 0;
                     } else if (admitted) {
                       length = calls().frame_admitted ? calls().frame_admitted(rt_, *frame, now) : 0;
                     } else {
                       length = calls().frame_wall ? calls().frame_wall(rt_, *frame, now) : 0;
                     }
                     Batch b = decode_reply(length);
                     if (capture != 0 || measure_frame) {
                       double finished = capture != 0 ? media_seconds() : 0;
                       b.frameWorkTiming = FrameWorkTiming{capture, frame, queued, began, finished, 0};
                     }
                     b.clockWork = Batch::ClockWork::advance;
                     return b;
                   },
                   done);
  });
}

void Runtime::set_time_base(double epoch_at_zero, double utc_offset) {
  Owner::shared().perform_void([&] {
    if (calls().set_time_base) calls().set_time_base(rt_, epoch_at_zero, utc_offset);
  });
}

void Runtime::mark_foreground() {
  auto& entry = CoreExports::shared().foregroundMark;
  if (!entry) return;
  Owner::shared().perform_void([&] { entry(rt_); });
}

bool Runtime::prefers_presented() {
  return Owner::shared().perform<bool>(
      [&] { return calls().prefers_presented && calls().prefers_presented(rt_) != 0; }, [] { return true; });
}

void Runtime::set_native_declarations(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  Owner::shared().perform_void([&] {
    auto n = stage({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (calls().set_native_declarations) calls().set_native_declarations(rt_, n);
  });
}

std::optional<ValueMap> Runtime::platform_query(std::string_view text, bool flag) {
  auto not_allowed = [] { return ValueMap{{"error", BatchValue("NotAllowedError")}}; };
  return Owner::shared().perform<std::optional<ValueMap>>(
      [&]() -> std::optional<ValueMap> {
        auto n = stage({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        std::uint32_t length = calls().platform_query ? calls().platform_query(rt_, n, flag ? 1 : 0) : 0;
        if (length == 0) return std::nullopt;
        const std::uint8_t* bytes = calls().reply ? calls().reply(rt_) : nullptr;
        if (!bytes) return not_allowed();
        try {
          BatchReader r({bytes, length});
          BatchValue v = r.read_value();
          r.expect_end();
          if (auto m = v.object()) return *m;
        } catch (const BatchReader::Invalid&) {
        }
        return not_allowed();
      },
      [] { return std::optional<ValueMap>(ValueMap{{"error", BatchValue("NotAllowedError")}, {"message", BatchValue("busy")}}); });
}

bool Runtime::module_send(std::string_view text) {
  return Owner::shared().perform<bool>(
      [&] {
        auto n = stage({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        return calls().module_send && calls().module_send(rt_, n) != 0;
      },
      [] { return false; });
}

void Runtime::call_async(std::string_view request, HostCalls::AsyncCompletion completion, void* context) {
  if (platform::dispatch::is_main_thread() && beforeEvent) beforeEvent();
  auto busy = [&] {
    completion(context, reinterpret_cast<const std::uint8_t*>(kCallAsyncBusy.data()),
               static_cast<std::uint32_t>(kCallAsyncBusy.size()));
  };
  bool sent = Owner::shared().perform_void([&] {
    auto n = stage({reinterpret_cast<const std::uint8_t*>(request.data()), request.size()});
    if (calls().call_async) {
      calls().call_async(rt_, n, completion, context);
    } else {
      busy();  // no entry: answered at once, so no request goes unanswered
    }
  });
  if (!sent) busy();
}

Bytes Runtime::reply_bytes(std::uint32_t length) {
  const std::uint8_t* bytes = calls().reply ? calls().reply(rt_) : nullptr;
  if (!bytes || length == 0) return {};
  return Bytes(bytes, bytes + length);
}

SplitRead Runtime::ask_split(std::uint32_t view, std::uint32_t retained, std::uint32_t results, std::uint64_t sequence) {
  splitAsked = SplitAsk{view, retained, results};
  Bytes json = reply_bytes(calls().find_node ? calls().find_node(rt_, view, retained, results) : 0);
  splitReadJson = {view, json};
  return SplitRead{view, retained, results, std::move(json), sequence};
}

void Runtime::move_split_retained(std::uint32_t view, std::uint32_t old_retained, std::uint32_t new_retained) {
  Owner::shared().post(
      [this, view, old_retained, new_retained] {
        if (splitAsked && splitAsked->view == view && splitAsked->retained == old_retained)
          splitAsked->retained = new_retained;
      },
      /*counted=*/false);
}

std::string Runtime::reply_text(std::uint32_t length) {
  const std::uint8_t* bytes = calls().reply ? calls().reply(rt_) : nullptr;
  if (!bytes || length == 0) return {};
  return base::sanitize_utf8({reinterpret_cast<const char*>(bytes), length});
}

namespace {
std::span<const std::uint8_t> text_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
}  // namespace

std::string Runtime::url_location(std::string_view url) {
  return Owner::shared().perform<std::string>(
      [&] {
        auto n = stage(text_bytes(url));
        return reply_text(calls().url_location ? calls().url_location(rt_, n) : 0);
      },
      [] { return std::string(); });
}

std::optional<std::string> Runtime::handler_location(std::string_view url, std::string_view scheme,
                                                     std::string_view handler) {
  std::string text(url);
  text += '\0';
  text.append(scheme);
  text += '\0';
  text.append(handler);
  return Owner::shared().perform<std::optional<std::string>>(
      [&]() -> std::optional<std::string> {
        auto n = stage(text_bytes(text));
        std::uint32_t length = calls().handler_location ? calls().handler_location(rt_, n) : 0;
        if (length == 0) return std::nullopt;
        return reply_text(length);
      },
      [] { return std::optional<std::string>(); });
}

bool Runtime::route_matches(std::string_view path) {
  return Owner::shared().perform<bool>(
      [&] {
        auto n = stage(text_bytes(path));
        return calls().module_send && calls().module_send(rt_, n) != 0;
      },
      [] { return false; });
}

std::optional<bool> Runtime::one_location() {
  return Owner::shared().perform<std::optional<bool>>(
      [&]() -> std::optional<bool> {
        if (!calls().module_state) return std::nullopt;
        return (calls().module_state(rt_) & 1) != 0;
      },
      [] { return std::optional<bool>(); });
}

std::optional<std::string> Runtime::route_beneath(std::string_view key) {
  auto k = parse_unsigned_text(key);
  if (!k) return std::nullopt;
  return Owner::shared().perform<std::optional<std::string>>(
      [&]() -> std::optional<std::string> {
        std::uint32_t length = calls().route_stack ? calls().route_stack(rt_, *k) : 0;
        if (length == 0) return std::nullopt;
        return reply_text(length);
      },
      [] { return std::optional<std::string>(); });
}

std::optional<std::string> Runtime::route_entry_text(std::string_view key) {
  auto k = parse_unsigned_text(key);
  if (!k) return std::nullopt;
  return Owner::shared().perform<std::optional<std::string>>(
      [&]() -> std::optional<std::string> {
        std::uint32_t length = calls().route_query ? calls().route_query(rt_, *k) : 0;
        if (length == 0) return std::nullopt;
        return reply_text(length);
      },
      [] { return std::optional<std::string>(); });
}

std::optional<std::string> Runtime::back_entry_text() {
  return Owner::shared().perform<std::optional<std::string>>(
      [&]() -> std::optional<std::string> {
        std::uint32_t length = calls().route_state ? calls().route_state(rt_) : 0;
        if (length == 0) return std::nullopt;
        return reply_text(length);
      },
      [] { return std::optional<std::string>(); });
}

std::optional<std::string> Runtime::route_title() {
  return Owner::shared().perform<std::optional<std::string>>(
      [&]() -> std::optional<std::string> {
        std::uint32_t length = calls().route_title ? calls().route_title(rt_) : 0;
        if (length == 0) return std::nullopt;
        return reply_text(length);
      },
      [] { return std::optional<std::string>(); });
}

void Runtime::set_launch_location(std::string_view location) {
  Owner::shared().perform_void([&] {
    auto n = stage(text_bytes(location));
    if (calls().set_launch_location) calls().set_launch_location(rt_, n);
  });
}

void Runtime::set_launch_window(std::string_view name, bool rooted) {
  Owner::shared().perform_void([&] {
    launchWindowName = std::string(name);
    launchWindowRooted = rooted;
    auto n = stage(text_bytes(name));
    if (calls().set_launch_window) calls().set_launch_window(rt_, n, rooted ? 1 : 0, 0);
  });
}

void Runtime::restore_window_state(const std::map<std::string, std::string>& values) {
  ValueMap m;
  for (const auto& [k, v] : values) m.set(k, BatchValue(v));
  std::string json = to_json(BatchValue(std::move(m)));
  Owner::shared().perform_void([&] {
    std::string bytes = launchWindowName + json;
    stage(text_bytes(bytes));
    if (calls().set_launch_window)
      calls().set_launch_window(rt_, static_cast<std::uint32_t>(launchWindowName.size()), launchWindowRooted ? 1 : 0,
                                static_cast<std::uint32_t>(json.size()));
  });
}

void Runtime::set_layout_direction(std::optional<bool> right_to_left) {
  std::uint8_t d = right_to_left ? (*right_to_left ? 1 : 0) : 2;
  Owner::shared().perform_void([&] {
    if (calls().set_layout_direction) calls().set_layout_direction(rt_, d);
  });
}

void Runtime::set_route_flag(bool flag) {
  Owner::shared().perform_void([&] {
    if (calls().set_route_flag) calls().set_route_flag(rt_, flag ? 1 : 0);
  });
}

Batch Runtime::module_event(std::string_view text) {
  auto& entry = CoreExports::shared().wakes;
  if (!entry) return CoreExports::empty_batch();
  return batch_call("moduleEvent(_:)", false, [&] {
    auto n = stage({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return entry(rt_, n);
  });
}

Batch Runtime::share(std::string_view text, double now) {
  auto& entry = CoreExports::shared().shareAck;
  if (!entry) return CoreExports::no_share_target();
  return batch_call("share(_:now:)", false, [&] {
    auto n = stage({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return entry(rt_, n, now);
  });
}

Batch Runtime::land_share() {
  auto& entry = CoreExports::shared().coldShare;
  if (!entry) return CoreExports::no_share_target();
  return batch_call("landShare()", false, [&] { return entry(rt_); });
}


std::string Runtime::text_call(TextEntry entry, std::string_view argument) {
  return Owner::shared().perform<std::string>(
      [&] {
        auto n = stage({reinterpret_cast<const std::uint8_t*>(argument.data()), argument.size()});
        std::uint32_t length = entry ? entry(rt_, n) : 0;
        const std::uint8_t* bytes = calls().reply ? calls().reply(rt_) : nullptr;
        if (!bytes || length == 0) return std::string();
        return base::sanitize_utf8({reinterpret_cast<const char*>(bytes), length});
      },
      [] { return std::string(kBusyText); });
}

void Runtime::text_call_later(TextEntry entry, std::string argument,
                              std::function<void(std::optional<std::string>, std::uint64_t, double)> done) {
  RuntimeLease lease = RuntimeDoor::lease(door_);
  Owner::shared().post(
      [this, lease, entry, argument = std::move(argument), done = std::move(done)] {
        std::uint64_t started = Owner::shared().started();
        std::optional<std::string> text;
        if (RuntimeDoor::is_current(lease, door_)) text = text_call(entry, argument);
        done(std::move(text), started, media_seconds());
      },
      /*counted=*/false);
}

ValueMap Runtime::dictionary_call(const ValueMap& object) {
  std::string json = to_json(BatchValue(object));
  return Owner::shared().perform<ValueMap>(
      [&] {
        auto n = stage({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
        std::uint32_t length = calls().open_url ? calls().open_url(rt_, n) : 0;
        const std::uint8_t* bytes = calls().reply ? calls().reply(rt_) : nullptr;
        try {
          BatchReader r({bytes, bytes ? length : 0});
          BatchValue v = r.read_value();
          r.expect_end();
          if (auto m = v.object()) return *m;
        } catch (const BatchReader::Invalid&) {
        }
        return ValueMap{{"refused", BatchValue("unreadable")}};
      },
      [] { return ValueMap{{"refused", BatchValue("busy")}}; });
}

void Runtime::answer(const ValueMap& object) {
  std::string json = to_json(BatchValue(object));
  Owner::shared().perform_void([&] {
    auto n = stage({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
    if (calls().answer) calls().answer(rt_, n);
  });
}

void Runtime::post_module_event(const ValueMap& object) {
  std::string json = to_json(BatchValue(object));
  Owner::shared().perform_void([&] {
    auto n = stage({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
    if (calls().module_event) calls().module_event(rt_, n);
  });
}

void Runtime::send_text_answer(std::vector<std::uint8_t> bytes) {
  if (platform::dispatch::is_main_thread() && beforeEvent) beforeEvent();
  RuntimeId id = rt_;
  auto call = [id, bytes = std::move(bytes)] {
    static const std::uint8_t none = 0;
    if (calls().text_answer)
      calls().text_answer(id, bytes.empty() ? &none : bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  };
  if (Owner::shared().on_owner_thread()) {
    call();
  } else {
    Owner::shared().post(std::move(call));
  }
}

void Runtime::send_text_ready(std::string text) {
  RuntimeId id = rt_;
  auto call = [id, text = std::move(text)] {
    if (calls().text_ready)
      calls().text_ready(id, reinterpret_cast<const std::uint8_t*>(text.data()),
                         static_cast<std::uint32_t>(text.size()));
  };
  if (Owner::shared().on_owner_thread()) {
    call();
  } else {
    Owner::shared().post(std::move(call));
  }
}

void Runtime::tell(std::string text) {
  auto call = [this, text = std::move(text)] {
    auto n = stage({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (calls().host_log) calls().host_log(rt_, n);
  };
  if (Owner::shared().on_owner_thread()) {
    call();
  } else {
    Owner::shared().post(std::move(call));
  }
}

void Runtime::set_options(bool first, bool second) {
  std::uint32_t flags = (first ? 1u : 0u) | (second ? 4u : 0u) | (launchModes & 0x38u);
  launchModes = flags;
  RuntimeId id = rt_;
  Owner::shared().perform_or_later([id, flags] {
    if (calls().set_options) calls().set_options(id, flags);
  });
}

void Runtime::destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  door_->close();
  RuntimeId id = rt_;
  Owner::shared().perform_or_later([id] {
    if (calls().destroy) calls().destroy(id);
  });
}

}  // namespace front::core
