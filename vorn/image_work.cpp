#include "vorn/image_work.h"

#include <atomic>

#include "base/fault.h"

namespace vorn {
namespace {

std::atomic<std::uint64_t> g_owner_counter{1};

SysError compress_failure(std::string_view reason) { return subject_failure("compressImage", reason); }

struct timespec now_raw() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC_RAW, &t);
  return t;
}

bool reached(const struct timespec& now, const Deadline& d) {
  return now.tv_sec > d.tv_sec || (now.tv_sec == d.tv_sec && now.tv_nsec >= d.tv_nsec);
}

}  // namespace

Deadline deadline_after_ms(std::uint64_t ms) {
  struct timespec t = now_raw();
  t.tv_sec += static_cast<time_t>(ms / 1000);
  t.tv_nsec += static_cast<long>((ms % 1000) * 1000000);
  if (t.tv_nsec >= 1000000000) {
    t.tv_nsec -= 1000000000;
    ++t.tv_sec;
  }
  return t;
}

bool deadline_passed(const Deadline& d) { return reached(now_raw(), d); }

void set_image_owner_counter_for_testing(std::uint64_t value) { g_owner_counter = value; }

std::shared_ptr<ImageWorkRegistry> ImageWorkRegistry::create(ImageWorkLimits limits) {
  std::uint64_t id = g_owner_counter.load();
  do {
    if (id == UINT64_MAX) base::internal_fault("image owner identity exhausted");
  } while (!g_owner_counter.compare_exchange_weak(id, id + 1));
  return std::shared_ptr<ImageWorkRegistry>(new ImageWorkRegistry(id, limits));
}

ImageWorkLimits ImageWorkRegistry::limits() const {
  std::lock_guard guard(mutex_);
  return limits_;
}

std::size_t ImageWorkRegistry::live() const {
  std::lock_guard guard(mutex_);
  return static_cast<std::size_t>(live_);
}

void ImageWorkRegistry::close() {
  std::lock_guard guard(mutex_);
  closed_ = true;
}

SysResult<std::shared_ptr<ImageWork>> ImageWorkRegistry::start_work() {
  std::lock_guard guard(mutex_);
  if (closed_ || live_ >= limits_.active || admitted_ >= limits_.admitted)
    return std::unexpected(compress_failure("work capacity unavailable"));
  if (next_id_ == UINT64_MAX) return std::unexpected(compress_failure("work identity exhausted"));
  std::uint64_t id = next_id_++;
  auto work = std::make_shared<ImageWork>(shared_from_this(), id);
  ++live_;
  ++admitted_;
  works_[id] = work;
  return work;
}

void ImageWorkRegistry::forget(std::uint64_t id) {
  std::lock_guard guard(mutex_);
  if (works_.erase(id) > 0 && live_ > 0) --live_;
}

ImageWorkState ImageWork::state() const {
  std::lock_guard guard(mutex_);
  return state_;
}

bool ImageWork::mark_running() {
  std::lock_guard guard(mutex_);
  if (state_ != ImageWorkState::Created) return false;
  state_ = ImageWorkState::Running;
  return true;
}

bool ImageWork::settle(SysResult<ImageResult> outcome) {
  std::lock_guard guard(mutex_);
  if (state_ != ImageWorkState::Published) return false;
  outcome_ = std::move(outcome);
  state_ = ImageWorkState::Settled;
  return true;
}

SysResult<void> check_trial(const ImageWork& work, std::string_view operation, const Deadline& trial) {
  std::lock_guard guard(work.mutex_);
  if (work.state_ == ImageWorkState::Abandoned) return std::unexpected(subject_failure(operation, "work abandoned"));
  if (deadline_passed(trial)) return std::unexpected(subject_failure(operation, "timeout: the trial deadline expired"));
  return {};
}

bool publish_before(ImageWork& work, const Deadline& deadline) {
  std::lock_guard guard(work.mutex_);
  if (work.state_ != ImageWorkState::Running) return false;
  if (!deadline_passed(deadline)) {
    work.state_ = ImageWorkState::Published;
    return true;
  }
  work.state_ = ImageWorkState::Abandoned;
  work.outcome_ = std::unexpected(compress_failure("timeout: deadline expired before publication"));
  return false;
}

Outcome take_outcome(ImageWork& work) {
  std::lock_guard guard(work.mutex());
  switch (work.state_ref()) {
    case ImageWorkState::Created:
    case ImageWorkState::Running:
      work.state_ref() = ImageWorkState::Abandoned;
      work.outcome_ref() = std::unexpected(compress_failure("abandoned"));
      return Outcome{Outcome::Kind::Abandoned, std::nullopt};
    case ImageWorkState::Published:
      return Outcome{Outcome::Kind::NotSettled, std::nullopt};
    case ImageWorkState::Settled: {
      base::check(work.outcome_ref().has_value(), "a settled work holds an outcome");
      const auto& value = *work.outcome_ref();
      return Outcome{value ? Outcome::Kind::Result : Outcome::Kind::Error, value};
    }
    case ImageWorkState::Abandoned:
      return Outcome{Outcome::Kind::Abandoned, std::nullopt};
  }
  return Outcome{};
}

void release_work(const std::shared_ptr<ImageWork>& work) {
  if (!work) return;
  (void)take_outcome(*work);  // abandons a work still created or running
  work->registry()->forget(work->id());
}

bool name_has_dot(std::string_view text) { return text.find('.') != std::string_view::npos; }

}  // namespace vorn
