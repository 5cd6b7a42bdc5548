#pragma once
// The bookkeeping between an image storage call and the codec that does its
// work: a registry of works under capacity limits, each with a state that the
// codec and the waiting caller move forward, a publication deadline, and an
// outcome the caller takes once.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <time.h>

#include "vorn/error.h"

namespace vorn {

struct ImageWorkLimits {
  std::uint64_t active = 4;
  std::uint64_t admitted = 16;
  std::uint64_t memory = 268435456;
  std::uint64_t bytes = 67108864;
  std::uint32_t dimension = 16384;
  bool operator==(const ImageWorkLimits&) const = default;
};

// The limits of the codec service used by every image storage call.
inline constexpr ImageWorkLimits kCodecLimits{4, 16, 671088640, 67108864, 16384};

enum class ImageWorkState : std::uint8_t { Created = 0, Running = 1, Published = 2, Settled = 3, Abandoned = 4 };

struct ImageResult {
  std::optional<std::string> first;
  std::optional<std::string> second;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
};

// A deadline on the monotonic clock that stops during sleep.
using Deadline = struct timespec;
Deadline deadline_after_ms(std::uint64_t ms);
bool deadline_passed(const Deadline& d);

class ImageWorkRegistry;

class ImageWork {
 public:
  ImageWork(std::shared_ptr<ImageWorkRegistry> registry, std::uint64_t id) : registry_(std::move(registry)), id_(id) {}
  std::uint64_t id() const { return id_; }
  const std::shared_ptr<ImageWorkRegistry>& registry() const { return registry_; }

  ImageWorkState state() const;
  // The codec takes the work up (created -> running).
  bool mark_running();
  // The codec's outcome, after publication (published -> settled).
  bool settle(SysResult<ImageResult> outcome);

  std::mutex& mutex() const { return mutex_; }

 private:
  friend SysResult<void> check_trial(const ImageWork&, std::string_view, const Deadline&);
  friend bool publish_before(ImageWork&, const Deadline&);
  std::shared_ptr<ImageWorkRegistry> registry_;
  std::uint64_t id_;
  mutable std::mutex mutex_;
  ImageWorkState state_ = ImageWorkState::Created;
  std::optional<SysResult<ImageResult>> outcome_;

 public:
  // For the outcome and release steps below.
  ImageWorkState& state_ref() { return state_; }
  std::optional<SysResult<ImageResult>>& outcome_ref() { return outcome_; }
};

class ImageWorkRegistry : public std::enable_shared_from_this<ImageWorkRegistry> {
 public:
  static std::shared_ptr<ImageWorkRegistry> create(ImageWorkLimits limits);
  std::uint64_t owner_id() const { return owner_; }
  ImageWorkLimits limits() const;
  std::size_t live() const;
  void close();

  SysResult<std::shared_ptr<ImageWork>> start_work();
  void forget(std::uint64_t id);

 private:
  ImageWorkRegistry(std::uint64_t owner, ImageWorkLimits limits) : owner_(owner), limits_(limits) {}
  std::uint64_t owner_;
  mutable std::mutex mutex_;
  bool closed_ = false;
  std::map<std::uint64_t, std::weak_ptr<ImageWork>> works_;
  std::uint64_t next_id_ = 1;
  std::uint64_t live_ = 0;
  std::uint64_t admitted_ = 0;
  ImageWorkLimits limits_;
};

SysResult<void> check_trial(const ImageWork& work, std::string_view operation, const Deadline& trial);
bool publish_before(ImageWork& work, const Deadline& deadline);

struct Outcome {
  enum class Kind : std::uint8_t { Result, Error, NotSettled, Abandoned } kind = Kind::NotSettled;
  std::optional<SysResult<ImageResult>> value;
};
Outcome take_outcome(ImageWork& work);
void release_work(const std::shared_ptr<ImageWork>& work);

bool name_has_dot(std::string_view text);

// For tests: sets the process-wide owner counter.
void set_image_owner_counter_for_testing(std::uint64_t value);

}  // namespace vorn
