#include "platform/secrets/secret_service.h"

#include <libsecret/secret.h>

namespace platform::secrets {
namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {"org.orvanel.Secret",
                                 SECRET_SCHEMA_NONE,
                                 {
                                     {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 },
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

std::string take_error(GError* error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "the secret service failed";
  if (error != nullptr) g_error_free(error);
  return text;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> SecretService::read(std::string_view account) const {
  std::string name(account);
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", service_.c_str(),
                                                          "account", name.c_str(), nullptr);
  if (error != nullptr) return std::unexpected(take_error(error));
  if (value == nullptr) return std::nullopt;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string out(bytes, length);
  secret_value_unref(value);
  return out;
}

std::expected<void, std::string> SecretService::store(std::string_view account, std::string_view value) const {
  std::string name(account);
  std::string label = service_ + ": " + name;
  SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
  GError* error = nullptr;
  gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret, nullptr,
                                                  &error, "service", service_.c_str(), "account", name.c_str(),
                                                  nullptr);
  secret_value_unref(secret);
  if (!ok || error != nullptr) return std::unexpected(take_error(error));
  return {};
}

std::expected<void, std::string> SecretService::clear(std::string_view account) const {
  std::string name(account);
  GError* error = nullptr;
  secret_password_clear_sync(schema(), nullptr, &error, "service", service_.c_str(), "account", name.c_str(), nullptr);
  if (error != nullptr) return std::unexpected(take_error(error));
  return {};
}

}  // namespace platform::secrets
