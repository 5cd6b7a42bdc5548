#include "runner/text_checks/host_records.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "base/fault.h"
#include "base/utf.h"
#include "runner/text_checks/request_options.h"
#include "runner/text_checks/strict_json.h"

namespace runner {

namespace {

bool read_u32(std::string_view bytes, std::size_t& pos, std::uint32_t& out) {
  if (pos > bytes.size() || bytes.size() - pos < 4) return false;
  out = 0;
  for (int i = 3; i >= 0; --i) out = (out << 8) | static_cast<unsigned char>(bytes[pos + static_cast<std::size_t>(i)]);
  pos += 4;
  return true;
}

constexpr std::string_view kEventPrefix = "loram-event:";

}  // namespace

std::string write_outstanding_work(const OutstandingWork& r) {
  bool clear = r.requests.empty() && r.streams.empty() && r.awaiting.empty() && r.one_shots.empty() &&
               r.busy.empty();
  std::string out = fmt::format("{{\"clear\":{},\"dataReady\":{},\"poisoned\":{}", clear, r.data_ready, r.poisoned);
  const std::pair<std::string_view, const std::vector<std::string>*> lists[] = {
      {"requests", &r.requests}, {"streams", &r.streams}, {"awaiting", &r.awaiting},
      {"oneShots", &r.one_shots}, {"failed", &r.failed},   {"busy", &r.busy}};
  for (const auto& [name, list] : lists) {
    out += ',';
    append_json_quoted(out, name);
    out += ":[";
    for (std::size_t i = 0; i < list->size(); ++i) {
      if (i) out += ',';
      append_json_quoted(out, (*list)[i]);
    }
    out += ']';
  }
  out += '}';
  return out;
}

std::optional<std::string> read_prefixed_text(std::string_view bytes, std::size_t& pos) {
  std::uint32_t len = 0;
  std::size_t at = pos;
  if (!read_u32(bytes, at, len)) return std::nullopt;
  if (len > 67108864u || len > bytes.size() - at) return std::nullopt;
  std::string_view text = bytes.substr(at, len);
  if (!base::is_valid_utf8(text)) return std::nullopt;
  pos = at + len;
  return std::string(text);
}

std::optional<ReorderEvent> decode_reorder_event(std::string_view payload) {
  std::size_t pos = 0;
  std::uint32_t version = 0;
  if (!read_u32(payload, pos, version) || version != 1) return std::nullopt;
  auto first = read_prefixed_text(payload, pos);
  if (!first || pos >= payload.size()) return std::nullopt;
  char flag = payload[pos++];
  ReorderEvent event{std::move(*first), std::nullopt};
  if (flag == 1) {
    auto second = read_prefixed_text(payload, pos);
    if (!second) return std::nullopt;
    event.second = std::move(*second);
  } else if (flag != 0) {
    return std::nullopt;
  }
  if (pos != payload.size()) return std::nullopt;
  return event;
}

void queue_signal(SignalQueue& queue, std::string_view name, std::uint64_t stamped, double time) {
  bool internal = name == "loram-wake:" || is_ordered_host_request(name);
  if (internal) {
    for (auto it = queue.entries.rbegin(); it != queue.entries.rend(); ++it) {
      if (it->kind == 4) continue;
      if ((it->kind == 1 || it->kind == 2) && it->name == name) return;
      break;
    }
  } else {
    for (const auto& e : queue.entries)
      if ((e.kind == 1 || e.kind == 2) && e.name == name) return;
  }
  if (name.size() > 11 && name.starts_with(kEventPrefix)) {
    if (queue.event_count >= SignalQueue::kEventBound) {
      auto oldest = std::find_if(queue.entries.begin(), queue.entries.end(), [](const Signal& e) {
        return (e.kind == 1 || e.kind == 2) && e.name.starts_with(kEventPrefix);
      });
      base::check(oldest != queue.entries.end(), "the batch counts each emitted event");
      queue.entries.erase(oldest);
      if (queue.dropped < std::numeric_limits<std::uint64_t>::max()) ++queue.dropped;
    } else {
      ++queue.event_count;
    }
  }
  queue.entries.push_back({1, std::string(name), stamped, time});
}

}  // namespace runner
