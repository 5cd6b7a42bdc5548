#pragma once
// The runner entry points the bridge calls through: replaceable entries that
// start as host call entries, and optional ones that front-end modules
// install at start-up. Written during start-up only; read afterwards.

#include <cstdint>
#include <functional>

#include "front/core/batch.h"
#include "front/core/host_calls.h"

namespace front::core {

struct CoreExports {
  std::function<std::uint32_t(RuntimeId, std::uint32_t staged)> wakes;
  std::function<void(RuntimeId)> foregroundMark;
  std::function<std::uint32_t(RuntimeId, std::uint32_t staged, double now)> shareAck;
  std::function<std::uint32_t(RuntimeId)> coldShare;
  std::function<bool(RuntimeId)> animationFacts;  // empty unless the animations module installs it

  static CoreExports& shared();
  // Sets the first four entries to the installed host call table's entries.
  static void install_defaults();

  static const Batch& empty_batch();
  static const Batch& no_share_target();  // error "share: this build links no share target"
};

}  // namespace front::core
