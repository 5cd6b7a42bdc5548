#pragma once
// Secrets kept in the desktop's Secret Service (GNOME Keyring, KWallet's
// bridge) through libsecret: one item per secret, found by the attributes
// "service" and "account". The values are stored as bytes.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace platform::secrets {

class SecretService {
 public:
  explicit SecretService(std::string service) : service_(std::move(service)) {}
  const std::string& service() const { return service_; }

  // The stored bytes, or nothing when no item exists; the failure is the
  // service's own description.
  std::expected<std::optional<std::string>, std::string> read(std::string_view account) const;
  // Creates the item or replaces its value.
  std::expected<void, std::string> store(std::string_view account, std::string_view value) const;
  // Removing an absent item succeeds.
  std::expected<void, std::string> clear(std::string_view account) const;

 private:
  std::string service_;
};

}  // namespace platform::secrets
