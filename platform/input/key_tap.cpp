#include "platform/input/key_tap.h"

#include <utility>

namespace platform {

class ScriptedKeyTapSource::Tap final : public KeyTap {
 public:
  Tap(ScriptedKeyTapSource& source, KeyTapCallback callback) : source_(source), callback_(std::move(callback)) {}
  void enable() override {
    std::lock_guard guard(source_.lock_);
    ++source_.enables_;
  }
  void run(std::stop_token stop) override {
    std::unique_lock guard(source_.lock_);
    source_.running_ = callback_;
    source_.changed_.notify_all();
    std::stop_callback wake(stop, [this] {
      std::lock_guard g(source_.lock_);
      source_.changed_.notify_all();
    });
    source_.changed_.wait(guard, [&] { return stop.stop_requested(); });
    source_.running_ = nullptr;
  }

 private:
  ScriptedKeyTapSource& source_;
  KeyTapCallback callback_;
};

std::unique_ptr<KeyTap> ScriptedKeyTapSource::create(KeyTapCallback callback) {
  std::lock_guard guard(lock_);
  ++attempts_;
  changed_.notify_all();
  if (!granted_) return nullptr;
  return std::make_unique<Tap>(*this, std::move(callback));
}

void ScriptedKeyTapSource::grant() {
  std::lock_guard guard(lock_);
  granted_ = true;
}

int ScriptedKeyTapSource::attempts() const {
  std::lock_guard guard(lock_);
  return attempts_;
}

int ScriptedKeyTapSource::enables() const {
  std::lock_guard guard(lock_);
  return enables_;
}

bool ScriptedKeyTapSource::deliver(const KeyEvent& event) {
  KeyTapCallback callback;
  {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return static_cast<bool>(running_); });
    callback = running_;
  }
  // Outside the lock, as the platform calls the tap on its own thread.
  return callback(event);
}

}  // namespace platform
