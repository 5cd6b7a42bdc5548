#include "vorn/context/platform_secret_store.h"

#include "base/utf.h"

namespace vorn {
namespace {

SysError failure(std::string_view operation, std::string_view name, const std::string& text) {
  if (text.empty()) return SysError::failed("keychain: " + std::string(operation) + " " + std::string(name) + " failed");
  return SysError::failed("keychain: " + std::string(operation) + " " + std::string(name) + ": " + text);
}

}  // namespace

SysResult<std::optional<std::string>> PlatformSecretStore::read(std::string_view name) const {
  if (auto c = check_secret_name(name); !c) return std::unexpected(c.error());
  auto value = service_.read(name);
  if (!value) return std::unexpected(failure("read", name, value.error()));
  if (*value && !base::is_valid_utf8(**value))
    return std::unexpected(SysError::failed("keychain: " + std::string(name) + " is not UTF-8"));
  return *value;
}

SysResult<void> PlatformSecretStore::keep(std::string_view name, std::string_view value) const {
  if (auto c = check_secret_name(name); !c) return c;
  if (auto r = service_.store(name, value); !r) return std::unexpected(failure("keep", name, r.error()));
  return {};
}

SysResult<void> PlatformSecretStore::forget(std::string_view name) const {
  if (auto c = check_secret_name(name); !c) return c;
  if (auto r = service_.clear(name); !r) return std::unexpected(failure("forget", name, r.error()));
  return {};
}

}  // namespace vorn
