#pragma once
// HTTP fetch: the request record, its checks, the redirect rules the
// library applies itself (the transport never follows a redirect, keeps no
// cookies and no cache), and the blocking driver that runs a request hop by
// hop over a transport.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "grants/grant_table.h"
#include "grants/url.h"
#include "vorn/abort.h"
#include "vorn/error.h"
#include "vorn/net/headers.h"
#include "vorn/net/multipart.h"

namespace vorn::net {

inline constexpr std::uint64_t kDefaultFetchLimit = 67108864;
inline constexpr std::uint32_t kMaxRedirects = 20;

enum class RedirectMode : std::uint8_t { Follow = 0, Manual = 1, Error = 2 };

using ResponseHeadObserver =
    std::function<void(std::string_view method, std::string_view url, std::uint16_t status, const HeaderList&)>;

class BodyDestination;
class BodySource;

// Told the count of request body bytes sent so far.
using UploadProgress = std::function<void(std::uint64_t sent)>;

// Holds an upload back until it may start: true to go, false to give up.
class UploadGate {
 public:
  virtual ~UploadGate() = default;
  virtual bool wait() const = 0;
};

struct FetchRequest {
  std::optional<std::uint64_t> max_bytes;
  std::string method = "GET";
  std::string url;
  HeaderList headers;
  std::optional<std::string> body;
  std::optional<std::vector<FormEntry>> form_data;  // turned into `body` by prepare_request
  std::optional<double> timeout_seconds;
  std::shared_ptr<const ResponseHeadObserver> on_response_head;
  RedirectMode redirect = RedirectMode::Follow;
  // The asynchronous fetch streams a 2xx body here instead of buffering it;
  // a body of another status is buffered up to `error_body_limit`.
  std::shared_ptr<BodyDestination> destination;
  std::uint64_t error_body_limit = 0;
  // A file body streamed by the blocking transport, read from its start
  // again whenever it must be resent; never together with `body`.
  std::shared_ptr<const BodySource> body_source;
  std::shared_ptr<const UploadProgress> on_upload_progress;
  // Only with `on_upload_progress`: waited on before the first hop.
  std::shared_ptr<const UploadGate> upload_gate;
  // A long-lived exchange: no time-out of the transport's own. (This
  // transport sets none anyway.)
  bool open_ended = false;
  // The exchange may run on a connection another exchange left open (only
  // when it is not open-ended and its limit is at most 64 MiB).
  bool reuse_connection = false;
  // Keep off constrained network paths: Linux tells no such paths apart.
  bool no_constrained_network = false;

  std::uint64_t limit() const { return max_bytes ? *max_bytes : kDefaultFetchLimit; }
};

FetchRequest new_request(std::string_view url);

// Reads a response body in pieces; 0 is the end.
class BodyReader {
 public:
  virtual ~BodyReader() = default;
  virtual SysResult<std::size_t> read(char* buffer, std::size_t capacity) = 0;
};

// A response body with its byte limit and its request's abort signal. The
// first error is kept and answered again by every later read.
class FetchBody {
 public:
  FetchBody(std::unique_ptr<BodyReader> reader, AbortSignal signal, std::uint64_t limit)
      : reader_(std::move(reader)), signal_(std::move(signal)), remaining_(limit), limit_(limit) {}
  SysResult<std::size_t> read(char* buffer, std::size_t capacity);
  SysResult<std::string> read_all();

 private:
  std::optional<SysError> error_;
  std::unique_ptr<BodyReader> reader_;
  AbortSignal signal_;
  std::uint64_t remaining_;
  std::uint64_t limit_;
};

// A request body that can be read from its start any number of times.
class BodySource {
 public:
  virtual ~BodySource() = default;
  virtual std::uint64_t length() const = 0;
  // A fresh reader from the first byte; its failures are texts for the
  // fetch's message.
  virtual SysResult<std::unique_ptr<BodyReader>> open() const = 0;
};

// The regular file at `path` (no symbolic link at its end), its length taken now.
SysResult<std::shared_ptr<const BodySource>> file_body_source(const std::string& path);

struct FetchResponse {
  std::uint16_t status = 0;
  HeaderList headers;
  std::string url;
  std::unique_ptr<FetchBody> body;
  bool redirected = false;
};

struct BufferedResponse {
  std::uint16_t status = 0;
  HeaderList headers;
  std::string url;
  std::string body;
  bool redirected = false;
};

// A response whose body reads the buffered bytes within `limit`.
FetchResponse buffered_fetch_response(BufferedResponse response, AbortSignal signal, std::uint64_t limit);

// One exchange on the calling thread, never following a redirect.
class BlockingTransport {
 public:
  virtual ~BlockingTransport() = default;
  virtual SysResult<FetchResponse> fetch(const FetchRequest& request, const AbortSignal& signal) const = 0;
  SysResult<BufferedResponse> fetch_all(const FetchRequest& request) const;
};

// An owner's extra check on every hop's URL.
class UrlGate {
 public:
  virtual ~UrlGate() = default;
  virtual SysResult<void> check(const grants::Url& url) const = 0;
};

struct FetchContext {
  std::shared_ptr<const BlockingTransport> transport;
  std::shared_ptr<const grants::GrantTable> grants;
  std::shared_ptr<const UrlGate> gate;
};

SysResult<FetchRequest> prepare_request(FetchRequest request);
SysResult<void> check_request_url(const grants::GrantTable& grants, const UrlGate* gate, std::string_view url,
                                  bool redirected);
SysResult<grants::GrantOrigin> request_origin(std::string_view url);

struct RedirectDecision {
  enum class Kind : std::uint8_t { Final, Follow } kind = Kind::Final;
  std::string url;
  bool method_change = false;
  bool cross_origin = false;
};

SysResult<RedirectDecision> decide_redirect(const FetchRequest& request, std::uint16_t status,
                                            const HeaderList& headers, std::uint32_t followed);
void apply_redirect_rules(bool method_change, bool cross_origin, std::string& method, HeaderList& headers);

// Resolves a reference (a Location value) against an absolute URL.
SysResult<grants::Url> resolve_reference(const grants::Url& base, std::string_view reference);

SysResult<FetchResponse> fetch_blocking(const FetchContext& context, FetchRequest request, const AbortSignal& signal);

}  // namespace vorn::net
