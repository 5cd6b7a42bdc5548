#pragma once
// The per-thread budget for results of storage calls (listings, reads): 16
// MiB unless a storage call sets another for its duration.
#include <cstdint>

namespace vorn {

inline constexpr std::uint64_t kDefaultStorageLimit = 16777216;

std::uint64_t storage_result_limit();

// Sets the thread's budget for the life of the scope and restores the old one
// on every path out.
class StorageLimitScope {
 public:
  explicit StorageLimitScope(std::uint64_t limit);
  ~StorageLimitScope();
  StorageLimitScope(const StorageLimitScope&) = delete;
  StorageLimitScope& operator=(const StorageLimitScope&) = delete;

 private:
  std::uint64_t saved_;
};

}  // namespace vorn
