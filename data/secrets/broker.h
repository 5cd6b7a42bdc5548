#pragma once
// The secret broker: secret transactions handed out by one thread per process
// ("loram secrets"). A caller queues a request and gets a pending reply at
// once; the broker takes the secret's lease (retrying busy ones, never
// making a caller wait), opens the transaction in the lease's marker, rolls
// back a write that was never committed, and notifies the caller.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "data/secrets/lease.h"
#include "vorn/secrets.h"

namespace data::secrets {

// The host's store of secret values.
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  virtual std::variant<std::optional<std::string>, std::string> read(std::string_view name) = 0;
  // Nothing removes the value; the answer is an error text or nothing.
  virtual std::optional<std::string> write(std::string_view name, const std::optional<std::string>& value) = 0;
};

class ReplyNotifier {
 public:
  virtual ~ReplyNotifier() = default;
  virtual void notify() = 0;
};

// A secret store of the host as the broker's back end.
std::shared_ptr<SecretBackend> store_backend(vorn::SharedSecretStore store);

struct SecretSource {
  std::shared_ptr<LeaseStore> leases;
  std::shared_ptr<SecretBackend> backend;
};

class SecretTransaction;
struct SecretReplyCell;

using SecretOutcome = std::variant<std::shared_ptr<SecretTransaction>, std::string>;

// The caller's side of a request; dropping it cancels the request.
class PendingSecretReply {
 public:
  explicit PendingSecretReply(std::shared_ptr<SecretReplyCell> cell) : cell_(std::move(cell)) {}
  PendingSecretReply(PendingSecretReply&&) = default;
  PendingSecretReply& operator=(PendingSecretReply&&) = default;
  ~PendingSecretReply();
  // Nothing while pending; each outcome is handed over once.
  std::optional<SecretOutcome> take();

 private:
  std::shared_ptr<SecretReplyCell> cell_;
};

PendingSecretReply begin_secret_transaction(const SecretSource& source, std::string_view name,
                                            std::shared_ptr<ReplyNotifier> notifier);

class SecretTransaction {
 public:
  SecretTransaction(std::string name, std::shared_ptr<SecretBackend> backend, SecretLease lease)
      : name_(std::move(name)), backend_(std::move(backend)), lease_(std::move(lease)) {}
  ~SecretTransaction();
  SecretTransaction(const SecretTransaction&) = delete;
  SecretTransaction& operator=(const SecretTransaction&) = delete;

  std::variant<std::optional<std::string>, std::string> get();
  std::optional<std::string> put(const std::optional<std::string>& value);
  std::optional<std::string> mark_write_pending();
  std::optional<std::string> commit();
  std::uint64_t epoch() const;

 private:
  std::optional<std::string> mark_locked();
  std::string name_;
  std::shared_ptr<SecretBackend> backend_;
  mutable std::mutex mutex_;
  SecretLease lease_;
  bool finished_ = false;
  bool failed_ = false;
};

inline constexpr std::uint64_t kMaxOutstandingSecretWork = 256;

}  // namespace data::secrets
