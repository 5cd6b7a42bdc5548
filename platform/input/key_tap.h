#pragma once
// Session-wide keyboard events: a tap sees every key press and modifier
// change, whichever application is in front, and may swallow a key press.
//
// This system offers no session-wide keyboard tap to an unprivileged
// program, so `UnavailableKeyTapSource` refuses every tap, as the platform
// does while the input-monitoring permission is missing. `ScriptedKeyTapSource`
// is the stand-in that tests drive: they deliver events to the live tap and
// read what it passed on.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <stop_token>
#include <vector>

namespace platform {

enum class KeyEventType : std::uint8_t {
  KeyDown,
  FlagsChanged,
  DisabledByTimeout,    // the platform turned the tap off: too slow
  DisabledByUserInput,  // the platform turned the tap off: secure input
  Other
};

// Modifier flag masks of a key event.
inline constexpr std::uint64_t kFlagSecondaryFn = 0x800000;
inline constexpr std::uint64_t kFlagRightOption = 0x40;
inline constexpr std::uint64_t kFlagRightCommand = 0x10;
inline constexpr std::uint64_t kFlagControl = 0x40000;

struct KeyEvent {
  KeyEventType type = KeyEventType::Other;
  std::uint16_t key_code = 0;
  std::uint64_t flags = 0;
  bool operator==(const KeyEvent&) const = default;
};

// Answers whether the event goes on to the application in front (false
// swallows it).
using KeyTapCallback = std::function<bool(const KeyEvent&)>;

class KeyTap {
 public:
  virtual ~KeyTap() = default;
  // Turns the tap back on after the platform disabled it.
  virtual void enable() = 0;
  // Delivers events to the callback until `stop` is requested.
  virtual void run(std::stop_token stop) = 0;
};

class KeyTapSource {
 public:
  virtual ~KeyTapSource() = default;
  // A tap for key downs and modifier changes, or none when the platform
  // refuses it (the input-monitoring permission is missing).
  virtual std::unique_ptr<KeyTap> create(KeyTapCallback callback) = 0;
};

class UnavailableKeyTapSource final : public KeyTapSource {
 public:
  std::unique_ptr<KeyTap> create(KeyTapCallback) override { return nullptr; }
};

// Tests: creation is refused until `grant` is called; `deliver` hands an
// event to the running tap and waits for its answer.
class ScriptedKeyTapSource final : public KeyTapSource {
 public:
  std::unique_ptr<KeyTap> create(KeyTapCallback callback) override;

  void grant();
  int attempts() const;
  int enables() const;
  // Waits until a tap runs; then the callback's answer (passed on or not).
  bool deliver(const KeyEvent& event);

 private:
  class Tap;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool granted_ = false;
  int attempts_ = 0;
  int enables_ = 0;
  KeyTapCallback running_;
};

}  // namespace platform
