#pragma once
// Per-slot queues of the commit code: one first-in first-out queue of
// pending items, a number, a deadline and an optional holder per slot, plus
// one counter. A rollback puts saved lists back in place of the current ones.

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

namespace runner {

template <typename Item, typename Holder>
struct SlotQueues {
  std::vector<std::deque<Item>> queues;
  std::vector<std::uint64_t> numbers;
  std::vector<double> deadlines;  // +infinity: none
  std::vector<std::shared_ptr<Holder>> holders;
  std::uint64_t counter = 0;

  static SlotQueues new_slot_queues(std::size_t n) {
    SlotQueues q;
    q.grow(n);
    return q;
  }
  // Grows to `n` slots, each new one with the initial values.
  void grow(std::size_t n) {
    if (n <= queues.size()) return;
    queues.resize(n);
    numbers.resize(n, 0);
    deadlines.resize(n, std::numeric_limits<double>::infinity());
    holders.resize(n);
  }
  std::size_t size() const { return queues.size(); }
  // Releases the current queues, numbers, deadlines and holders and takes the
  // saved lists in their place.
  void replace_slot_queues(SlotQueues saved) {
    queues = std::move(saved.queues);
    numbers = std::move(saved.numbers);
    deadlines = std::move(saved.deadlines);
    holders = std::move(saved.holders);
  }
};

}  // namespace runner
