#include "runner/store/socket_sends.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace runner {

namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr std::size_t kCallOperations = 256;
constexpr std::uint32_t kSocketFrames = 256;

bool is_data(const SocketOp& op) {
  return std::holds_alternative<SocketOp::Text>(op.op) || std::holds_alternative<SocketOp::Binary>(op.op);
}

bool is_open(const SocketSends& s, std::uint64_t id, std::uint64_t generation) {
  return std::find(s.open_sockets.begin(), s.open_sockets.end(), std::pair{id, generation}) !=
         s.open_sockets.end();
}

SendFailure message(std::string m) { return {SendFailure::Kind::Message, std::move(m)}; }

}  // namespace

std::uint64_t op_payload_bytes(const SocketOp& op) {
  if (const auto* t = std::get_if<SocketOp::Text>(&op.op)) return t->text.size();
  if (const auto* b = std::get_if<SocketOp::Binary>(&op.op)) return b->bytes.size();
  return 0;
}

std::optional<std::uint64_t> open_socket_generation(const SocketSends& s, std::uint64_t id) {
  for (const auto& [sid, generation] : s.open_sockets)
    if (sid == id) return generation;
  return std::nullopt;
}

std::uint64_t socket_buffered_bytes(std::uint64_t id, std::uint64_t generation, const SocketSends& s) {
  if (!is_open(s, id, generation)) return 0;
  std::uint64_t total = 0;
  for (const auto& [sid, bytes] : s.buffered_bytes)
    if (sid == id) {
      total = bytes;
      break;
    }
  for (const auto& q : s.queued_sends)
    if (q.socket_id == id) total += op_payload_bytes(q.op);
  return total;
}

std::uint32_t socket_buffered_frames(std::uint64_t id, std::uint64_t generation, const SocketSends& s) {
  if (!is_open(s, id, generation)) return 0;
  std::uint64_t total = 0;
  for (const auto& [sid, frames] : s.buffered_frames)
    if (sid == id) {
      total = frames;
      break;
    }
  for (const auto& q : s.queued_sends)
    if (q.socket_id == id && is_data(q.op)) ++total;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
}

std::optional<SendFailure> queue_socket_send(std::uint64_t id, std::uint64_t generation, SocketSends& s,
                                             SocketOp op) {
  // 1. The kind.
  if (const auto* c = std::get_if<SocketOp::Close>(&op.op)) {
    if (c->code != 1000 && (c->code < 3000 || c->code > 4999))
      return message("InvalidAccessError: invalid socket close code");
    if (c->reason.size() > 123) return message("SyntaxError: socket close reason exceeds 123 UTF-8 bytes");
  } else if (const auto* n = std::get_if<SocketOp::NotifyWhenLow>(&op.op)) {
    if (n->threshold > kMiB)
      return SendFailure{SendFailure::Kind::Range,
                         "RangeError: socket notifyWhenLow threshold must be an integer from 0 to 1048576"};
  } else if (std::holds_alternative<SocketOp::Other>(op.op)) {
    return message("a socket handle sends text, binary, a close or notifyWhenLow");
  }
  // 2. Who sends.
  std::string_view label;
  if (std::holds_alternative<SendContext::None>(s.send_context.who))
    return message("InvalidStateError: a socket sends only from a mutation's answer or its own mapper");
  if (const auto* m = std::get_if<SendContext::Mapper>(&s.send_context.who)) {
    if (m->socket_id != id || m->generation != generation)
      return message("InvalidStateError: a mapper sends only on its own socket");
    label = "mapper call";
  } else {
    label = "mutation";
  }
  // 3. The socket is open and not closing.
  bool closing = std::any_of(s.queued_sends.begin(), s.queued_sends.end(), [&](const QueuedSend& q) {
    return q.socket_id == id && std::holds_alternative<SocketOp::Close>(q.op.op);
  });
  if (!is_open(s, id, generation) || closing) return message("InvalidStateError: the socket is not open");
  // 4. By kind.
  if (const auto* n = std::get_if<SocketOp::NotifyWhenLow>(&op.op)) {
    for (auto& q : s.queued_sends) {
      if (q.socket_id != id) continue;
      if (auto* queued = std::get_if<SocketOp::NotifyWhenLow>(&q.op.op)) {
        queued->threshold = std::max(queued->threshold, n->threshold);
        return std::nullopt;
      }
    }
  } else if (is_data(op)) {
    std::size_t operations = 0;
    std::uint64_t bytes = 0;
    for (const auto& q : s.queued_sends)
      if (is_data(q.op)) {
        ++operations;
        bytes += op_payload_bytes(q.op);
      }
    std::uint64_t payload = op_payload_bytes(op);
    if (operations >= kCallOperations)
      return message(fmt::format("QuotaExceededError: socket {} exceeds 256 operations", label));
    if (bytes + payload > kMiB) return message(fmt::format("QuotaExceededError: socket {} exceeds 1 MiB", label));
    if (socket_buffered_bytes(id, generation, s) + payload > kMiB)
      return message("QuotaExceededError: socket buffer exceeds 1 MiB");
    if (socket_buffered_frames(id, generation, s) >= kSocketFrames)
      return message("QuotaExceededError: socket buffer exceeds 256 frames");
  }
  s.queued_sends.push_back({id, std::move(op)});
  return std::nullopt;
}

void truncate_queued_sends(std::vector<QueuedSend>& queue, std::size_t length) {
  while (queue.size() > length) queue.pop_back();
}

}  // namespace runner
