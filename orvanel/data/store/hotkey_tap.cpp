#include "orvanel/data/store/hotkey_tap.h"

#include <chrono>
#include <condition_variable>
#include <utility>

namespace orvanel::store {

HotkeyKey hotkey_key(records::Hotkey key) {
  switch (key) {
    case records::Hotkey::RightOption:
      return {61, platform::kFlagRightOption};
    case records::Hotkey::RightCommand:
      return {54, platform::kFlagRightCommand};
    case records::Hotkey::Fn:
      break;
  }
  return {63, platform::kFlagSecondaryFn};
}

double wall_clock_ms() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

namespace {
void send(const std::shared_ptr<const HotkeyHandler>& handler, HotkeyEventKind kind, double time_ms = 0) {
  if (handler && *handler) (*handler)(HotkeyEvent{kind, time_ms});
}
}  // namespace

bool hotkey_tap_callback(HotkeyTapContext* context, const platform::KeyEvent& event,
                         const std::function<double()>& now_ms) {
  if (!context) return true;
  using platform::KeyEventType;
  switch (event.type) {
    case KeyEventType::DisabledByTimeout:
    case KeyEventType::DisabledByUserInput:
      if (context->tap) context->tap->enable();
      return true;
    case KeyEventType::KeyDown: {
      bool armed;
      std::shared_ptr<const HotkeyHandler> handler;
      {
        std::lock_guard guard(context->shared->lock);
        armed = context->shared->escape_armed;
        handler = context->shared->handler;
      }
      // The handler is called without the shared lock.
      if (event.key_code == kEscapeKeyCode && armed) {
        send(handler, HotkeyEventKind::Escape);
        return false;
      }
      if (context->held) send(handler, HotkeyEventKind::OtherKey);
      return true;
    }
    case KeyEventType::FlagsChanged: {
      records::Hotkey key;
      std::shared_ptr<const HotkeyHandler> handler;
      {
        std::lock_guard guard(context->shared->lock);
        key = context->shared->key;
        handler = context->shared->handler;
      }
      const HotkeyKey k = hotkey_key(key);
      if (event.key_code == k.key_code) {
        const bool pressed = (event.flags & k.mask) != 0;
        if (pressed != context->held) {
          context->held = pressed;
          context->control_reported = false;
          send(handler, pressed ? HotkeyEventKind::Pressed : HotkeyEventKind::Released, now_ms());
        }
      }
      if (context->held && (event.flags & platform::kFlagControl) && !context->control_reported) {
        context->control_reported = true;
        send(handler, HotkeyEventKind::Control);
      }
      return true;
    }
    case KeyEventType::Other:
      break;
  }
  return true;
}

void run_hotkey_tap(const std::shared_ptr<HotkeyShared>& shared, platform::KeyTapSource& source,
                    std::stop_token stop, std::chrono::milliseconds retry) {
  auto context = std::make_shared<HotkeyTapContext>();
  context->shared = shared;
  std::unique_ptr<platform::KeyTap> tap;
  std::mutex m;
  std::condition_variable_any cv;
  while (!stop.stop_requested()) {
    tap = source.create([context](const platform::KeyEvent& e) {
      return hotkey_tap_callback(context.get(), e, wall_clock_ms);
    });
    if (tap) break;
    // The input-monitoring permission is missing: try again later.
    std::unique_lock guard(m);
    cv.wait_for(guard, stop, retry, [] { return false; });
  }
  if (!tap) return;
  context->tap = tap.get();
  tap->enable();
  tap->run(stop);
  context->tap = nullptr;
}

}  // namespace orvanel::store
