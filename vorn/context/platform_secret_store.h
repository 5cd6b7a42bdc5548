#pragma once
// The secret store of a normal launch: one Secret Service item per secret
// under the app identity as the service name.
#include "platform/secrets/secret_service.h"
#include "vorn/secrets.h"

namespace vorn {

class PlatformSecretStore final : public SecretStore {
 public:
  explicit PlatformSecretStore(std::string service) : service_(std::move(service)) {}
  SysResult<std::optional<std::string>> read(std::string_view name) const override;
  SysResult<void> keep(std::string_view name, std::string_view value) const override;
  SysResult<void> forget(std::string_view name) const override;
  const std::string& service() const { return service_.service(); }

 private:
  platform::secrets::SecretService service_;
};

}  // namespace vorn
