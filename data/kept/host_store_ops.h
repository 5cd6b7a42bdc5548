#pragma once
// The host store's operations on kept answers: the preloads reassembled with
// the answers the runtime holds in memory, kept answers read after the writer
// is idle (within the launch budget), kept secrets seeded once, the secret
// source for worker threads, and the write failures taken once each.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/kept/kept_writer.h"
#include "data/secrets/broker.h"
#include "vorn/secrets.h"

namespace data::kept {

using StoreEntries = std::vector<std::pair<std::string, std::string>>;

// The kept-answer bookkeeping shared with the writer thread. Failures still
// held when the record goes are kept for the next store's take.
class KeptShared final : public KeptLedger {
 public:
  ~KeptShared() override;
  void written(const std::string& name, std::uint64_t generation, const std::optional<std::string>& failure) override;
  void declare_kept(std::string name);
  bool is_kept(const std::string& name) const;
  std::vector<std::string> take_failures();

 private:
  mutable std::mutex failures_lock_;
  std::vector<std::string> failures_;
  mutable std::mutex names_lock_;
  std::set<std::string> kept_names_;
};

// The launch budget of kept answers: their values together stay below this.
inline constexpr std::size_t kKeptAnswerBudget = 524299;

struct KeptHostStore {
  vorn::SharedKvStore kv;
  std::shared_ptr<const grants::GrantTable> grants;
  std::shared_ptr<secrets::LeaseStore> leases;  // none: no secret source
  std::shared_ptr<secrets::SecretBackend> backend;
  vorn::SharedSecretStore secret_store;
  bool seed_secrets = false;
  std::shared_ptr<std::atomic<bool>> seeded = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<KeptShared> kept = std::make_shared<KeptShared>();
  // The preload assembly: entries read from storage for the given ones.
  std::function<StoreEntries(StoreEntries)> assemble;
};

// The assembled preloads, with each declared kept answer of `entries`
// replacing what storage returned; sorted by key.
StoreEntries reassemble_preloads(const KeptHostStore& store, const StoreEntries& entries);

struct KeptAnswers {
  StoreEntries entries;  // in key order
  std::vector<std::string> not_fitting;
  bool all_read = true;
};
KeptAnswers read_kept_answers(const KeptHostStore& store, const StoreEntries& preloads,
                              const std::vector<std::string>& keys);

// Keeps each entry with a valid secret name as a secret, on the first call
// only, when the store seeds secrets.
void seed_kept_secrets(const KeptHostStore& store, const StoreEntries& entries);

std::shared_ptr<secrets::SecretSource> secret_reader_handle(const KeptHostStore& store);

std::vector<std::string> take_write_failures(const KeptHostStore& store);

}  // namespace data::kept
