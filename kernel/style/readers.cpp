#include "kernel/style/readers.h"

#include <array>
#include <atomic>
#include <mutex>

namespace kernel::style {

namespace {

struct Slot {
  std::once_flag once;
  std::atomic<const ExternalReader*> reader{nullptr};
};
std::array<Slot, 5>& slots() {
  static auto* s = new std::array<Slot, 5>();  // lives until the process ends
  return *s;
}

}  // namespace

bool install_external_reader(ExternalGrammar grammar, ExternalReader reader) {
  Slot& slot = slots()[static_cast<std::size_t>(grammar)];
  bool installed = false;
  std::call_once(slot.once, [&] {
    slot.reader.store(new ExternalReader(std::move(reader)), std::memory_order_release);
    installed = true;
  });
  return installed;
}

const ExternalReader* external_reader(ExternalGrammar grammar) {
  return slots()[static_cast<std::size_t>(grammar)].reader.load(std::memory_order_acquire);
}

namespace {

template <typename Reader>
struct Hook {
  std::once_flag once;
  std::atomic<const Reader*> reader{nullptr};
  bool install(Reader r) {
    bool installed = false;
    std::call_once(once, [&] {
      reader.store(new Reader(std::move(r)), std::memory_order_release);
      installed = true;
    });
    return installed;
  }
};

Hook<ScaleReader>& scale_hook() {
  static auto* h = new Hook<ScaleReader>();  // lives until the process ends
  return *h;
}
Hook<RotationAxisReader>& axis_hook() {
  static auto* h = new Hook<RotationAxisReader>();  // lives until the process ends
  return *h;
}

Hook<AnimationCheck>& check_hook() {
  static auto* h = new Hook<AnimationCheck>();  // lives until the process ends
  return *h;
}

}  // namespace

bool install_animation_check(AnimationCheck check) {
  return check_hook().install(std::move(check));
}
const AnimationCheck* animation_check() {
  return check_hook().reader.load(std::memory_order_acquire);
}

bool install_scale_reader(ScaleReader reader) {
  return scale_hook().install(std::move(reader));
}
bool install_rotation_axis_reader(RotationAxisReader reader) {
  return axis_hook().install(std::move(reader));
}
const ScaleReader* scale_reader() {
  return scale_hook().reader.load(std::memory_order_acquire);
}
const RotationAxisReader* rotation_axis_reader() {
  return axis_hook().reader.load(std::memory_order_acquire);
}

}  // namespace kernel::style
