#include "data/secrets/broker.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

#include "base/fault.h"

namespace data::secrets {

struct SecretReplyCell {
  std::mutex mutex;
  std::optional<SecretOutcome> outcome;
  bool cancelled = false;
};

namespace {

struct SecretRequest {
  std::string name;
  std::shared_ptr<LeaseStore> leases;
  std::shared_ptr<SecretBackend> backend;
  std::shared_ptr<SecretReplyCell> cell;
  std::shared_ptr<ReplyNotifier> notifier;
};

struct SecretBroker {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<SecretRequest> queue;
  std::uint64_t outstanding = 0;

  void finish_one() {
    {
      std::lock_guard guard(mutex);
      if (outstanding > 0) --outstanding;
    }
    changed.notify_all();
  }
  void run();
  void serve(SecretRequest& request, std::vector<SecretRequest>& deferred);
};

SecretBroker& broker() {
  static SecretBroker* instance = [] {
    auto* b = new SecretBroker();  // lives to the end of the process with its thread
    std::thread thread([b] {
      pthread_setname_np(pthread_self(), "loram secrets");
      b->run();
    });
    thread.detach();
    return b;
  }();
  return *instance;
}

void SecretBroker::run() {
  for (;;) {
    std::deque<SecretRequest> taken;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return !queue.empty(); });
      taken.swap(queue);
    }
    std::vector<SecretRequest> deferred;
    for (auto& request : taken) serve(request, deferred);
    std::unique_lock lock(mutex);
    for (auto& r : deferred) queue.push_back(std::move(r));
    if (!queue.empty()) changed.wait_for(lock, std::chrono::milliseconds(20));
  }
}

void SecretBroker::serve(SecretRequest& request, std::vector<SecretRequest>& deferred) {
  {
    std::lock_guard guard(request.cell->mutex);
    if (request.cell->cancelled) {
      finish_one();
      return;
    }
  }
  auto acquired = acquire_secret_lease(*request.leases, request.name);
  if (std::holds_alternative<LeaseBusy>(acquired)) {
    deferred.push_back(std::move(request));
    return;
  }
  std::optional<SecretOutcome> outcome;
  if (auto* error = std::get_if<std::string>(&acquired)) {
    outcome = *error;
  } else {
    SecretLease lease = std::move(std::get<SecretLease>(acquired));
    bool was_pending = lease.write_pending;
    lease.open = true;
    lease.clear_open_on_release = true;
    std::optional<std::string> failure;
    if (lease.epoch == UINT64_MAX) {
      failure = "secret epoch overflow";
    } else {
      ++lease.epoch;
      failure = write_lease_marker(lease);
    }
    if (!failure && was_pending) {
      // A write that was never committed: the value goes.
      failure = request.backend->write(request.name, std::nullopt);
      if (!failure) {
        lease.write_pending = false;
        failure = write_lease_marker(lease);
      }
    }
    if (failure) {
      close_secret_lease(lease);
      outcome = *failure;
    } else {
      outcome = std::make_shared<SecretTransaction>(request.name, request.backend, std::move(lease));
    }
  }
  bool is_error = std::holds_alternative<std::string>(*outcome);
  if (is_error) finish_one();
  bool stored = false;
  std::optional<SecretOutcome> dropped;
  {
    std::lock_guard guard(request.cell->mutex);
    if (request.cell->cancelled) {
      dropped = std::move(outcome);  // a transaction dropped here releases its lease and its count
    } else {
      request.cell->outcome = std::move(outcome);
      stored = true;
    }
  }
  dropped.reset();
  if (stored && request.notifier) request.notifier->notify();
}

}  // namespace

PendingSecretReply::~PendingSecretReply() {
  if (!cell_) return;
  std::optional<SecretOutcome> taken;
  {
    std::lock_guard guard(cell_->mutex);
    cell_->cancelled = true;
    taken = std::move(cell_->outcome);
    cell_->outcome.reset();
  }
  taken.reset();
  broker().changed.notify_all();
}

std::optional<SecretOutcome> PendingSecretReply::take() {
  std::lock_guard guard(cell_->mutex);
  std::optional<SecretOutcome> out = std::move(cell_->outcome);
  cell_->outcome.reset();
  return out;
}

PendingSecretReply begin_secret_transaction(const SecretSource& source, std::string_view name,
                                            std::shared_ptr<ReplyNotifier> notifier) {
  auto cell = std::make_shared<SecretReplyCell>();
  SecretBroker& b = broker();
  bool refused = false;
  {
    std::lock_guard guard(b.mutex);
    if (b.outstanding >= kMaxOutstandingSecretWork) {
      std::lock_guard cell_guard(cell->mutex);
      cell->outcome = std::string("too many shared secret transactions");
      refused = true;
    } else {
      ++b.outstanding;
      b.queue.push_back(SecretRequest{std::string(name), source.leases, source.backend, cell, notifier});
    }
  }
  if (refused) {
    if (notifier) notifier->notify();
  } else {
    b.changed.notify_all();
  }
  return PendingSecretReply(std::move(cell));
}

SecretTransaction::~SecretTransaction() {
  close_secret_lease(lease_);
  broker().finish_one();
}

std::uint64_t SecretTransaction::epoch() const {
  std::lock_guard guard(mutex_);
  return lease_.epoch;
}

std::variant<std::optional<std::string>, std::string> SecretTransaction::get() {
  std::lock_guard guard(mutex_);
  if (finished_) return std::string("secret transaction already finished");
  if (failed_) return std::string("secret transaction failed");
  return backend_->read(name_);
}

std::optional<std::string> SecretTransaction::mark_locked() {
  if (finished_) return "secret transaction already finished";
  if (failed_) return "secret transaction failed";
  if (lease_.write_pending) return std::nullopt;
  lease_.write_pending = true;
  if (auto e = write_lease_marker(lease_)) {
    failed_ = true;
    return e;
  }
  return std::nullopt;
}

std::optional<std::string> SecretTransaction::mark_write_pending() {
  std::lock_guard guard(mutex_);
  return mark_locked();
}

std::optional<std::string> SecretTransaction::put(const std::optional<std::string>& value) {
  std::lock_guard guard(mutex_);
  if (auto e = mark_locked()) return e;
  if (auto e = backend_->write(name_, value)) {
    failed_ = true;
    return e;
  }
  return std::nullopt;
}

std::optional<std::string> SecretTransaction::commit() {
  std::lock_guard guard(mutex_);
  if (finished_) return "secret transaction already finished";
  if (failed_) return "secret transaction failed";
  if (lease_.write_pending) {
    lease_.write_pending = false;
    if (auto e = write_lease_marker(lease_)) {
      failed_ = true;
      return e;
    }
  }
  finished_ = true;
  return std::nullopt;
}

namespace {

class StoreBackend final : public SecretBackend {
 public:
  explicit StoreBackend(vorn::SharedSecretStore store) : store_(std::move(store)) {}
  std::variant<std::optional<std::string>, std::string> read(std::string_view name) override {
    auto value = store_->read(name);
    if (!value) return value.error().text();
    return std::move(*value);
  }
  std::optional<std::string> write(std::string_view name, const std::optional<std::string>& value) override {
    auto done = value ? store_->keep(name, *value) : store_->forget(name);
    if (!done) return done.error().text();
    return std::nullopt;
  }

 private:
  vorn::SharedSecretStore store_;
};

}  // namespace

std::shared_ptr<SecretBackend> store_backend(vorn::SharedSecretStore store) {
  if (!store) base::internal_fault("a secret back end needs a store");
  return std::make_shared<StoreBackend>(std::move(store));
}

}  // namespace data::secrets
