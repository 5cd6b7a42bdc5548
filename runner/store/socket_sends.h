#pragma once
// Socket operations that logic code queues in the store: only while a
// mutation is answered or inside the mapper bound to the socket, within the
// per-call and per-socket quotas.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace runner {

struct SocketOp {
  struct Text {
    std::string text;
  };
  struct Binary {
    std::string bytes;
  };
  struct Close {
    std::uint16_t code = 1000;
    std::string reason;
  };
  struct NotifyWhenLow {
    std::uint32_t threshold = 0;
  };
  // Any other kind of handle operation (refused).
  struct Other {};
  std::variant<Text, Binary, Close, NotifyWhenLow, Other> op;
};

struct QueuedSend {
  std::uint64_t socket_id = 0;
  SocketOp op;
};

struct SendContext {
  struct None {};
  struct Mutation {};
  struct Mapper {
    std::uint64_t socket_id = 0;
    std::uint64_t generation = 0;
  };
  std::variant<None, Mutation, Mapper> who;
};

// The socket part of a store: who may send now, the sockets open when logic
// code started with what they still buffer, and the queued operations.
struct SocketSends {
  SendContext send_context;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> open_sockets;     // id, generation
  std::vector<std::pair<std::uint64_t, std::uint64_t>> buffered_bytes;   // id, bytes
  std::vector<std::pair<std::uint64_t, std::uint32_t>> buffered_frames;  // id, frames
  std::vector<QueuedSend> queued_sends;
};

struct SendFailure {
  enum class Kind : std::uint8_t { Message, Range } kind = Kind::Message;
  std::string message;
};

std::uint64_t op_payload_bytes(const SocketOp& op);
std::uint64_t socket_buffered_bytes(std::uint64_t id, std::uint64_t generation, const SocketSends& s);
std::uint32_t socket_buffered_frames(std::uint64_t id, std::uint64_t generation, const SocketSends& s);
// The generation of the first open socket with that id, when there is one.
std::optional<std::uint64_t> open_socket_generation(const SocketSends& s, std::uint64_t id);
std::optional<SendFailure> queue_socket_send(std::uint64_t id, std::uint64_t generation, SocketSends& s,
                                             SocketOp op);
void truncate_queued_sends(std::vector<QueuedSend>& queue, std::size_t length);

}  // namespace runner
