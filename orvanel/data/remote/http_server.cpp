#include "orvanel/data/remote/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <condition_variable>
#include <deque>
#include <thread>

#include "orvanel/data/remote/http_request.h"
#include "orvanel/data/remote/http_response.h"
#include "orvanel/data/remote/remote_router.h"
#include "orvanel/data/remote/tokens_codes.h"

namespace orvanel::remote {
namespace {

void write_busy(const OutputSink& sink) {
  write_json(sink, 503, "Service Unavailable", {}, error_object("server_busy"));
}

void set_timeouts(int fd, int millis) {
  timeval tv{};
  tv.tv_sec = millis / 1000;
  tv.tv_usec = (millis % 1000) * 1000;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Ends a connection so that a response is not cut off by a reset when the
// peer still had unread bytes in flight: stop writing, drain briefly, close.
// The drain has one deadline in all, not one per read: a peer that keeps
// trickling bytes must not hold the thread (for a refused connection, the
// accept thread) any longer than that.
void finish_connection(int fd) {
  constexpr auto kDrainTime = std::chrono::milliseconds(200);
  ::shutdown(fd, SHUT_WR);
  auto deadline = std::chrono::steady_clock::now() + kDrainTime;
  char buf[4096];
  std::size_t drained = 0;
  while (drained < 262144) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    ssize_t r = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (r <= 0) break;
    drained += static_cast<std::size_t>(r);
  }
  ::close(fd);
}

std::string format_address(const sockaddr_storage& addr) {
  char host[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(in->sin_port));
  }
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
  ::inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
  std::string out = "[";
  out += host;
  out += "]:";
  out += std::to_string(ntohs(in6->sin6_port));
  return out;
}

struct Listener {
  int fd = -1;
  std::string bound_address;
};

std::expected<Listener, std::string> bind_listener(std::string_view address) {
  auto fail = [&](const std::string& why) {
    return std::unexpected("Failed to bind " + std::string(address) + ": " + why);
  };
  auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return fail("invalid socket address");
  std::string host(address.substr(0, colon));
  std::string port_text(address.substr(colon + 1));
  auto port = parse_unsigned_decimal(port_text);
  if (!port || *port > 65535 || port_text.starts_with('+')) return fail("invalid port value");
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  int rc = ::getaddrinfo(host.c_str(), port_text.c_str(), &hints, &found);
  if (rc != 0) return fail(::gai_strerror(rc));
  std::string last_error = "could not resolve to any addresses";
  Listener listener;
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      last_error = system_error_text(errno);
      continue;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, 128) != 0) {
      last_error = system_error_text(errno);
      ::close(fd);
      continue;
    }
    listener.fd = fd;
    break;
  }
  ::freeaddrinfo(found);
  if (listener.fd < 0) return fail(last_error);
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  if (::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&local), &len) == 0)
    listener.bound_address = format_address(local);
  else
    listener.bound_address = std::string(address);
  return listener;
}

void serve_event_stream(int fd, const std::string& session, ServerRuntime& runtime) {
  std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
      "Connection: keep-alive\r\nMcp-Session-Id: " +
      session + "\r\nAccess-Control-Allow-Origin: *\r\n\r\n: orvanel-mcp stream connected\n\n";
  OutputSink sink = OutputSink::socket(fd);
  if (!sink.write(head)) return;
  for (int sleeps = 0; !runtime.stop.load(std::memory_order_relaxed);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (++sleeps % 80 == 0 && !sink.write(": keepalive\n\n")) return;
  }
}

void handle_connection(int fd, const std::shared_ptr<ServerRuntime>& runtime) {
  set_timeouts(fd, runtime->limits.io_timeout_ms);
  OutputSink sink = OutputSink::socket(fd);
  BufferedReader reader(fd);
  reader.set_head_deadline(std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(runtime->limits.head_timeout_ms));
  HttpReadResult result = read_http_request(reader);
  if (auto* error = std::get_if<std::string>(&result)) {
    write_json(sink, 400, "Bad Request", {}, error_object("bad_request", *error));
  } else if (auto* request = std::get_if<HttpRequest>(&result)) {
    std::optional<std::string> session;
    try {
      session = route_request(sink, *request, runtime->state);
    } catch (const std::exception&) {
      // A fault below the handlers ends this connection, not the process.
      write_json(sink, 500, "Internal Server Error", {}, error_object("internal_error"));
    }
    if (session) {
      int streams = runtime->event_streams.fetch_add(1) + 1;
      if (streams > runtime->limits.max_event_streams) {
        write_busy(sink);
      } else {
        serve_event_stream(fd, *session, *runtime);
      }
      runtime->event_streams.fetch_sub(1);
    }
  }
  finish_connection(fd);
}

// The address a connection comes from, without its port.
std::string peer_key(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
  }
  return text;
}

// Counts a connection of `peer`; false (nothing counted) when the peer holds
// as many as it may.
bool enter_peer(ServerRuntime& runtime, const std::string& peer) {
  std::lock_guard lock(runtime.peers_mutex);
  int& open = runtime.peers[peer];
  if (open >= runtime.limits.max_connections_per_peer) {
    if (open == 0) runtime.peers.erase(peer);
    return false;
  }
  ++open;
  return true;
}

void leave_peer(ServerRuntime& runtime, const std::string& peer) {
  std::lock_guard lock(runtime.peers_mutex);
  auto it = runtime.peers.find(peer);
  if (it != runtime.peers.end() && --it->second <= 0) runtime.peers.erase(it);
}

// The threads that serve connections, one connection each at a time. A
// thread is started only when no idle one is waiting, so there are never
// more than the connections open at once (which the limits cap); a thread
// idle for a while, or idle once the server stops, ends.
class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  explicit ConnectionPool(std::shared_ptr<ServerRuntime> runtime) : runtime_(std::move(runtime)) {}

  // Hands `fd` to a thread; false when none could be started (nothing was
  // taken over then).
  bool serve(int fd, std::string peer) {
    std::unique_lock lock(mutex_);
    jobs_.push_back({fd, std::move(peer)});
    if (jobs_.size() <= static_cast<std::size_t>(idle_)) {
      lock.unlock();
      ready_.notify_one();
      return true;
    }
    try {
      std::thread([self = shared_from_this()] { self->work(); }).detach();
    } catch (const std::system_error&) {
      jobs_.pop_back();
      return false;
    }
    return true;
  }

 private:
  struct Job {
    int fd;
    std::string peer;
  };
  static constexpr auto kIdleEnd = std::chrono::seconds(30);
  static constexpr auto kStopCheck = std::chrono::milliseconds(250);

  void work() {
    set_current_thread_name("orvanel.mcp-conn");
    std::unique_lock lock(mutex_);
    auto idle_since = std::chrono::steady_clock::now();
    for (;;) {
      if (jobs_.empty()) {
        if (runtime_->stop.load(std::memory_order_relaxed) ||
            std::chrono::steady_clock::now() - idle_since >= kIdleEnd)
          return;
        ++idle_;
        ready_.wait_for(lock, kStopCheck);
        --idle_;
        continue;
      }
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      handle_connection(job.fd, runtime_);
      leave_peer(*runtime_, job.peer);
      lock.lock();
      // Counted out only under the pool's lock, which this thread keeps until
      // it waits as an idle one: whoever sees the connection gone and hands
      // over the next finds this thread waiting rather than starting another.
      runtime_->connections.fetch_sub(1);
      idle_since = std::chrono::steady_clock::now();
    }
  }

  std::shared_ptr<ServerRuntime> runtime_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  int idle_ = 0;  // threads waiting for a job
};

void accept_loop(int listener_fd, std::shared_ptr<ServerRuntime> runtime, bool polled) {
  runtime->accept_running = true;
  auto pool = std::make_shared<ConnectionPool>(runtime);
  while (!runtime->stop.load(std::memory_order_relaxed)) {
    if (polled) {
      pollfd p{listener_fd, POLLIN, 0};
      int ready = ::poll(&p, 1, 40);
      if (ready == 0) continue;
      if (ready < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (ready <= 0) continue;
    }
    sockaddr_storage peer_address{};
    socklen_t peer_length = sizeof peer_address;
    int fd = ::accept4(listener_fd, reinterpret_cast<sockaddr*>(&peer_address), &peer_length,
                       SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
      } else {
        if (runtime->stop.load()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      continue;
    }
    std::string peer = peer_key(peer_address);
    int count = runtime->connections.fetch_add(1) + 1;
    if (count > runtime->limits.max_connections || !enter_peer(*runtime, peer)) {
      set_timeouts(fd, 1000);
      write_busy(OutputSink::socket(fd));
      runtime->connections.fetch_sub(1);
      finish_connection(fd);
      continue;
    }
    if (!pool->serve(fd, peer)) {
      leave_peer(*runtime, peer);
      runtime->connections.fetch_sub(1);
      ::close(fd);
    }
  }
  ::close(listener_fd);
  runtime->accept_running = false;
}

}  // namespace

void set_current_thread_name(std::string_view name) {
  std::string shortened(name.substr(0, 15));
  ::pthread_setname_np(::pthread_self(), shortened.c_str());
}

std::expected<RemoteMcpServerHandle, std::string> RemoteMcpServerHandle::start(
    std::filesystem::path data_dir, std::string_view bind_address, std::string_view public_url,
    std::string access_code, ServerLimits limits) {
  auto listener = bind_listener(bind_address);
  if (!listener) return std::unexpected(listener.error());
  int flags = ::fcntl(listener->fd, F_GETFL);
  if (flags < 0 || ::fcntl(listener->fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    std::string error = system_error_text(errno);
    ::close(listener->fd);
    return std::unexpected("Failed to configure listener: " + error);
  }
  auto runtime = std::make_shared<ServerRuntime>();
  runtime->limits = limits;
  runtime->state = std::make_shared<SharedServerState>();
  runtime->state->state = ServerState::load(data_dir, public_url, std::move(access_code));
  runtime->accept_running = true;
  int fd = listener->fd;
  try {
    std::thread([fd, runtime] {
      set_current_thread_name("orvanel.remote-mcp");
      accept_loop(fd, runtime, /*polled=*/true);
    }).detach();
  } catch (const std::system_error& e) {
    ::close(fd);
    return std::unexpected(std::string("Failed to spawn server thread: ") + e.what());
  }
  RemoteMcpServerHandle handle;
  handle.bound_address_ = listener->bound_address;
  handle.runtime_ = std::move(runtime);
  return handle;
}

RemoteMcpServerHandle::~RemoteMcpServerHandle() {
  if (runtime_) runtime_->stop.store(true, std::memory_order_release);
}

std::string run_http_server_blocking(const std::filesystem::path& data_dir,
                                     std::string_view bind_address, std::string_view public_url,
                                     std::string access_code, ServerLimits limits) {
  auto listener = bind_listener(bind_address);
  if (!listener) return listener.error();
  std::string origin = records::trim_unicode_space(public_url).empty()
                           ? "http://" + listener->bound_address
                           : normalize_public_origin(public_url);
  std::string lines = "orvanel-mcp Streamable HTTP listening on http://" + listener->bound_address +
                      "\nMCP endpoint: " + origin + "/mcp\nOAuth Access Code: " + access_code +
                      "\n";
  std::fwrite(lines.data(), 1, lines.size(), stderr);
  std::fflush(stderr);
  auto runtime = std::make_shared<ServerRuntime>();
  runtime->limits = limits;
  runtime->state = std::make_shared<SharedServerState>();
  runtime->state->state = ServerState::load(data_dir, public_url, std::move(access_code));
  accept_loop(listener->fd, runtime, /*polled=*/false);
  return "server stopped";
}

}  // namespace orvanel::remote
