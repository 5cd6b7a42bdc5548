#pragma once
// The request record: one unit of I/O work the runtime hands to the host's
// executor, with the fields the option checks, the constructors and the
// executor's lanes read. Fields the checks never read are kept as plain
// placeholders until the parts that fill them arrive.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/text_checks/request_options.h"

namespace runner {

// The whole texts that mark a request as host work rather than network I/O.
inline constexpr std::string_view kNativeUrl = "loram-native:";
inline constexpr std::string_view kAuthUrl = "loram-auth:";
inline constexpr std::string_view kShareAckUrl = "loram-share-ack:";
inline constexpr std::string_view kProcessUrl = "loram-process:";

// The HTTP lane: ordered with the runtime's other work, or independent with a
// cap on the reply's size.
struct HttpLane {
  bool independent = false;
  std::uint32_t max_response_bytes = 0;  // read only when independent

  static HttpLane ordered() { return {}; }
  static HttpLane independent_with(std::uint32_t cap) { return {true, cap}; }
  bool operator==(const HttpLane&) const = default;
};

// `loramListen`: the address a listener binds.
struct ListenTerms {
  std::string address;
};

// The fetch `cache` option, numbered as the Fetch standard lists the modes.
enum class RequestCache : std::uint8_t {
  Default = 1,
  NoStore = 2,
  Reload = 3,
  NoCache = 4,
  ForceCache = 5,
  OnlyIfCached = 6,
  Unset = 255,
};

// A surface capture's image format: the media type (lowercase) and the
// quality, kept only when it was given within 0 to 1.
struct CaptureFormat {
  std::string media_type = "image/png";
  std::optional<double> quality;
  bool operator==(const CaptureFormat&) const = default;
};

// Work on one of the front end's surfaces: a capture into an image file, or
// a restore from one. The target is the surface and the file's path.
struct SurfaceWork {
  enum class Kind : std::uint8_t { Capture, Restore };
  Kind kind = Kind::Capture;
  std::string surface;
  std::string path;
  CaptureFormat format;
  bool operator==(const SurfaceWork&) const = default;
};

struct Request {
  std::uint64_t module = 0;
  std::optional<std::uint64_t> mutation_ticket;
  HttpLane http;
  std::optional<std::uint64_t> continuation;
  bool source_turn = false;
  std::optional<std::uint32_t> independent_continuation;
  std::optional<std::uint64_t> fetch_body_pull;
  bool local = false;
  std::optional<std::string> storage;
  std::shared_ptr<const SurfaceWork> surface;
  std::optional<std::string> grants;
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // bytes
  bool stream = false;
  bool socket = false;
  std::vector<std::string> protocols;
  bool stream_open = false;
  bool bytes = false;
  bool upload_progress = false;
  std::shared_ptr<const LongPollTerms> long_poll;
  std::optional<std::uint32_t> timeout_ms;
  std::optional<std::uint32_t> idle_timeout_ms;
  std::optional<std::string> body_from;
  std::optional<std::string> body_to;
  std::uint8_t redirect = 0;
  RequestCache cache = RequestCache::Unset;
  std::optional<std::string> preload;
  bool prefetch = false;
  bool keepalive = false;
  bool held = false;
  std::uint8_t reach = 0;
  std::shared_ptr<const ListenTerms> listen;
  std::optional<std::uint64_t> due_ms;
  std::optional<std::uint64_t> wake_ms;
  std::optional<std::uint64_t> fetch;
  std::uint64_t call = 0;
};

}  // namespace runner
