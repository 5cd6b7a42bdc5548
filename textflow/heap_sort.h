#pragma once
// The one sort text flow uses: an in-place heap sort whose order of equal keys
// is fixed by the procedure (build a max-heap by sifting down every parent
// from the middle to the first, then repeatedly swap the first element with
// the last unsorted one and sift down; sifting picks the larger child, the
// left one on a tie, and stops when the parent is not smaller). Keys are
// floats compared by their total order.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

namespace textflow {

// Total order of doubles: negative before positive, -0 before +0.
inline std::int64_t total_order_key(double v) {
  std::int64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

template <typename T, typename Key>
void heap_sort(std::span<T> items, Key key) {
  const std::size_t n = items.size();
  if (n < 2) return;
  auto less = [&](std::size_t a, std::size_t b) {
    return total_order_key(static_cast<double>(key(items[a]))) <
           total_order_key(static_cast<double>(key(items[b])));
  };
  auto sift_down = [&](std::size_t root, std::size_t end) {
    for (;;) {
      std::size_t child = 2 * root + 1;
      if (child >= end) return;
      if (child + 1 < end && less(child, child + 1)) ++child;
      if (!less(root, child)) return;
      std::swap(items[root], items[child]);
      root = child;
    }
  };
  for (std::size_t i = n / 2; i-- > 0;) sift_down(i, n);
  for (std::size_t end = n - 1; end > 0; --end) {
    std::swap(items[0], items[end]);
    sift_down(0, end);
  }
}

}  // namespace textflow
