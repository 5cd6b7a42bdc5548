#pragma once
// Helpers for the remote server tests: a temporary data directory and raw
// loopback sockets.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

namespace orvanel::remote::testing {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvanel-http-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline int port_of(std::string_view bound) {
  return std::stoi(std::string(bound.substr(bound.rfind(':') + 1)));
}

// A connected loopback socket, or -1.
inline int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t r = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (r <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(r));
  }
  return true;
}

// Reads until the peer closes or `timeout_ms` passes without a byte.
inline std::string read_until_close(int fd, int timeout_ms = 5000) {
  std::string out;
  char buf[8192];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) break;
    ssize_t r = ::recv(fd, buf, sizeof buf, 0);
    if (r <= 0) break;
    out.append(buf, static_cast<std::size_t>(r));
  }
  return out;
}

// Sends `request` on a new connection and returns everything answered.
inline std::string exchange(int port, std::string_view request, int timeout_ms = 5000) {
  int fd = connect_loopback(port);
  if (fd < 0) return "<connect failed>";
  send_all(fd, request);
  ::shutdown(fd, SHUT_WR);
  std::string out = read_until_close(fd, timeout_ms);
  ::close(fd);
  return out;
}

inline int status_of(std::string_view response) {
  if (response.size() < 12 || !response.starts_with("HTTP/1.1 ")) return 0;
  return std::atoi(std::string(response.substr(9, 3)).c_str());
}

inline std::string body_of(std::string_view response) {
  auto end = response.find("\r\n\r\n");
  return end == std::string_view::npos ? std::string() : std::string(response.substr(end + 4));
}

// Polls `done` every 10 ms for at most `limit_ms`.
template <typename F>
// The limit is generous: the tests run beside many others under sanitizers,
// and a condition that holds returns at once anyway.
bool wait_for(F done, int limit_ms = 15000) {
  for (int waited = 0; waited < limit_ms; waited += 10) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

}  // namespace orvanel::remote::testing
