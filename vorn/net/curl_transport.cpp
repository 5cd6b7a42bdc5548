#include "vorn/net/curl_transport.h"

#include <curl/curl.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/ascii.h"

namespace vorn::net {
namespace {

constexpr std::size_t kReadAhead = 65536;

// One exchange; shared by the transfer thread and the body reader.
struct Exchange {
  std::mutex mutex;
  std::condition_variable changed;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  std::string method;
  std::optional<std::string> body;
  std::shared_ptr<const BodySource> source;  // a streamed body
  std::unique_ptr<BodyReader> source_reader;  // used by the transfer thread only
  std::uint64_t limit = 0;
  std::uint64_t received = 0;

  // Guarded by the mutex.
  bool head_ready = false;
  long status = 0;
  std::string head_text;       // the lines of the current head
  std::string buffer;          // unread body bytes from `offset` on
  std::size_t offset = 0;
  bool paused = false;
  bool want_resume = false;
  bool finished = false;
  std::optional<std::string> failure;
  bool aborted = false;
  std::uint64_t sent = 0;  // request body bytes sent

  std::thread thread;

  ~Exchange() {
    if (easy) {
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
    }
    if (multi) curl_multi_cleanup(multi);
    curl_slist_free_all(header_list);
  }

  void finish(std::optional<std::string> why) {
    if (finished) return;
    finished = true;
    failure = std::move(why);
    changed.notify_all();
  }

  void abort() {
    {
      std::lock_guard lock(mutex);
      if (!finished) {
        aborted = true;
        finish(std::string(kAbortMessage));
        buffer.clear();
        offset = 0;
      }
    }
    if (multi) curl_multi_wakeup(multi);
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  std::lock_guard lock(ex->mutex);
  if (ex->finished) return 0;
  if (line.starts_with("HTTP/")) {
    ex->head_text.clear();
    return n;
  }
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(ex->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) {
      ex->status = status;
      ex->head_ready = true;
      // A declared length above the limit fails at once (not for bodiless answers).
      bool bodiless = status == 204 || status == 205 || status == 304 || ex->method == "HEAD";
      curl_off_t declared = -1;
      curl_easy_getinfo(ex->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
      if (!bodiless && declared >= 0 && static_cast<std::uint64_t>(declared) > ex->limit) {
        ex->finish("TypeError: Failed to fetch \xE2\x80\x94 response exceeded the " + std::to_string(ex->limit) +
                   "-byte limit");
        return 0;
      }
      ex->changed.notify_all();
    }
    return n;
  }
  ex->head_text.append(line);
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::size_t n = size * count;
  std::lock_guard lock(ex->mutex);
  if (ex->finished) return 0;
  if (n > ex->limit - ex->received) {
    ex->finish("TypeError: Failed to fetch \xE2\x80\x94 response exceeded the " + std::to_string(ex->limit) +
               "-byte limit");
    return 0;
  }
  if (ex->buffer.size() - ex->offset >= kReadAhead) {
    ex->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  ex->received += n;
  ex->buffer.append(data, n);
  ex->changed.notify_all();
  return n;
}

// The connections that exchanges allowing reuse share, process-wide: a
// connection goes back here when its exchange ends and serves the next one
// to the same server.
struct SharedConnections {
  CURLSH* share = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];
};

void lock_shared(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<SharedConnections*>(user)->locks[data].lock();
}

void unlock_shared(CURL*, curl_lock_data data, void* user) {
  static_cast<SharedConnections*>(user)->locks[data].unlock();
}

CURLSH* shared_connections() {
  static SharedConnections* shared = [] {
    auto* s = new SharedConnections();
    s->share = curl_share_init();
    if (s->share) {
      curl_share_setopt(s->share, CURLSHOPT_LOCKFUNC, lock_shared);
      curl_share_setopt(s->share, CURLSHOPT_UNLOCKFUNC, unlock_shared);
      curl_share_setopt(s->share, CURLSHOPT_USERDATA, s);
      curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    }
    return s;
  }();
  return shared->share;
}

std::string file_body_failure(std::string_view why) {
  return "TypeError: Failed to fetch \xE2\x80\x94 " + std::string(why.empty() ? "the file body could not be read" : why);
}

// The streamed body, from the reader the exchange opened last.
std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  if (!ex->source_reader) return CURL_READFUNC_ABORT;
  auto n = ex->source_reader->read(buffer, size * count);
  if (n) return *n;
  std::lock_guard lock(ex->mutex);
  // Once the answer has come, a body that can no longer be read ends the
  // transfer the way the server's answer does.
  if (!ex->head_ready) ex->finish(file_body_failure(n.error().text()));
  return CURL_READFUNC_ABORT;
}

// A resend starts the body again from its first byte.
int on_seek(void* user, curl_off_t offset, int origin) {
  auto* ex = static_cast<Exchange*>(user);
  if (offset != 0 || origin != SEEK_SET || !ex->source) return CURL_SEEKFUNC_CANTSEEK;
  auto reader = ex->source->open();
  if (!reader) return CURL_SEEKFUNC_FAIL;
  ex->source_reader = std::move(*reader);
  return CURL_SEEKFUNC_OK;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
  auto* ex = static_cast<Exchange*>(user);
  std::lock_guard lock(ex->mutex);
  if (sent > 0 && static_cast<std::uint64_t>(sent) != ex->sent) {
    ex->sent = static_cast<std::uint64_t>(sent);
    ex->changed.notify_all();
  }
  return 0;
}

void run_transfer(const std::shared_ptr<Exchange>& ex) {
  int running = 1;
  CURLcode result = CURLE_OK;
  while (running) {
    {
      std::unique_lock lock(ex->mutex);
      if (ex->aborted) break;
      if (ex->paused && ex->buffer.size() - ex->offset < kReadAhead) {
        ex->paused = false;
        lock.unlock();
        curl_easy_pause(ex->easy, CURLPAUSE_CONT);
      }
    }
    curl_multi_perform(ex->multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(ex->multi, &queued))
      if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    if (running) curl_multi_poll(ex->multi, nullptr, 0, 1000, nullptr);
  }
  std::lock_guard lock(ex->mutex);
  if (ex->finished) return;
  if (result != CURLE_OK)
    ex->finish("TypeError: Failed to fetch \xE2\x80\x94 " + std::string(curl_easy_strerror(result)));
  else if (!ex->head_ready)
    ex->finish("TypeError: Failed to fetch \xE2\x80\x94 no response");
  else
    ex->finish(std::nullopt);
}

class ExchangeReader final : public BodyReader {
 public:
  ExchangeReader(std::shared_ptr<Exchange> ex, AbortRegistration registration)
      : ex_(std::move(ex)), registration_(std::move(registration)) {}
  ~ExchangeReader() override {
    ex_->abort();
    if (ex_->thread.joinable()) ex_->thread.join();
  }
  SysResult<std::size_t> read(char* out, std::size_t capacity) override {
    std::unique_lock lock(ex_->mutex);
    ex_->changed.wait(lock, [&] { return ex_->buffer.size() > ex_->offset || ex_->finished; });
    if (ex_->failure) return std::unexpected(SysError::failed(*ex_->failure));
    std::size_t n = std::min(capacity, ex_->buffer.size() - ex_->offset);
    std::copy_n(ex_->buffer.data() + ex_->offset, n, out);
    ex_->offset += n;
    if (ex_->offset == ex_->buffer.size()) {
      ex_->buffer.clear();
      ex_->offset = 0;
    }
    bool resume = ex_->paused;
    lock.unlock();
    if (resume) curl_multi_wakeup(ex_->multi);
    return n;
  }

 private:
  std::shared_ptr<Exchange> ex_;
  AbortRegistration registration_;
};

struct ThreadJoin {
  std::shared_ptr<Exchange> ex;
  ~ThreadJoin() {
    if (ex) {
      ex->abort();
      if (ex->thread.joinable()) ex->thread.join();
    }
  }
};

}  // namespace

CurlTransport::CurlTransport() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

SysResult<FetchResponse> CurlTransport::fetch(const FetchRequest& request, const AbortSignal& signal) const {
  if (signal.aborted()) return std::unexpected(SysError::failed(std::string(kAbortMessage)));
  if (request.method.find('\0') != std::string::npos) return std::unexpected(SysError::failed("TypeError: invalid method"));
  if (request.url.find('\0') != std::string::npos) return std::unexpected(SysError::failed("TypeError: invalid URL"));
  // A header with a NUL, CR or LF in its name or value would split the request
  // on the wire: it is refused here, before the HTTP library sees it.
  for (const auto& [name, value] : request.headers.entries()) {
    if (name.find_first_of(std::string_view("\0\r\n:", 4)) != std::string::npos || name.empty() ||
        value.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos)
      return std::unexpected(SysError::failed("TypeError: invalid header value"));
  }

  auto ex = std::make_shared<Exchange>();
  ex->method = request.method;
  ex->limit = request.limit();
  ex->body = request.body;
  ex->source = request.body_source;
  if (ex->source) {
    auto reader = ex->source->open();
    if (!reader) return std::unexpected(SysError::failed(file_body_failure(reader.error().text())));
    ex->source_reader = std::move(*reader);
  }
  ex->multi = curl_multi_init();
  ex->easy = curl_easy_init();
  if (!ex->multi || !ex->easy) return std::unexpected(SysError::failed("TypeError: Failed to fetch"));
  CURL* e = ex->easy;
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, ex.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, ex.get());
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, nullptr);
  // Only bounded, ordinary exchanges that allow it share connections.
  if (request.reuse_connection && !request.open_ended && request.limit() <= kDefaultFetchLimit)
    if (CURLSH* share = shared_connections()) curl_easy_setopt(e, CURLOPT_SHARE, share);
  if (request.timeout_seconds && *request.timeout_seconds > 0)
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(*request.timeout_seconds * 1000));
  if (request.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET" || ex->body || ex->source) {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (ex->source) {
    // Sent with its length as Content-Length, read as the transfer goes.
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ex->source->length()));
    curl_easy_setopt(e, CURLOPT_READFUNCTION, on_read);
    curl_easy_setopt(e, CURLOPT_READDATA, ex.get());
    curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, on_seek);
    curl_easy_setopt(e, CURLOPT_SEEKDATA, ex.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, ex.get());
  } else if (ex->body) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ex->body->size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, ex->body->data());
  }
  for (const auto& [name, value] : request.headers.entries()) {
    std::string line = name + (value.empty() ? ";" : ": " + value);
    ex->header_list = curl_slist_append(ex->header_list, line.c_str());
  }
  // No "Expect: 100-continue" round trip of the library's own.
  ex->header_list = curl_slist_append(ex->header_list, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, ex->header_list);
  curl_multi_add_handle(ex->multi, e);

  ThreadJoin guard{ex};
  AbortRegistration registration = signal.on_abort([weak = std::weak_ptr<Exchange>(ex)] {
    if (auto strong = weak.lock()) strong->abort();
  });
  ex->thread = std::thread([ex] { run_transfer(ex); });

  // With a streamed body and a progress callback, each step of the upload
  // is reported (within the body's length) while the head is awaited.
  const UploadProgress* progress =
      ex->source && ex->source->length() > 0 && request.on_upload_progress ? request.on_upload_progress.get() : nullptr;
  std::uint64_t length = ex->source ? ex->source->length() : 0;
  std::optional<std::uint64_t> reported;
  std::unique_lock lock(ex->mutex);
  for (;;) {
    ex->changed.wait(lock, [&] {
      return ex->head_ready || ex->finished || (progress && ex->sent != reported.value_or(0));
    });
    if (ex->head_ready || ex->finished) break;
    std::uint64_t sent = ex->sent;
    reported = sent;
    lock.unlock();
    (*progress)(std::min(sent, length));
    lock.lock();
  }
  std::optional<std::uint64_t> final_count;
  if (progress && ex->sent != reported.value_or(0)) final_count = std::min(ex->sent, length);
  bool head = ex->head_ready;
  HeaderList headers = head ? parse_head_text(ex->head_text) : HeaderList{};
  auto status = static_cast<std::uint16_t>(ex->status);
  std::optional<std::string> failure = ex->failure;
  lock.unlock();
  if (failure) {
    if (head && request.on_response_head) (*request.on_response_head)(request.method, request.url, status, headers);
    if (signal.aborted()) return std::unexpected(SysError::failed(std::string(kAbortMessage)));
    return std::unexpected(SysError::failed(*failure));
  }
  if (signal.aborted()) return std::unexpected(SysError::failed(std::string(kAbortMessage)));
  if (final_count) (*progress)(*final_count);
  FetchResponse out;
  out.status = status;
  out.headers = std::move(headers);
  out.url = request.url;
  guard.ex.reset();
  out.body = std::make_unique<FetchBody>(std::make_unique<ExchangeReader>(ex, std::move(registration)), signal,
                                         request.limit());
  return out;
}

}  // namespace vorn::net
