// The dictation hotkey's key tap: what each key event reports and whether
// it reaches the front application.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "orvanel/data/store/hotkey_tap.h"

namespace orvanel::store {
namespace {

using platform::KeyEvent;
using platform::KeyEventType;
using K = HotkeyEventKind;

struct Tap {
  std::shared_ptr<HotkeyShared> shared = std::make_shared<HotkeyShared>();
  HotkeyTapContext context;
  std::vector<HotkeyEvent> sent;
  double clock = 1000;
  explicit Tap(records::Hotkey key) {
    shared->key = key;
    shared->handler = std::make_shared<const HotkeyHandler>([this](const HotkeyEvent& e) { sent.push_back(e); });
    context.shared = shared;
  }
  bool flags(std::uint16_t code, std::uint64_t flags) {
    return hotkey_tap_callback(&context, {KeyEventType::FlagsChanged, code, flags}, [this] { return clock++; });
  }
  bool key(std::uint16_t code) {
    return hotkey_tap_callback(&context, {KeyEventType::KeyDown, code, 0}, [this] { return clock++; });
  }
};

std::vector<K> kinds(const std::vector<HotkeyEvent>& events) {
  std::vector<K> out;
  for (const HotkeyEvent& e : events)
    out.push_back(e.kind);
  return out;
}

TEST(HotkeyTap, PressAndReleaseOfTheChosenKeyOnly) {
  Tap fn(records::Hotkey::Fn);
  EXPECT_TRUE(fn.flags(63, platform::kFlagSecondaryFn));
  EXPECT_TRUE(fn.flags(63, 0));
  ASSERT_EQ(kinds(fn.sent), (std::vector<K>{K::Pressed, K::Released}));
  EXPECT_LE(fn.sent[0].time_ms, fn.sent[1].time_ms);

  // Left Option (58) while the hotkey is right Option: nothing.
  Tap opt(records::Hotkey::RightOption);
  opt.flags(58, 0x20);
  opt.flags(58, 0);
  EXPECT_TRUE(opt.sent.empty());
  opt.flags(61, platform::kFlagRightOption);
  EXPECT_EQ(kinds(opt.sent), (std::vector<K>{K::Pressed}));

  // Another modifier changing while the key is held sends no second press.
  Tap cmd(records::Hotkey::RightCommand);
  cmd.flags(54, platform::kFlagRightCommand);
  cmd.flags(54, platform::kFlagRightCommand | 0x20000);
  EXPECT_EQ(kinds(cmd.sent), (std::vector<K>{K::Pressed}));
}

TEST(HotkeyTap, KeysWhileHeldAndControlOncePerHold) {
  Tap t(records::Hotkey::Fn);
  EXPECT_TRUE(t.key(0));  // not held: nothing
  t.flags(63, platform::kFlagSecondaryFn);
  EXPECT_TRUE(t.key(0));  // letter A still reaches the application
  EXPECT_TRUE(t.key(1));
  t.flags(59, platform::kFlagSecondaryFn | platform::kFlagControl);
  t.flags(59, platform::kFlagSecondaryFn);
  t.flags(59, platform::kFlagSecondaryFn | platform::kFlagControl);
  t.flags(63, 0);
  // A new hold reports Control again.
  t.flags(63, platform::kFlagSecondaryFn | platform::kFlagControl);
  EXPECT_EQ(kinds(t.sent), (std::vector<K>{K::Pressed, K::OtherKey, K::OtherKey, K::Control, K::Released,
                                           K::Pressed, K::Control}));
}

TEST(HotkeyTap, EscapeIsSwallowedOnlyWhenArmed) {
  Tap t(records::Hotkey::Fn);
  t.flags(63, platform::kFlagSecondaryFn);
  EXPECT_TRUE(t.key(kEscapeKeyCode));  // not armed, held: another key, passed on
  t.shared->escape_armed = true;
  EXPECT_FALSE(t.key(kEscapeKeyCode));
  EXPECT_EQ(kinds(t.sent), (std::vector<K>{K::Pressed, K::OtherKey, K::Escape}));
  // Swallowed even without a handler.
  t.shared->handler.reset();
  EXPECT_FALSE(t.key(kEscapeKeyCode));
  EXPECT_TRUE(hotkey_tap_callback(nullptr, {KeyEventType::KeyDown, kEscapeKeyCode, 0}, wall_clock_ms));
}

TEST(HotkeyTap, ThreadRetriesUntilTheTapIsAllowedAndReEnablesIt) {
  auto shared = std::make_shared<HotkeyShared>();
  std::vector<HotkeyEvent> sent;
  std::mutex m;
  shared->handler = std::make_shared<const HotkeyHandler>([&](const HotkeyEvent& e) {
    std::lock_guard g(m);
    sent.push_back(e);
  });
  platform::ScriptedKeyTapSource source;
  std::jthread tap([&](std::stop_token stop) { run_hotkey_tap(shared, source, stop, std::chrono::milliseconds(1)); });
  while (source.attempts() < 3)
    std::this_thread::yield();
  source.grant();
  EXPECT_TRUE(source.deliver({KeyEventType::FlagsChanged, 63, platform::kFlagSecondaryFn}));
  const int enabled = source.enables();
  EXPECT_TRUE(source.deliver({KeyEventType::DisabledByTimeout, 0, 0}));
  EXPECT_EQ(source.enables(), enabled + 1);
  // A changed key choice counts from the next event.
  {
    std::lock_guard g(shared->lock);
    shared->key = records::Hotkey::RightOption;
  }
  source.deliver({KeyEventType::FlagsChanged, 63, 0});
  source.deliver({KeyEventType::FlagsChanged, 61, platform::kFlagRightOption});
  tap.request_stop();
  tap.join();
  std::lock_guard g(m);
  ASSERT_EQ(sent.size(), 1u);  // still held from the fn press: the right Option press adds nothing
  EXPECT_EQ(sent[0].kind, K::Pressed);
}

TEST(HotkeyTap, UnavailableSourceNeverGivesATapAndStopsOnRequest) {
  platform::UnavailableKeyTapSource source;
  auto shared = std::make_shared<HotkeyShared>();
  std::stop_source stop;
  std::thread t([&] { run_hotkey_tap(shared, source, stop.get_token(), std::chrono::hours(1)); });
  stop.request_stop();
  t.join();
  SUCCEED();
}

}  // namespace
}  // namespace orvanel::store
