#pragma once
// The native WebSocket connection: TCP (and TLS for wss) with the RFC 6455
// handshake and framing, driven by one I/O thread per socket. The library
// side (websocket.h) blocks in open, receive and close waits; sends from any
// thread are queued and counted until written, and a queue past 16 MiB or
// 256 messages closes the socket with 1009.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "grants/url.h"

namespace vorn::net {

struct NativeEvent {
  int kind = 0;  // 0 text, 1 binary, 2 close, 3 over the limit
  std::string data;
  int close_code = 0;
  std::optional<std::string> reason;
};

class NativeSocket {
 public:
  using Drain = std::function<void(std::uint64_t bytes, std::uint64_t messages)>;

  // Null when the URL does not parse.
  static std::unique_ptr<NativeSocket> open(std::string_view url, std::string_view protocols, std::uint64_t limit);
  ~NativeSocket();  // closes with 1000 when still open

  // The selected protocol, or the failure ("aborted", "HTTP 404", ...).
  bool wait_open(std::string& protocol, std::string& failure);
  // False when aborted.
  bool receive(NativeEvent& out);
  // False for text that is not UTF-8.
  bool send_text(std::string_view bytes);
  void send_binary(std::string_view bytes);
  void close(int code, std::string_view reason);
  bool wait_closed(double seconds);
  std::uint64_t pending_bytes() const;
  std::uint64_t pending_messages() const;
  void set_drain(Drain drain);
  void abort();

  static constexpr std::uint64_t kMaxPendingBytes = 16777216;
  static constexpr std::uint64_t kMaxPendingMessages = 256;

 private:
  NativeSocket() = default;
  struct Outgoing {
    std::string frame;
    std::size_t written = 0;
    std::uint64_t message_length = 0;
    bool counted = false;
  };
  void run();
  bool connect_and_handshake();
  void pump();
  void decode_available();
  void queue_close_locked(int code, std::string_view reason);
  void wake();
  long io_read(char* buffer, std::size_t n, bool& would_block);
  long io_write(const char* buffer, std::size_t n, bool& would_block);
  void fail_before_open(std::string why);

  grants::Url url_;
  std::string protocols_;
  std::uint64_t limit_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool opened_ = false, ended_ = false, cancelled_ = false, closing_ = false, close_completed_ = false;
  bool released_ = false;
  bool close_sent_ = false, close_received_ = false;
  std::optional<std::string> failure_;
  std::string protocol_;
  std::uint64_t pending_bytes_ = 0, pending_messages_ = 0;
  int requested_code_ = 0;
  std::optional<std::string> requested_reason_;
  int received_code_ = 0;
  std::optional<std::string> received_reason_;
  std::deque<NativeEvent> inbound_;
  std::deque<Outgoing> outgoing_;
  Drain drain_;

  int fd_ = -1;
  int wake_fd_ = -1;
  void* ssl_ctx_ = nullptr;
  void* ssl_ = nullptr;
  std::string read_buffer_;
  std::string message_;
  int message_opcode_ = -1;
  std::thread thread_;
};

}  // namespace vorn::net
