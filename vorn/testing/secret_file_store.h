#pragma once
// A secret store of plain files, one per secret, for tests and automation
// runs only: nothing protects the values beyond the file permissions. Its
// root is created owner-only in one step and a failed write leaves no
// temporary file behind.
#include <string>

#include "vorn/secrets.h"

namespace vorn::testing {

class SecretFileStore final : public SecretStore {
 public:
  explicit SecretFileStore(std::string root) : root_(std::move(root)) {}
  SysResult<std::optional<std::string>> read(std::string_view name) const override;
  SysResult<void> keep(std::string_view name, std::string_view value) const override;
  SysResult<void> forget(std::string_view name) const override;

 private:
  std::string root_;
};

}  // namespace vorn::testing
