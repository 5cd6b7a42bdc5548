#include "vorn/net/fetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/ascii.h"
#include "grants/checks.h"
#include "vorn/fd.h"

namespace vorn::net {
namespace {

SysError type_error(std::string_view text) { return SysError::failed("TypeError: " + std::string(text)); }
SysError abort_error() { return SysError::failed(std::string(kAbortMessage)); }

SysError limit_error(std::uint64_t limit) {
  return type_error("Failed to fetch \xE2\x80\x94 response exceeded the " + std::to_string(limit) + "-byte limit");
}

bool is_plain_url_byte(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string origin_text(const grants::Url& url) {
  auto port = grants::effective_port(url);
  std::string out = url.scheme + "://" + url.host;
  if (port && port != grants::default_port(url.scheme)) out += ":" + std::to_string(*port);
  return out;
}

bool same_origin(const grants::Url& a, const grants::Url& b) {
  if (!a.special || !b.special || a.scheme == "file" || b.scheme == "file") return false;  // opaque origins
  return a.scheme == b.scheme && a.host == b.host && grants::effective_port(a) == grants::effective_port(b);
}

// RFC 3986 remove_dot_segments.
std::string remove_dot_segments(std::string_view input) {
  std::string out;
  std::string in(input);
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.erase(0, 3);
    } else if (in.starts_with("./")) {
      in.erase(0, 2);
    } else if (in.starts_with("/./")) {
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in == "/.." ? "/" : in.substr(3);
      std::size_t slash = out.find_last_of('/');
      out.erase(slash == std::string::npos ? 0 : slash);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      out += in.substr(0, next);
      in.erase(0, next == std::string::npos ? in.size() : next);
    }
  }
  return out;
}

bool has_scheme(std::string_view ref) {
  std::size_t colon = ref.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(ref[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    char c = ref[i];
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

class BufferReader final : public BodyReader {
 public:
  explicit BufferReader(std::string bytes) : bytes_(std::move(bytes)) {}
  SysResult<std::size_t> read(char* buffer, std::size_t capacity) override {
    std::size_t n = std::min(capacity, bytes_.size() - offset_);
    std::copy_n(bytes_.data() + offset_, n, buffer);
    offset_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t offset_ = 0;
};

}  // namespace

FetchRequest new_request(std::string_view url) {
  FetchRequest r;
  r.url = std::string(url);
  return r;
}

SysResult<std::size_t> FetchBody::read(char* buffer, std::size_t capacity) {
  if (error_) return std::unexpected(*error_);
  if (capacity == 0 || !reader_) return 0;
  auto fail = [&](SysError e) -> SysResult<std::size_t> {
    error_ = e;
    reader_.reset();
    return std::unexpected(std::move(e));
  };
  if (signal_.aborted()) return fail(abort_error());
  std::size_t want = capacity;
  if (remaining_ != UINT64_MAX && remaining_ + 1 < want) want = static_cast<std::size_t>(remaining_ + 1);
  auto n = reader_->read(buffer, want);
  if (signal_.aborted()) return fail(abort_error());
  if (!n) return fail(n.error());
  if (*n > remaining_) return fail(limit_error(limit_));
  if (*n == 0) {
    reader_.reset();
    return 0;
  }
  remaining_ -= *n;
  return *n;
}

SysResult<std::string> FetchBody::read_all() {
  std::string out;
  char buffer[16384];
  for (;;) {
    auto n = read(buffer, sizeof buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    out.append(buffer, *n);
  }
}

FetchResponse buffered_fetch_response(BufferedResponse response, AbortSignal signal, std::uint64_t limit) {
  FetchResponse out;
  out.status = response.status;
  out.headers = std::move(response.headers);
  out.url = std::move(response.url);
  out.redirected = response.redirected;
  out.body = std::make_unique<FetchBody>(std::make_unique<BufferReader>(std::move(response.body)), std::move(signal),
                                         limit);
  return out;
}

SysResult<BufferedResponse> BlockingTransport::fetch_all(const FetchRequest& request) const {
  AbortController never;
  auto response = fetch(request, never.signal());
  if (!response) return std::unexpected(response.error());
  auto body = response->body->read_all();
  if (!body) return std::unexpected(body.error());
  return BufferedResponse{response->status, std::move(response->headers), std::move(response->url), std::move(*body),
                          false};
}

SysResult<FetchRequest> prepare_request(FetchRequest request) {
  bool plain = true;
  for (unsigned char c : request.url) plain = plain && is_plain_url_byte(c);
  if (!plain) {
    if (auto url = grants::read_url(request.url)) request.url = grants::write_url(*url);
  }
  if (request.body_source) {
    if (request.body || request.form_data)
      return std::unexpected(SysError::invalid("request has both a file body and another"));
    return request;
  }
  if (request.form_data) {
    if (request.body) return std::unexpected(SysError::invalid("request has both byte and FormData bodies"));
    auto encoded = encode_multipart(*request.form_data);
    if (!encoded) return std::unexpected(type_error(encoded.error()));
    request.body = std::move(encoded->body);
    request.form_data.reset();
    if (!request.headers.lookup("content-type"))
      request.headers.set("Content-Type", "multipart/form-data; boundary=\"" + encoded->boundary + "\"");
  }
  return request;
}

SysResult<grants::GrantOrigin> request_origin(std::string_view text) {
  auto url = grants::read_url(text);
  if (!url) return std::unexpected(type_error("invalid URL: " + url.error()));
  if (!url->has_host) return std::unexpected(type_error("URL has no host"));
  auto port = grants::effective_port(*url);
  if (!port) return std::unexpected(type_error("no default port for scheme " + url->scheme));
  return grants::GrantOrigin{url->scheme, base::ascii_lower(url->host), *port};
}

SysResult<void> check_request_url(const grants::GrantTable& table, const UrlGate* gate, std::string_view text,
                                  bool redirected) {
  auto url = grants::read_url(text);
  if (!url) return std::unexpected(type_error("invalid URL"));
  if ((url->scheme != "http" && url->scheme != "https") || !url->username.empty() || !url->password.empty())
    return std::unexpected(type_error("invalid HTTP URL"));
  auto origin = request_origin(text);
  if (!origin) return std::unexpected(origin.error());
  if (!grants::grants_allow(table, grants::GrantRequest::fetch(*origin))) {
    if (!redirected) return std::unexpected(SysError::denied("net.fetch"));
    return std::unexpected(SysError::denied_redirect("net.fetch", origin_text(*url)));
  }
  if (gate != nullptr) return gate->check(*url);
  return {};
}

SysResult<grants::Url> resolve_reference(const grants::Url& base, std::string_view ref) {
  if (has_scheme(ref)) {
    auto url = grants::read_url(ref);
    if (!url) return std::unexpected(SysError::failed(url.error()));
    return *url;
  }
  std::string authority = base.host;
  if (base.port) authority += ":" + std::to_string(*base.port);
  std::string prefix = base.scheme + "://" + authority;
  std::string joined;
  if (ref.starts_with("//")) {
    joined = base.scheme + ":" + std::string(ref);
  } else if (ref.starts_with('/')) {
    std::string path(ref), tail;
    std::size_t cut = path.find_first_of("?#");
    if (cut != std::string::npos) {
      tail = path.substr(cut);
      path.erase(cut);
    }
    joined = prefix + remove_dot_segments(path) + tail;
  } else if (ref.starts_with('?')) {
    joined = prefix + base.path + std::string(ref);
  } else if (ref.starts_with('#')) {
    joined = prefix + base.path + (base.query ? "?" + *base.query : "") + std::string(ref);
  } else if (ref.empty()) {
    joined = prefix + base.path + (base.query ? "?" + *base.query : "");
  } else {
    std::string path(ref), tail;
    std::size_t cut = path.find_first_of("?#");
    if (cut != std::string::npos) {
      tail = path.substr(cut);
      path.erase(cut);
    }
    std::size_t slash = base.path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "/" : base.path.substr(0, slash + 1);
    joined = prefix + remove_dot_segments(dir + path) + tail;
  }
  auto url = grants::read_url(joined);
  if (!url) return std::unexpected(SysError::failed(url.error()));
  return *url;
}

SysResult<RedirectDecision> decide_redirect(const FetchRequest& request, std::uint16_t status,
                                            const HeaderList& headers, std::uint32_t followed) {
  RedirectDecision out;
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return out;
  if (request.redirect == RedirectMode::Manual) return out;
  if (request.redirect == RedirectMode::Error)
    return std::unexpected(type_error("Failed to fetch \xE2\x80\x94 redirect not allowed"));
  auto location = headers.lookup("location");
  if (!location) return out;
  if (followed >= kMaxRedirects) return std::unexpected(type_error("Failed to fetch \xE2\x80\x94 too many redirects"));
  auto current = grants::read_url(request.url);
  if (!current) return std::unexpected(type_error("invalid URL: " + current.error()));
  auto next = resolve_reference(*current, *location);
  if (!next) return std::unexpected(type_error("invalid redirect target: " + next.error().message()));
  out.kind = RedirectDecision::Kind::Follow;
  out.url = grants::write_url(*next);
  out.method_change = ((status == 301 || status == 302) && request.method == "POST") ||
                      (status == 303 && request.method != "GET" && request.method != "HEAD");
  out.cross_origin = !same_origin(*current, *next);
  return out;
}

void apply_redirect_rules(bool method_change, bool cross_origin, std::string& method, HeaderList& headers) {
  if (method_change) {
    method = "GET";
    for (auto name : {"content-encoding", "content-language", "content-location", "content-type"})
      headers.remove_all(name);
  }
  if (cross_origin)
    for (auto name : {"authorization", "cookie", "proxy-authorization"}) headers.remove_all(name);
}

SysResult<FetchResponse> fetch_blocking(const FetchContext& context, FetchRequest raw, const AbortSignal& signal) {
  auto prepared = prepare_request(std::move(raw));
  if (!prepared) return std::unexpected(prepared.error());
  FetchRequest request = std::move(*prepared);
  std::uint32_t followed = 0;
  bool redirected = false;
  for (;;) {
    if (signal.aborted()) return std::unexpected(abort_error());
    if (auto ok = check_request_url(*context.grants, context.gate.get(), request.url, redirected); !ok)
      return std::unexpected(ok.error());
    // An upload waits for its turn before its first hop.
    if (!redirected && request.upload_gate) {
      if (!request.upload_gate->wait() || signal.aborted()) return std::unexpected(abort_error());
    }
    FetchRequest hop = request;
    hop.headers = hop_headers(request.headers);
    auto response = context.transport->fetch(hop, signal);
    if (response && request.on_response_head)
      (*request.on_response_head)(request.method, request.url, response->status, response->headers);
    if (signal.aborted()) return std::unexpected(abort_error());
    if (!response) return std::unexpected(response.error());
    response->redirected = redirected;
    auto decision = decide_redirect(request, response->status, response->headers, followed);
    if (!decision) return std::unexpected(decision.error());
    if (decision->kind == RedirectDecision::Kind::Final) return std::move(*response);
    apply_redirect_rules(decision->method_change, decision->cross_origin, request.method, request.headers);
    if (decision->method_change) {
      request.body.reset();
      request.body_source.reset();
    }
    request.url = decision->url;
    ++followed;
    redirected = true;
  }
}

namespace {

// Reads the shared descriptor from its own offset, up to the length the
// upload announced.
class FileBodyReader final : public BodyReader {
 public:
  FileBodyReader(std::shared_ptr<const UniqueFd> fd, std::uint64_t length) : fd_(std::move(fd)), length_(length) {}
  SysResult<std::size_t> read(char* buffer, std::size_t capacity) override {
    std::uint64_t left = length_ - offset_;
    if (left == 0 || capacity == 0) return 0;
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, capacity));
    for (;;) {
      ssize_t n = ::pread(fd_->get(), buffer, want, static_cast<off_t>(offset_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(SysError::failed(os_error_text(errno)));
      if (n == 0) return std::unexpected(SysError::failed("the file became shorter while it was sent"));
      offset_ += static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
  }

 private:
  std::shared_ptr<const UniqueFd> fd_;
  std::uint64_t length_;
  std::uint64_t offset_ = 0;
};

class FileBodySource final : public BodySource {
 public:
  FileBodySource(std::shared_ptr<const UniqueFd> fd, std::uint64_t length) : fd_(std::move(fd)), length_(length) {}
  std::uint64_t length() const override { return length_; }
  SysResult<std::unique_ptr<BodyReader>> open() const override {
    return std::unique_ptr<BodyReader>(std::make_unique<FileBodyReader>(fd_, length_));
  }

 private:
  std::shared_ptr<const UniqueFd> fd_;
  std::uint64_t length_;
};

}  // namespace

SysResult<std::shared_ptr<const BodySource>> file_body_source(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::unexpected(SysError::failed(path + ": " + os_error_text(errno)));
  auto owned = std::make_shared<const UniqueFd>(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(SysError::failed(path + ": " + os_error_text(errno)));
  if (!S_ISREG(st.st_mode)) return std::unexpected(SysError::failed(path + ": not a regular file"));
  return std::shared_ptr<const BodySource>(
      std::make_shared<FileBodySource>(std::move(owned), static_cast<std::uint64_t>(st.st_size)));
}

}  // namespace vorn::net
