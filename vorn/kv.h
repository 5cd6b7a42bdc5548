#pragma once
// The key-value store: small byte values under text keys, grouped into named
// scopes. The file store keeps one directory per scope and one file per key
// (the key's bytes in lower-case base32), written through a temporary file,
// a flush and a rename.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "grants/grant_table.h"
#include "vorn/error.h"

namespace vorn {

// Keys are 1 to 128 bytes; a value is at most 16 MiB, so that one value can
// always be answered within a storage result.
inline constexpr std::size_t kKvMaxKey = 128;
inline constexpr std::size_t kKvMaxValue = 16777216;

class KvStore {
 public:
  virtual ~KvStore() = default;
  virtual SysResult<std::optional<std::string>> read(std::string_view scope, std::string_view key) const = 0;
  virtual SysResult<void> write(std::string_view scope, std::string_view key, std::string_view value) const = 0;
  virtual SysResult<void> remove(std::string_view scope, std::string_view key) const = 0;
  virtual SysResult<std::vector<std::string>> list(std::string_view scope) const = 0;
};

using SharedKvStore = std::shared_ptr<const KvStore>;

class FileStore final : public KvStore {
 public:
  explicit FileStore(std::string root) : root_(std::move(root)) {}
  const std::string& root() const { return root_; }
  SysResult<std::optional<std::string>> read(std::string_view scope, std::string_view key) const override;
  SysResult<void> write(std::string_view scope, std::string_view key, std::string_view value) const override;
  SysResult<void> remove(std::string_view scope, std::string_view key) const override;
  SysResult<std::vector<std::string>> list(std::string_view scope) const override;

 private:
  std::string root_;
};

class MemoryKvStore final : public KvStore {
 public:
  SysResult<std::optional<std::string>> read(std::string_view scope, std::string_view key) const override;
  SysResult<void> write(std::string_view scope, std::string_view key, std::string_view value) const override;
  SysResult<void> remove(std::string_view scope, std::string_view key) const override;
  SysResult<std::vector<std::string>> list(std::string_view scope) const override;

 private:
  mutable std::mutex lock_;
  mutable std::map<std::pair<std::string, std::string>, std::string> values_;
};

class UnavailableKvStore final : public KvStore {
 public:
  SysResult<std::optional<std::string>> read(std::string_view, std::string_view) const override;
  SysResult<void> write(std::string_view, std::string_view, std::string_view) const override;
  SysResult<void> remove(std::string_view, std::string_view) const override;
  SysResult<std::vector<std::string>> list(std::string_view) const override;
};

// The durable store under the user's data directory ($XDG_DATA_HOME, else
// $HOME/.local/share) for the app identity, or the unavailable store.
SharedKvStore default_kv_store(std::string_view identity);

// The storage.kv grant, the scope rule and the key rule, in that order.
SysResult<void> check_kv_access(const grants::GrantTable& grants, std::string_view scope,
                                std::optional<std::string_view> key);

std::string base32_encode(std::string_view bytes);
std::optional<std::string> base32_decode(std::string_view text);

}  // namespace vorn
