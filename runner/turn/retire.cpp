#include "runner/turn/retire.h"

namespace runner {

void retire_request(RetireTables& tables, PlaceholderCells& cells, RetiredRequest request) {
  if (request.upload && request.cut_off) {
    cells.fill(request.cells, "interrupted", kUploadCutOffMessage);
  } else if (request.upload) {
    if (request.has_outcome || request.error)
      cells.drop(request.cells);
    else
      tables.waiting_handles.push_back(request.cells);
  }
  bool keep = request.may_change_server && !request.has_result && !request.body_in_progress && !request.has_outcome &&
              !request.error && !tables.abandon_changing_requests;
  if (!keep) return;
  RegistrationFacts facts;
  if (auto it = tables.registrations.find(request.cells); it != tables.registrations.end()) facts = it->second;
  tables.kept.push_back({std::move(request), std::move(facts)});
}

void forget_background_cell(BackgroundTables& tables, std::uint64_t cell) {
  tables.cells.erase(cell);
  std::erase_if(tables.keys, [&](const auto& entry) { return entry.second == cell; });
  std::erase_if(tables.waits, [&](const auto& wait) { return wait.first == cell; });
}

}  // namespace runner
