#include "runner/bookkeeping/placeholders.h"

#include <algorithm>

#include "runner/vm/sameness.h"

namespace runner {

std::vector<KeyedEntry>& PlaceholderTable::entries_for_change() {
  if (entries_.use_count() > 1) entries_ = std::make_shared<std::vector<KeyedEntry>>(*entries_);
  return *entries_;
}

void PlaceholderTable::fill_request_placeholders(const RequestRef& request, const KeyCell& answer) {
  auto& entries = entries_for_change();
  std::vector<std::string> keys;
  for (auto& e : entries) {
    if (!e.cell.waits_for(request)) continue;
    e.cell = answer;
    keys.push_back(e.key);
  }
  for (const auto& key : keys) {
    std::size_t filled = 0;
    for (const auto& e : entries)
      if (e.key == key && e.cell.filled()) ++filled;
    if (filled <= kFilledPerKey) continue;
    std::size_t to_clear = filled - kFilledPerKey;
    for (auto& e : entries) {
      if (to_clear == 0) break;
      if (e.key == key && e.cell.filled()) {
        e.cell.state = KeyCell::Cleared{};
        --to_clear;
      }
    }
  }
}

void PlaceholderTable::drop_request_placeholders(const RequestRef& request) {
  std::erase(pending_, request);
  bool any = std::any_of(entries_->begin(), entries_->end(),
                         [&](const KeyedEntry& e) { return e.cell.waits_for(request); });
  if (!any) return;
  std::erase_if(entries_for_change(), [&](const KeyedEntry& e) { return e.cell.waits_for(request); });
}

std::vector<HandleLookup> lookup_requests(const RequestTable& table,
                                          const std::vector<std::uint64_t>& handles) {
  std::vector<HandleLookup> out;
  for (std::uint64_t h : handles) {
    auto it = table.slots.find(h);
    if (it == table.slots.end())
      out.push_back({h, false, 0});
    else
      out.push_back({h, true, it->second});
  }
  std::sort(out.begin(), out.end(), [](const HandleLookup& a, const HandleLookup& b) {
    return std::tie(a.handle, a.found, a.slot) < std::tie(b.handle, b.found, b.slot);
  });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::pair<bool, std::size_t> find_in_flight_twin(const RequestTable& table, std::uint64_t handle,
                                                 const std::vector<plan::Value>& arguments) {
  auto it = table.slots.find(handle);
  if (it == table.slots.end()) return {false, 0};
  for (std::size_t i = 0; i < table.in_flight.size(); ++i) {
    const InFlightRow& row = table.in_flight[i];
    if (row.handle != handle || row.slot != it->second || row.arguments.size() != arguments.size())
      continue;
    bool same = true;
    for (std::size_t k = 0; k < arguments.size() && same; ++k)
      same = same_value(row.arguments[k], arguments[k]);
    if (same) return {true, i};
  }
  return {false, table.in_flight.size()};
}

std::shared_ptr<ReplyCell> claim_reply_cell(const std::shared_ptr<ReplyCell>& cell) {
  std::lock_guard guard(cell->lock);
  if (cell->mode == ReplyCell::Mode::OneShot) {
    if (cell->claimed) return nullptr;
    cell->claimed = true;
  }
  return cell;
}

}  // namespace runner
