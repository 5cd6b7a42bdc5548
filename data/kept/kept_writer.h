#pragma once
// The kept answers' writer: one process-wide queue of kept-answer writes,
// performed by one thread ("loram.kept") so that the runtime never waits for
// storage. While a write of a name still waits, a newer one replaces it and
// moves to the back, so only the newest value of each name is written.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "grants/grant_table.h"
#include "vorn/kv.h"

namespace data::kept {

// Where the writer records what became of each write.
class KeptLedger {
 public:
  virtual ~KeptLedger() = default;
  virtual void written(const std::string& name, std::uint64_t generation, const std::optional<std::string>& failure) = 0;
};

struct KeptKey {
  std::uint64_t owner = 0;  // the ledger's identity
  std::string name;
  bool operator==(const KeptKey&) const = default;
};

struct KeptWrite {
  std::optional<std::string> bytes;  // none: a removal
  vorn::SharedKvStore store;
  std::shared_ptr<const grants::GrantTable> grants;
  std::shared_ptr<KeptLedger> ledger;
  std::uint64_t generation = 0;
};

inline constexpr std::string_view kKeptScope = "loram.kept";

void enqueue_kept_write(KeptKey key, KeptWrite write);

// Waits until nothing is queued and nothing runs.
void wait_for_kept_writer();

// The wait at process exit: at most `limit`; true when the writer became idle.
bool wait_for_kept_writer_at_exit(std::chrono::milliseconds limit);

// For tests: the number of writes waiting.
std::size_t kept_writes_waiting();

}  // namespace data::kept
