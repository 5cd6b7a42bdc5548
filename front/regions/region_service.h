#pragma once
// The worker service of one large paragraph. The main thread submits jobs;
// the service runs them on the shared text queue one at a time, keeps at most
// one job waiting (a newer submission replaces it) and at most one answer
// waiting, and delivers answers on the main thread in the order their jobs
// ran. A reset discards everything in flight; closing stops the service for
// good, and one last operation drops what the workers kept.

#include <cmath>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "front/inline/text_queue.h"

namespace front::regions {

struct RegionJob {
  enum class Kind : std::uint8_t { shape, raster, selection };
  Kind kind = Kind::shape;
  std::uint64_t id = 0;         // the shape's (or the publication's) id
  std::int64_t generation = 0;
  // A shape's offered width: finite and not negative for a kept layout that
  // may be abandoned; negative, infinite or NaN for one that always ends.
  double width = 0;
};

// Why a layout in progress stopped early.
enum class RegionShapeCheckpoint : std::uint8_t { abandoned };

struct RegionAnswer {
  enum class Kind : std::uint8_t { shape, raster, selection, abandoned, nativeFlow, pixelsBusy, refused };
  Kind kind = Kind::refused;
  RegionJob job;
  std::string message;  // the refusal's text
};

// What the workers keep between jobs; touched only by the service's
// operations, which never overlap.
struct RegionWorkerState {
  std::map<std::uint64_t, std::shared_ptr<void>> layouts;  // by artifact id
  std::shared_ptr<void> paint;                             // the last publication's paint index
};

class RegionService : public std::enable_shared_from_this<RegionService> {
 public:
  using Hook = std::function<void()>;
  using Deliver = std::function<void(RegionAnswer)>;
  // Runs one job on a worker and always answers (failures are answers).
  using Perform = std::function<RegionAnswer(const RegionJob&, std::uint64_t epoch, RegionWorkerState&)>;

  struct Stats {
    std::uint64_t operations = 0;  // operations that ran
    std::uint64_t refusedByQueue = 0;  // operations the queue would not take
  };

  static std::shared_ptr<RegionService> make(Hook before_shape, Hook before_layout_construction, Deliver deliver,
                                             Perform perform,
                                             inline_text::TextQueue& queue = inline_text::TextQueue::shared());
  RegionService(const RegionService&) = delete;
  RegionService& operator=(const RegionService&) = delete;

  // Main thread. A closed service drops the job.
  void submit(RegionJob job);
  void set_desired_shape(std::uint64_t id, std::int64_t generation);
  void close();
  void reset();
  // Any thread: an artifact with this id was released.
  void retire(std::uint64_t artifact);

  // Worker: whether the layout in progress for `shape` (run in `epoch`) must
  // stop now: the service closed or was reset, or the owner wants another
  // shape (once, until a shape answer or a reset allows it again).
  bool should_abandon(const RegionJob& shape, std::uint64_t epoch);
  std::expected<void, RegionShapeCheckpoint> checkpoint(const RegionJob& shape, std::uint64_t epoch);

  // The shape the owner wants next, if any.
  std::optional<std::pair<std::uint64_t, std::int64_t>> desired_shape() const;
  bool closed() const;
  bool active() const;
  std::uint64_t epoch() const;
  // An answer waits in the mailbox for its delivery on the main thread.
  bool answer_waiting() const;
  Stats stats() const;
  // The worker state, for inspection once the workers are idle.
  const RegionWorkerState& worker_state() const { return worker_; }

  const Hook& before_shape() const { return before_shape_; }
  const Hook& before_layout_construction() const { return before_layout_construction_; }

 private:
  RegionService(Hook before_shape, Hook before_layout_construction, Deliver deliver, Perform perform,
                inline_text::TextQueue& queue);
  // Called with `lock_` released; `active_` is already set.
  void schedule();
  void work();
  void deliver_pending(std::uint64_t epoch);
  // Marks the close (or reset) and answers whether an operation must be
  // scheduled to clean up.
  bool needs_cleanup_operation();

  inline_text::TextQueue& queue_;
  std::mutex run_;  // held by the running operation: operations never overlap
  mutable std::mutex lock_;
  bool active_ = false;
  bool closed_ = false;
  std::optional<RegionJob> latest_;
  std::optional<RegionAnswer> mailbox_;
  bool waiting_ = false;
  std::uint64_t epoch_ = 0;
  std::optional<std::pair<std::uint64_t, std::int64_t>> desired_shape_;
  bool may_abandon_shape_ = true;
  bool reset_storage_ = false;
  std::set<std::uint64_t> retired_;
  Stats stats_;
  const Hook before_shape_;
  const Hook before_layout_construction_;
  const Deliver deliver_;
  const Perform perform_;
  RegionWorkerState worker_;
};

// The main thread's handle of one shaped paragraph; releasing the last
// reference retires its layout on the workers.
class RegionArtifact {
 public:
  RegionArtifact(std::uint64_t id, std::uint64_t source_id, std::int64_t generation,
                 std::shared_ptr<RegionService> service)
      : id(id), sourceID(source_id), generation(generation), service(std::move(service)) {}
  RegionArtifact(const RegionArtifact&) = delete;
  RegionArtifact& operator=(const RegionArtifact&) = delete;
  ~RegionArtifact() {
    if (service) service->retire(id);
  }
  const std::uint64_t id;
  const std::uint64_t sourceID;
  const std::int64_t generation;
  const std::shared_ptr<RegionService> service;
};

// Owns a service and closes it when released.
class RegionServiceLifetime {
 public:
  explicit RegionServiceLifetime(std::shared_ptr<RegionService> service) : service(std::move(service)) {}
  RegionServiceLifetime(const RegionServiceLifetime&) = delete;
  RegionServiceLifetime& operator=(const RegionServiceLifetime&) = delete;
  ~RegionServiceLifetime() {
    if (service) service->close();
  }
  const std::shared_ptr<RegionService> service;
};

}  // namespace front::regions
