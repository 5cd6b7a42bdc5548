#pragma once
// A host store's kept keys and their latest entries in memory, and the
// operation that queues the current entry of every kept key to the kept
// answers' writer.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "data/kept/kept_writer.h"

namespace data::kept {

struct KeptEntry {
  std::optional<std::string> value;  // none: removed
  std::uint64_t version = 0;
};

// What every write of one store carries to the writer.
struct KeptWriteHandles {
  std::uint64_t owner = 0;
  vorn::SharedKvStore store;
  std::shared_ptr<const grants::GrantTable> grants;
  std::shared_ptr<KeptLedger> ledger;
};

class KeptEntries {
 public:
  void mark_kept(std::string key);
  void set(std::string key, std::optional<std::string> value, std::uint64_t version);
  std::optional<KeptEntry> entry(const std::string& key) const;

  // Queues the current entry of every kept key, in ascending key order;
  // nothing is removed, so a second call queues every write again. Keys
  // without an entry queue nothing.
  void persist(const KeptWriteHandles& handles) const;

 private:
  // Lock order: entries, then kept keys.
  mutable std::mutex entries_lock_;
  std::unordered_map<std::string, KeptEntry> entries_;
  mutable std::mutex keys_lock_;
  std::set<std::string> kept_;
};

}  // namespace data::kept
