#include "front/core/core_exports.h"

namespace front::core {

CoreExports& CoreExports::shared() {
  static CoreExports exports;
  return exports;
}

void CoreExports::install_defaults() {
  const HostCalls& c = host_calls();
  CoreExports& e = shared();
  e.wakes = c.wakes ? std::function<std::uint32_t(RuntimeId, std::uint32_t)>(c.wakes) : nullptr;
  e.foregroundMark = c.mark_foreground ? std::function<void(RuntimeId)>(c.mark_foreground) : nullptr;
  e.shareAck = c.share_ack ? std::function<std::uint32_t(RuntimeId, std::uint32_t, double)>(c.share_ack) : nullptr;
  e.coldShare = c.cold_share ? std::function<std::uint32_t(RuntimeId)>(c.cold_share) : nullptr;
}

const Batch& CoreExports::empty_batch() {
  static const Batch b;
  return b;
}

const Batch& CoreExports::no_share_target() {
  static const Batch b = [] {
    Batch n;
    n.error = "share: this build links no share target";
    return n;
  }();
  return b;
}

}  // namespace front::core
