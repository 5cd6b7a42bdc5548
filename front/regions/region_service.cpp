#include "front/regions/region_service.h"

#include "base/fault.h"
#include "platform/dispatch/main_queue.h"

namespace front::regions {

std::shared_ptr<RegionService> RegionService::make(Hook before_shape, Hook before_layout_construction,
                                                   Deliver deliver, Perform perform,
                                                   inline_text::TextQueue& queue) {
  return std::shared_ptr<RegionService>(new RegionService(std::move(before_shape),
                                                          std::move(before_layout_construction),
                                                          std::move(deliver), std::move(perform), queue));
}

RegionService::RegionService(Hook before_shape, Hook before_layout_construction, Deliver deliver,
                             Perform perform, inline_text::TextQueue& queue)
    : queue_(queue),
      before_shape_(std::move(before_shape)),
      before_layout_construction_(std::move(before_layout_construction)),
      deliver_(std::move(deliver)),
      perform_(std::move(perform)) {
  base::check(static_cast<bool>(perform_), "a region service needs a way to perform its jobs");
}

void RegionService::submit(RegionJob job) {
  bool start = false;
  {
    std::lock_guard guard(lock_);
    if (closed_) return;
    latest_ = std::move(job);
    if (!active_) start = active_ = true;
  }
  if (start) schedule();
}

void RegionService::set_desired_shape(std::uint64_t id, std::int64_t generation) {
  std::lock_guard guard(lock_);
  if (!closed_) desired_shape_ = std::pair{id, generation};
}

bool RegionService::needs_cleanup_operation() {
  latest_.reset();
  desired_shape_.reset();
  mailbox_.reset();
  // A queued or running operation cleans up by itself; one waiting for its
  // answer's delivery has finished, so another is needed.
  if (active_ && !waiting_) return false;
  waiting_ = false;
  active_ = true;
  return true;
}

void RegionService::close() {
  bool start = false;
  {
    std::lock_guard guard(lock_);
    if (closed_) return;
    closed_ = true;
    start = needs_cleanup_operation();
  }
  if (start) schedule();
}

void RegionService::reset() {
  bool start = false;
  {
    std::lock_guard guard(lock_);
    if (closed_) return;
    ++epoch_;
    reset_storage_ = true;
    may_abandon_shape_ = true;
    start = needs_cleanup_operation();
  }
  if (start) schedule();
}

void RegionService::retire(std::uint64_t artifact) {
  bool start = false;
  {
    std::lock_guard guard(lock_);
    if (closed_) return;
    retired_.insert(artifact);
    if (!active_) start = active_ = true;
  }
  if (start) schedule();
}

void RegionService::schedule() {
  std::shared_ptr<RegionService> self = shared_from_this();
  if (queue_.add([self] { self->work(); })) return;
  // The queue is full or has stopped with its session: nothing will run, so
  // the service goes idle. What waits stays recorded (the next submission
  // tries again); a closed service frees its worker state when it goes.
  std::lock_guard guard(lock_);
  ++stats_.refusedByQueue;
  active_ = false;
  waiting_ = false;
}

void RegionService::work() {
  base::check(!platform::dispatch::is_main_thread(), "region work runs on the text workers, not the main thread");
  std::lock_guard running(run_);
  bool was_closed = false;
  bool reset_storage = false;
  std::set<std::uint64_t> retired;
  std::optional<RegionJob> job;
  std::uint64_t job_epoch = 0;
  {
    std::lock_guard guard(lock_);
    ++stats_.operations;
    was_closed = closed_;
    retired.swap(retired_);
    job = std::move(latest_);
    latest_.reset();
    job_epoch = epoch_;
    reset_storage = reset_storage_;
    reset_storage_ = false;
    if (!job && !closed_) active_ = false;
  }
  if (reset_storage) {
    worker_.paint.reset();
    worker_.layouts.clear();
  }
  for (std::uint64_t id : retired) worker_.layouts.erase(id);
  if (was_closed) {
    worker_.paint.reset();
    worker_.layouts.clear();
    return;  // active stays set: nothing is scheduled again
  }
  if (!job) return;

  std::optional<RegionAnswer> answer = perform_(*job, job_epoch, worker_);
  bool reschedule = false;
  {
    std::unique_lock guard(lock_);
    if (closed_) {
      guard.unlock();
      answer.reset();
      worker_.paint.reset();
      worker_.layouts.clear();
      return;
    }
    if (epoch_ == job_epoch) {
      if (answer->kind == RegionAnswer::Kind::shape) may_abandon_shape_ = true;
      mailbox_ = std::move(answer);
      waiting_ = true;
    } else {
      reschedule = true;  // a reset came during the job: its answer is stale
    }
  }
  if (reschedule) {
    schedule();
    return;
  }
  std::shared_ptr<RegionService> self = shared_from_this();
  platform::dispatch::post_main([self, job_epoch] { self->deliver_pending(job_epoch); });
}

void RegionService::deliver_pending(std::uint64_t epoch) {
  std::optional<RegionAnswer> answer;
  bool proceed = false;
  {
    std::lock_guard guard(lock_);
    if (epoch != epoch_) return;
    answer = std::move(mailbox_);
    mailbox_.reset();
    proceed = waiting_ && !closed_;
    waiting_ = false;
  }
  if (!proceed) return;
  if (answer && deliver_) deliver_(std::move(*answer));
  schedule();
}

bool RegionService::should_abandon(const RegionJob& shape, std::uint64_t epoch) {
  // Measurements always run to the end.
  if (!std::isfinite(shape.width) || shape.width < 0) return false;
  std::lock_guard guard(lock_);
  if (closed_ || epoch_ != epoch) return true;
  if (may_abandon_shape_ && desired_shape_ && *desired_shape_ != std::pair{shape.id, shape.generation}) {
    may_abandon_shape_ = false;
    return true;
  }
  return false;
}

std::expected<void, RegionShapeCheckpoint> RegionService::checkpoint(const RegionJob& shape, std::uint64_t epoch) {
  if (should_abandon(shape, epoch)) return std::unexpected(RegionShapeCheckpoint::abandoned);
  return {};
}

std::optional<std::pair<std::uint64_t, std::int64_t>> RegionService::desired_shape() const {
  std::lock_guard guard(lock_);
  return desired_shape_;
}

bool RegionService::closed() const {
  std::lock_guard guard(lock_);
  return closed_;
}

bool RegionService::active() const {
  std::lock_guard guard(lock_);
  return active_;
}

bool RegionService::answer_waiting() const {
  std::lock_guard guard(lock_);
  return waiting_;
}

std::uint64_t RegionService::epoch() const {
  std::lock_guard guard(lock_);
  return epoch_;
}

RegionService::Stats RegionService::stats() const {
  std::lock_guard guard(lock_);
  return stats_;
}

}  // namespace front::regions
