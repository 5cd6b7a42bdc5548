#pragma once
// The dictation hotkey: a session-wide key tap that watches the chosen
// modifier key (fn, right Option or right Command) and reports its presses
// and releases with wall-clock times, another key pressed while it is held,
// Control pressed while it is held (once per hold), and Escape while
// dictation is active (Escape is then swallowed).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "orvanel/data/records/settings.h"
#include "platform/input/key_tap.h"

namespace orvanel::store {

enum class HotkeyEventKind : std::uint8_t { Pressed, Released, OtherKey, Control, Escape };

struct HotkeyEvent {
  HotkeyEventKind kind = HotkeyEventKind::Pressed;
  double time_ms = 0;  // Unix milliseconds, whole; pressed and released only
  bool operator==(const HotkeyEvent&) const = default;
};

using HotkeyHandler = std::function<void(const HotkeyEvent&)>;

inline constexpr std::uint16_t kEscapeKeyCode = 53;

// The record shared between the tap thread and the rest of the program.
struct HotkeyShared {
  std::mutex lock;
  std::shared_ptr<const HotkeyHandler> handler;
  records::Hotkey key = records::Hotkey::Fn;
  bool escape_armed = false;
};

// The key code and flag mask of a hotkey choice.
struct HotkeyKey {
  std::uint16_t key_code;
  std::uint64_t mask;
};
HotkeyKey hotkey_key(records::Hotkey key);

// Owned by the tap thread.
struct HotkeyTapContext {
  platform::KeyTap* tap = nullptr;
  std::shared_ptr<HotkeyShared> shared;
  bool held = false;
  bool control_reported = false;
};

// One event seen by the tap; answers whether it goes on to the front
// application. `now_ms` gives the wall clock for pressed and released.
bool hotkey_tap_callback(HotkeyTapContext* context, const platform::KeyEvent& event,
                         const std::function<double()>& now_ms);

// The tap thread's body: creates the tap (retrying every `retry` while the
// platform refuses it) and runs it until `stop` is requested.
void run_hotkey_tap(const std::shared_ptr<HotkeyShared>& shared, platform::KeyTapSource& source,
                    std::stop_token stop, std::chrono::milliseconds retry = std::chrono::seconds(2));

// Unix milliseconds of the wall clock, truncated.
double wall_clock_ms();

}  // namespace orvanel::store
