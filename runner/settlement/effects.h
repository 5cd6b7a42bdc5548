#pragma once
// Effects of a settled member: whether its new shared answer is the same
// answer as the row's previous one (which decides its changed flag), the
// marks the pass saved for its row put back, and the row taken out of the
// inspection sets that track it.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "plan/value.h"

namespace runner {

// An answer shared between a member and its row.
struct SharedAnswer {
  std::uint8_t kind = 0;
  std::vector<plan::Value> arguments;
  plan::Value value;
  std::optional<std::uint64_t> number;  // the answer sequence number, when the ask gave one
};

// The same object, or both carrying one answer number, or else equal by
// kind, arguments and value.
bool same_answer(const std::shared_ptr<const SharedAnswer>& a, const std::shared_ptr<const SharedAnswer>& b);

// Whether a member's new answer changes its row: always without a previous
// answer.
bool answer_changed(const std::shared_ptr<const SharedAnswer>& previous,
                    const std::shared_ptr<const SharedAnswer>& next);

// Takes the row's saved entry out of the list (the last entry takes its
// place); none when there is none.
template <typename Entry>
std::optional<Entry> take_saved_entry(std::vector<Entry>& saved, std::uint32_t row) {
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (saved[i].row != row) continue;
    Entry taken = std::move(saved[i]);
    if (i + 1 != saved.size()) saved[i] = std::move(saved.back());
    saved.pop_back();
    return taken;
  }
  return std::nullopt;
}

struct InspectionEvent {
  std::uint8_t kind = 0;
  std::uint32_t row = 0;
  std::uint8_t flag = 0;
  friend bool operator==(const InspectionEvent&, const InspectionEvent&) = default;
};

// Takes the row out of both inspection sets; while events are recorded,
// each removal is an event (kind 7 for the first set, 8 for the second).
void leave_inspection_sets(std::set<std::uint32_t>& first, std::set<std::uint32_t>& second, std::uint32_t row,
                           std::vector<InspectionEvent>* events);

}  // namespace runner
