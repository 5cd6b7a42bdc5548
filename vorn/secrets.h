#pragma once
// Secret stores: short texts (tokens, passwords) kept by name on the user's
// behalf. The platform store lives under platform/secrets; the memory store
// serves test runs without a run directory; the plain-file store is for tests
// only (vorn/testing).
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "grants/grant_table.h"
#include "vorn/error.h"

namespace vorn {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual SysResult<std::optional<std::string>> read(std::string_view name) const = 0;
  virtual SysResult<void> keep(std::string_view name, std::string_view value) const = 0;
  virtual SysResult<void> forget(std::string_view name) const = 0;
};

using SharedSecretStore = std::shared_ptr<const SecretStore>;

// 1 to 64 of a-z 0-9 . _ -, not dots alone; the refusal otherwise.
SysResult<void> check_secret_name(std::string_view name);

class MemorySecretStore final : public SecretStore {
 public:
  SysResult<std::optional<std::string>> read(std::string_view name) const override;
  SysResult<void> keep(std::string_view name, std::string_view value) const override;
  SysResult<void> forget(std::string_view name) const override;

 private:
  mutable std::mutex lock_;
  mutable std::map<std::string, std::string, std::less<>> values_;
};

// A store that fails every call; stands in where no secret service runs.
class UnavailableSecretStore final : public SecretStore {
 public:
  explicit UnavailableSecretStore(std::string reason) : reason_(std::move(reason)) {}
  SysResult<std::optional<std::string>> read(std::string_view) const override;
  SysResult<void> keep(std::string_view, std::string_view) const override;
  SysResult<void> forget(std::string_view) const override;

 private:
  std::string reason_;
};

// The owner's secret.keep grant, then the store's operation.
SysResult<std::optional<std::string>> read_secret(const grants::GrantTable& grants, const SecretStore& store,
                                                  std::string_view name);
SysResult<void> keep_secret(const grants::GrantTable& grants, const SecretStore& store, std::string_view name,
                            std::string_view value);
SysResult<void> forget_secret(const grants::GrantTable& grants, const SecretStore& store, std::string_view name);

}  // namespace vorn
