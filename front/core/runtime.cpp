#include "front/core/runtime.h"

#include <bit>
#include <cmath>
#include <chrono>
#include <cstring>

#include "base/utf.h"
#include "front/core/core_exports.h"
#include "front/core/host_phases.h"
#include "front/core/owner.h"
#include "front/core/view_change.h"
#include "num/float_text.h"
#include "platform/dispatch/main_queue.h"

namespace front::core {
namespace {

const HostCalls& calls() { return host_calls(); }

// An entry the installed table lacks answers as a runtime that is gone.
std::uint32_t missing_entry() { return 0; }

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
    if (calls().set_options) calls().set_options(rt_, launchModes);
  });
}

Runtime::~Runtime() { destroy(); }

bool Runtime::hold_check(std::string_view signature, bool skips_before_event) {
  if (!platform::dispatch::is_main_thread()) return false;
  if (!skips_before_event && !held && beforeEvent) beforeEvent();
  if (!held) return false;
  heldCalls.emplace_back(signature);
  return true;
}

Batch Runtime::owner_batch(const std::function<Batch()>& body) {
  return Owner::shared().perform<Batch>(body, [] { return busy_batch(); });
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
    if (!reply.replacesTree) reply.split.reset();
  }
  return reply;
}

Batch Runtime::boot(double width, double height) {
  Batch b = batch_call("boot(width:height:)", false, [&] {
    return calls().boot ? calls().boot(rt_, width, height) : missing_entry();
  });
  b = renew_door(std::move(b));
  if (hooks_.prewarmIslands) hooks_.prewarmIslands(false);  // no animations module is linked
  return b;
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
  std::string place;
  place.append(locale).push_back('\0');
  place.append(time_zone).push_back('\0');
  place.append(std::to_string(seed)).push_back('\0');
  place.append(format_locale);
  return batch_call("setPlace(locale:timeZone:seed:formatLocale:)", true, [&] {
    auto n = stage({reinterpret_cast<const std::uint8_t*>(place.data()), place.size()});
    return calls().set_place ? calls().set_place(rt_, n) : missing_entry();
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

Batch Runtime::event(std::uint32_t node, std::uint32_t kind, std::string_view payload, double now) {
  return batch_call("event(_:kind:payload:now:)", false, [&] {
    auto n = stage({reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()});
    return calls().event ? calls().event(rt_, node, kind, n, now) : missing_entry();
  });
}

Batch Runtime::host_back(std::uint64_t target, double now) {
  return batch_call("hostBack(_:now:)", false, [&] {
    return calls().host_back ? calls().host_back(rt_, target, now) : missing_entry();
  });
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
                        std::function<void(RuntimeCompletion)> done) {
  RuntimeLease lease = RuntimeDoor::lease(door_);
  bool held_call = hold_check(signature, false);
  Owner::shared().post([this, lease, held_call, step = std::move(step), done = std::move(done)] {
    complete_steps(1, held_call, lease, [&](std::int64_t) { return step(); }, done);
  });
}

void Runtime::tick_async(double now, std::function<void(RuntimeCompletion)> done) {
  post_step("tickAsync(now:frame:capture:measureFrame:presentOnly:done:)",
            [this, now] {
              Batch b = decode_reply(calls().tick ? calls().tick(rt_, now) : 0);
              b.clockWork = Batch::ClockWork::tick;
              return b;
            },
            std::move(done));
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

namespace {
double media_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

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

namespace {
std::string json_of(const BatchValue& v);
void json_into(std::string& out, const BatchValue& v) {
  switch (v.tag()) {
    case BatchValue::Tag::number:
      if (std::isfinite(*v.number())) {
        num::fmt_f64_shortest(out, *v.number());
      } else {
        out += "null";
      }
      break;
    case BatchValue::Tag::string:
    case BatchValue::Tag::profile: {
      std::string s = *v.string_value();
      out += '"';
      for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
          out += '\\';
          out += static_cast<char>(c);
        } else if (c < 0x20) {
          static const char hex[] = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
      }
      out += '"';
      break;
    }
    case BatchValue::Tag::calculation:
      json_into(out, calculation_object_form(*v.calculation()));
      break;
    case BatchValue::Tag::boolean:
      out += *v.boolean() ? "true" : "false";
      break;
    case BatchValue::Tag::null:
      out += "null";
      break;
    case BatchValue::Tag::array: {
      out += '[';
      bool first = true;
      for (const auto& e : *v.array()) {
        if (!first) out += ',';
        first = false;
        json_into(out, e);
      }
      out += ']';
      break;
    }
    case BatchValue::Tag::object: {
      out += '{';
      bool first = true;
      for (const auto& [k, e] : *v.object()) {
        if (!first) out += ',';
        first = false;
        json_into(out, BatchValue(k));
        out += ':';
        json_into(out, e);
      }
      out += '}';
      break;
    }
  }
}
std::string json_of(const BatchValue& v) {
  std::string out;
  json_into(out, v);
  return out;
}
constexpr std::string_view kBusyText = "{\"error\":\"busy: the owner is waiting on this callback (KDR 1072 T5)\"}";
}  // namespace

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
  std::string json = json_of(BatchValue(object));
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
  std::string json = json_of(BatchValue(object));
  Owner::shared().perform_void([&] {
    auto n = stage({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
    if (calls().answer) calls().answer(rt_, n);
  });
}

void Runtime::post_module_event(const ValueMap& object) {
  std::string json = json_of(BatchValue(object));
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
