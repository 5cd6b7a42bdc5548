#include "vorn/secrets.h"

#include "base/utf.h"
#include "grants/checks.h"

namespace vorn {
namespace {

bool granted(const grants::GrantTable& table, std::string_view name) {
  return grants::grants_allow(table, grants::GrantRequest::named(grants::RequestKind::SecretKeep, name));
}

}  // namespace

SysResult<void> check_secret_name(std::string_view name) {
  if (!grants::is_scope_name(name))
    return std::unexpected(SysError::invalid("`" + std::string(name) + "` is not a secret name ([a-z0-9._-]{1,64})"));
  return {};
}

SysResult<std::optional<std::string>> MemorySecretStore::read(std::string_view name) const {
  if (auto c = check_secret_name(name); !c) return std::unexpected(c.error());
  std::lock_guard guard(lock_);
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

SysResult<void> MemorySecretStore::keep(std::string_view name, std::string_view value) const {
  if (auto c = check_secret_name(name); !c) return c;
  std::lock_guard guard(lock_);
  values_[std::string(name)] = std::string(value);
  return {};
}

SysResult<void> MemorySecretStore::forget(std::string_view name) const {
  if (auto c = check_secret_name(name); !c) return c;
  std::lock_guard guard(lock_);
  if (auto it = values_.find(name); it != values_.end()) values_.erase(it);
  return {};
}

SysResult<std::optional<std::string>> UnavailableSecretStore::read(std::string_view) const {
  return std::unexpected(SysError::failed(reason_));
}
SysResult<void> UnavailableSecretStore::keep(std::string_view, std::string_view) const {
  return std::unexpected(SysError::failed(reason_));
}
SysResult<void> UnavailableSecretStore::forget(std::string_view) const {
  return std::unexpected(SysError::failed(reason_));
}

SysResult<std::optional<std::string>> read_secret(const grants::GrantTable& table, const SecretStore& store,
                                                  std::string_view name) {
  if (!granted(table, name)) return std::unexpected(SysError::denied("secret.keep"));
  return store.read(name);
}

SysResult<void> keep_secret(const grants::GrantTable& table, const SecretStore& store, std::string_view name,
                            std::string_view value) {
  if (!granted(table, name)) return std::unexpected(SysError::denied("secret.keep"));
  return store.keep(name, value);
}

SysResult<void> forget_secret(const grants::GrantTable& table, const SecretStore& store, std::string_view name) {
  if (!granted(table, name)) return std::unexpected(SysError::denied("secret.keep"));
  return store.forget(name);
}

}  // namespace vorn
