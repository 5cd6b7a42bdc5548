#include "vorn/context/io_context.h"

#include <unistd.h>

#include <climits>

#include "vorn/context/platform_secret_store.h"
#include "vorn/net/curl_transport.h"

namespace vorn {

std::string app_identity() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "vorn2";
  std::string path(buffer, static_cast<std::size_t>(n));
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.empty() || name.find('\0') != std::string::npos) return "vorn2";
  return name;
}

IoServices IoServices::defaults(std::string_view identity) {
  IoServices s;
  s.transport = std::make_shared<net::CurlTransport>();
  s.secrets = std::make_shared<PlatformSecretStore>(std::string(identity));
  s.kv = default_kv_store(identity);
  return s;
}

IoServices IoServices::with_kv(SharedKvStore store) const {
  IoServices copy = *this;
  copy.kv = std::move(store);
  return copy;
}

IoServices IoServices::with_secrets(SharedSecretStore store) const {
  IoServices copy = *this;
  copy.secrets = std::move(store);
  return copy;
}

IoContext derive_io_context(const IoServices& services, grants::GrantTable table) {
  IoContext c;
  c.grants = std::make_shared<const grants::GrantTable>(std::move(table));
  c.transport = services.transport;
  c.secrets = services.secrets;
  c.kv = services.kv;
  c.app_dirs = services.app_dirs;
  c.codec_limits = services.codec_limits;
  c.image_limits = services.codec_limits ? *services.codec_limits : ImageWorkLimits{};
  c.images = ImageWorkRegistry::create(c.image_limits);
  c.storage_limit = services.storage_limit;
  return c;
}

}  // namespace vorn
