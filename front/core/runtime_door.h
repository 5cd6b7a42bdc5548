#pragma once
// Work aimed at a runtime that finishes later holds a lease: the runtime's
// door and its generation when the work started. Closing the door, or a
// successful boot moving its generation on, makes every earlier lease stale,
// so late results are dropped instead of applied to a runtime that is gone or
// has started over.

#include <cstdint>
#include <memory>
#include <mutex>

#include "front/core/batch.h"

namespace front::core {

class RuntimeDoor {
 public:
  struct Lease {
    std::shared_ptr<RuntimeDoor> session;
    std::int64_t generation = 0;
  };

  static std::shared_ptr<RuntimeDoor> make() { return std::make_shared<RuntimeDoor>(); }

  static Lease lease(const std::shared_ptr<RuntimeDoor>& door) {
    std::lock_guard lock(door->lock_);
    return {door, door->generation_};
  }
  // Current: `door` is alive, is the lease's door and is at its generation.
  static bool is_current(const Lease& lease, const std::shared_ptr<RuntimeDoor>& door) {
    if (!door || door != lease.session) return false;
    std::lock_guard lock(door->lock_);
    return door->alive_ && door->generation_ == lease.generation;
  }
  void close() {
    std::lock_guard lock(lock_);
    if (!alive_) return;
    alive_ = false;
    ++generation_;
  }
  void move_on() {
    std::lock_guard lock(lock_);
    ++generation_;
  }
  std::int64_t generation() {
    std::lock_guard lock(lock_);
    return generation_;
  }
  bool alive() {
    std::lock_guard lock(lock_);
    return alive_;
  }

 private:
  std::mutex lock_;
  std::int64_t generation_ = 0;
  bool alive_ = true;
};

using RuntimeLease = RuntimeDoor::Lease;

// One asynchronous step's result: its lease and its batch (the held batch
// when the step did not run).
struct RuntimeCompletion {
  RuntimeLease lease;
  Batch batch;
};

}  // namespace front::core
