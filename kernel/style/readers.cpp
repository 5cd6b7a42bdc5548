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

}  // namespace kernel::style
