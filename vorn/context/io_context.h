#pragma once
// The service set and one owner's view of it. The executor or host builds one
// IoServices when it starts; every owner of I/O work (the application root,
// a launch preload, a child process) gets an IoContext derived from it with
// its own grants, so that every operation is checked against the grants of
// the owner that asked for it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "grants/grant_table.h"
#include "vorn/app_dirs.h"
#include "vorn/image_work.h"
#include "vorn/kv.h"
#include "vorn/net/fetch.h"
#include "vorn/secrets.h"

namespace vorn {

struct IoServices {
  std::shared_ptr<const net::BlockingTransport> transport;
  SharedSecretStore secrets;
  SharedKvStore kv;
  SharedAppDirectories app_dirs;
  std::optional<ImageWorkLimits> codec_limits;  // present when an image codec is configured
  std::uint64_t storage_limit = 16777216;

  // The default set: the libcurl transport, the key-value store under the
  // user's data directory for `identity` and the Secret Service under the
  // same name.
  static IoServices defaults(std::string_view identity);

  IoServices with_kv(SharedKvStore store) const;
  IoServices with_secrets(SharedSecretStore store) const;
};

struct IoContext {
  std::shared_ptr<const grants::GrantTable> grants;
  std::shared_ptr<const net::BlockingTransport> transport;
  std::shared_ptr<const net::UrlGate> url_gate;  // absent in a derived context
  SharedSecretStore secrets;
  SharedKvStore kv;
  SharedAppDirectories app_dirs;
  std::optional<ImageWorkLimits> codec_limits;
  ImageWorkLimits image_limits;
  std::shared_ptr<ImageWorkRegistry> images;
  std::uint64_t storage_limit = 16777216;

  net::FetchContext fetch_context() const { return net::FetchContext{transport, grants, url_gate}; }
};

IoContext derive_io_context(const IoServices& services, grants::GrantTable grants);

// The app identity: the executable's file name, else "vorn2" (also for a
// name holding a NUL).
std::string app_identity();

}  // namespace vorn
