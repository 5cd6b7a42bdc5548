#pragma once
// An ordered map from (node, property) to a slot, kept as one sorted array:
// the frame advance walks it front to back every frame, which an array does
// without chasing a pointer per entry. Keys arrive mostly in ascending order
// (nodes are created in order), so an insert is usually an append.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace motion {

template <typename Key, typename Value>
class SortedIndex {
 public:
  using Entry = std::pair<Key, Value>;
  using iterator = typename std::vector<Entry>::iterator;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  const_iterator lower_bound(const Key& k) const { return std::lower_bound(begin(), end(), k, less_key); }
  iterator lower_bound(const Key& k) { return std::lower_bound(begin(), end(), k, less_key); }

  const_iterator find(const Key& k) const {
    auto it = lower_bound(k);
    return it != end() && it->first == k ? it : end();
  }
  std::size_t count(const Key& k) const { return find(k) != end() ? 1 : 0; }

  void insert_or_assign(const Key& k, Value v) {
    if (entries_.empty() || entries_.back().first < k) {
      entries_.emplace_back(k, std::move(v));
      return;
    }
    auto it = lower_bound(k);
    if (it != end() && it->first == k)
      it->second = std::move(v);
    else
      entries_.emplace(it, k, std::move(v));
  }

  std::size_t erase(const Key& k) {
    auto it = lower_bound(k);
    if (it == end() || !(it->first == k)) return 0;
    entries_.erase(it);
    return 1;
  }
  iterator erase(iterator it) { return entries_.erase(it); }

  // Removes every entry the predicate keeps in one pass, in order.
  template <typename Pred>
  void erase_if(Pred pred) {
    std::erase_if(entries_, pred);
  }

 private:
  static bool less_key(const Entry& e, const Key& k) { return e.first < k; }
  std::vector<Entry> entries_;
};

}  // namespace motion
