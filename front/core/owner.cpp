#include "front/core/owner.h"

#include <cstdio>

#include "base/fault.h"
#include "front/core/host_phases.h"
#include "platform/dispatch/main_queue.h"

namespace front::core {

namespace dispatch = platform::dispatch;

Owner& Owner::shared() {
  static Owner* owner = new Owner;
  return *owner;
}

Owner::Owner() {
  std::binary_semaphore started(0);
  bool ok = dispatch::start_thread(std::string(kOwnerThreadName), kOwnerStackBytes, [this, &started] {
    {
      std::lock_guard lock(lock_);
      thread_ = std::this_thread::get_id();
    }
    started.release();
    loop();
  });
  base::check(ok, "the owner thread could not be started");
  started.acquire();
}

void Owner::set_log(std::function<void(std::string_view)> log) {
  std::lock_guard lock(lock_);
  log_ = std::move(log);
}

void Owner::refuse() {
  std::function<void(std::string_view)> log;
  {
    std::lock_guard lock(lock_);
    ++refusals_;
    log = log_;
  }
  if (log) {
    log(kRefusedCallLine);
  } else {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(kRefusedCallLine.size()), kRefusedCallLine.data());
  }
}

void Owner::loop() {
  for (;;) {
    work_.acquire();
    std::shared_ptr<Job> job;
    {
      std::lock_guard lock(lock_);
      if (!later_.empty()) {
        job = std::move(later_.front());
        later_.pop_front();
      } else {
        base::check(!jobs_.empty(), "the owner was woken without a job");
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      if (job->counted) {
        ++started_;
      } else {
        --uncounted_;
      }
      running_ = true;
      running_is_fill_ = job->is_fill;
    }
    if (job->body) job->body();
    {
      std::lock_guard lock(lock_);
      job->body = nullptr;
      job->done = true;
      job->wake->sem.release();
      running_ = false;
      running_is_fill_ = false;
    }
  }
}

std::shared_ptr<Owner::Wake> Owner::take_wake() {
  if (!spare_wakes_.empty()) {
    auto w = std::move(spare_wakes_.back());
    spare_wakes_.pop_back();
    return w;
  }
  ++wakes_created_;
  return std::make_shared<Wake>();
}

bool Owner::main_call_pending() const { return dispatch::is_main_thread() && serving_ > 0; }

bool Owner::perform_void(const Body& body) {
  if (on_owner_thread()) {
    body();
    return true;
  }
  const bool main = dispatch::is_main_thread();
  if (main && serving_ > 0) {
    refuse();
    return false;
  }
  timed_sync(body, main);
  return true;
}

void Owner::timed_sync(const Body& body, bool caller_is_main) {
  if (!caller_is_main) return sync(body, false);
  auto& phases = HostPhases::shared();
  phases.count(HostPhases::Operation::ownerSync, 1);
  bool began = phases.begin(HostPhases::Phase::runtime);
  sync(body, true);
  phases.end(began);
}

void Owner::sync(const Body& body, bool caller_is_main) {
  std::unique_lock lock(lock_);
  auto job = std::make_shared<Job>();
  job->body = body;
  job->wake = take_wake();
  jobs_.push_back(job);
  if (caller_is_main) main_waits_ = job;
  lock.unlock();
  work_.release();

  lock.lock();
  while (!job->done) {
    if (caller_is_main) {
      auto it = std::find_if(mailbox_.begin(), mailbox_.end(), [](const auto& c) { return c->state == 0; });
      if (it != mailbox_.end()) {
        auto call = *it;
        call->state = 1;
        mailbox_.erase(it);
        lock.unlock();
        serve(call);
        lock.lock();
        continue;
      }
    }
    auto wake = job->wake;
    lock.unlock();
    wake->sem.acquire();
    lock.lock();
  }
  if (caller_is_main) main_waits_.reset();
  while (job->wake->sem.try_acquire()) {
  }
  spare_wakes_.push_back(job->wake);
  std::vector<std::shared_ptr<MainCall>> left;
  if (caller_is_main) {
    for (auto& c : mailbox_) c->state = 1;
    left.swap(mailbox_);
  }
  lock.unlock();
  for (auto& c : left) serve(c);
}

void Owner::post(Body body, bool counted, bool is_fill) {
  {
    std::lock_guard lock(lock_);
    auto job = std::make_shared<Job>();
    job->body = std::move(body);
    job->wake = std::make_shared<Wake>();
    job->counted = counted;
    job->is_fill = is_fill;
    jobs_.push_back(std::move(job));
    if (!counted) ++uncounted_;
  }
  work_.release();
}

void Owner::perform_or_later(Body body) {
  if (dispatch::is_main_thread() && serving_ > 0) {
    {
      std::lock_guard lock(lock_);
      auto job = std::make_shared<Job>();
      job->body = std::move(body);
      job->wake = std::make_shared<Wake>();
      later_.push_back(std::move(job));
    }
    work_.release();
    return;
  }
  if (on_owner_thread()) {
    body();
    return;
  }
  timed_sync(body, dispatch::is_main_thread());
}

void Owner::serve(const std::shared_ptr<MainCall>& call) {
  ++serving_;
  if (call->body) call->body();
  --serving_;
  std::shared_ptr<Wake> done;
  {
    std::lock_guard lock(lock_);
    call->body = nullptr;
    call->state = 2;
    done = std::move(call->done);
  }
  if (done) done->sem.release();
}

void Owner::serve_if_waiting(const std::shared_ptr<MainCall>& call) {
  {
    std::lock_guard lock(lock_);
    if (call->state != 0) return;
    call->state = 1;
    std::erase(mailbox_, call);
  }
  serve(call);
}

void Owner::on_main(const Body& body) {
  if (dispatch::is_main_thread()) {
    body();
    return;
  }
  if (!on_owner_thread()) {
    dispatch::run_main_sync(body);
    return;
  }
  auto call = std::make_shared<MainCall>();
  call->body = body;
  std::shared_ptr<Wake> done;
  {
    std::lock_guard lock(lock_);
    done = take_wake();
    call->done = done;
    mailbox_.push_back(call);
    if (main_waits_) main_waits_->wake->sem.release();
  }
  dispatch::post_main([this, call] { serve_if_waiting(call); });
  done->sem.acquire();
  std::lock_guard lock(lock_);
  spare_wakes_.push_back(std::move(done));
}

void Owner::post_main(Body body) {
  if (dispatch::is_main_thread()) {
    body();
    return;
  }
  if (!on_owner_thread()) {
    dispatch::post_main(std::move(body));
    return;
  }
  auto call = std::make_shared<MainCall>();
  call->body = std::move(body);
  {
    std::lock_guard lock(lock_);
    mailbox_.push_back(call);
    if (main_waits_) main_waits_->wake->sem.release();
  }
  dispatch::post_main([this, call] { serve_if_waiting(call); });
}

std::uint64_t Owner::started() {
  std::lock_guard lock(lock_);
  return started_;
}

std::uint64_t Owner::ticket() {
  std::lock_guard lock(lock_);
  return started_ + (jobs_.size() - static_cast<std::uint64_t>(uncounted_)) + later_.size();
}

void Owner::trim_stack() {
  post([] { dispatch::trim_thread_stack(); });
}

}  // namespace front::core
