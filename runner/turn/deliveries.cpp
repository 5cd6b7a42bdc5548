#include "runner/turn/deliveries.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

namespace runner {

std::optional<std::string> deliver_preloaded_answers(PreloadSource& source, PreloadRequests& requests,
                                                     std::string_view key) {
  if (!source.ready()) return std::nullopt;
  std::set<std::uint64_t> asked;
  for (;;) {
    auto pending = requests.pending_requests();
    std::sort(pending.begin(), pending.end());
    bool relist = false;
    for (std::uint64_t r : pending) {
      if (asked.contains(r)) continue;
      asked.insert(r);
      if (!requests.live(r)) continue;
      auto answer = source.preloaded_answer(key, r);
      if (!answer) {
        // Deliveries may have made new requests: list them again.
        relist = true;
        break;
      }
      source.answer_taken(r);
      if (auto e = requests.deliver_reply(r, *answer)) return e;
    }
    if (!relist) {
      // A pass that asked every listed request ends unless deliveries made
      // new ones.
      auto again = requests.pending_requests();
      if (std::all_of(again.begin(), again.end(), [&](std::uint64_t r) { return asked.contains(r); }))
        return std::nullopt;
    }
  }
}

std::expected<std::optional<std::string>, CompletionError> deliver_host_completion(
    Runtime& rt, CompletionPaths& paths, std::shared_ptr<CompletionCell> cell, HostCompletion completion) {
  std::string context;
  {
    std::lock_guard lock(cell->mutex);
    context = cell->context;
  }
  std::expected<std::optional<std::string>, CompletionError> out = std::optional<std::string>{};
  if (auto* reply = std::get_if<ReplyCompletion>(&completion)) {
    if (reply->error)
      out = std::unexpected(CompletionError{CompletionError::Kind::Reply, *reply->error});
    else if (!reply->results.empty())
      out = std::optional<std::string>(reply->results.back());
  } else if (auto* canvas = std::get_if<CanvasCompletion>(&completion)) {
    CanvasHost* host = paths.canvas_host();
    if (!host) {
      out = std::unexpected(
          CompletionError{CompletionError::Kind::CanvasDraw, fmt::format("canvas {} is gone", canvas->canvas)});
    } else {
      for (const auto& line : host->draw(canvas->canvas, canvas->draw_data, rt.runner->turn.clock))
        log_line(*rt.runner, line);
      paths.refresh_capture_state();
    }
  } else if (auto e = paths.reply_path(context, std::get<OtherCompletion>(completion))) {
    out = std::unexpected(CompletionError{CompletionError::Kind::Reply, *e});
  }
  cell.reset();  // the runner's hold on the cell
  return out;
}

}  // namespace runner
