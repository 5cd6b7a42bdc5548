#include "runner/settlement/effects.h"

#include "runner/settlement/kept_answers.h"
#include "runner/vm/sameness.h"

namespace runner {

bool same_answer(const std::shared_ptr<const SharedAnswer>& a, const std::shared_ptr<const SharedAnswer>& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (a->number && b->number && *a->number == *b->number) return true;
  return a->kind == b->kind && same_arguments(a->arguments, b->arguments) && same_value(a->value, b->value);
}

bool answer_changed(const std::shared_ptr<const SharedAnswer>& previous,
                    const std::shared_ptr<const SharedAnswer>& next) {
  return !previous || !same_answer(previous, next);
}

void leave_inspection_sets(std::set<std::uint32_t>& first, std::set<std::uint32_t>& second, std::uint32_t row,
                           std::vector<InspectionEvent>* events) {
  if (first.erase(row) && events) events->push_back({7, row, 1});
  if (second.erase(row) && events) events->push_back({8, row, 1});
}

}  // namespace runner
