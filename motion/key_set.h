#pragma once
// A hash set of (node, property) keys with open addressing: inserting a key
// that is already there costs one probe, and clearing keeps the table, so a
// set that fills and empties every frame allocates nothing after warm-up.
// A pair key is stored as its two members beside the slot's state, so a
// (u64, byte) key takes 16 bytes rather than 24.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace motion {

enum class SlotState : std::uint8_t { Empty, Full, Tomb };

template <typename Key>
struct KeySlot {
  Key key{};
  SlotState state = SlotState::Empty;
  const Key& get() const { return key; }
  void set(const Key& k) { key = k; }
};
template <typename A, typename B>
struct KeySlot<std::pair<A, B>> {
  A first{};
  B second{};
  SlotState state = SlotState::Empty;
  std::pair<A, B> get() const { return {first, second}; }
  void set(const std::pair<A, B>& k) {
    first = k.first;
    second = k.second;
  }
};

static_assert(sizeof(KeySlot<std::pair<std::uint64_t, std::uint8_t>>) == 16);

template <typename Key, typename Hash>
class FlatKeySet {
 public:
  bool insert(const Key& k) {
    if ((size_ + tombstones_ + 1) * 4 > slots_.size() * 3) grow();
    std::size_t i = index(k);
    std::size_t tomb = npos;
    for (;; i = (i + 1) & mask()) {
      auto& s = slots_[i];
      if (s.state == Empty) break;
      if (s.state == Tomb) {
        if (tomb == npos) tomb = i;
      } else if (s.get() == k) {
        return false;
      }
    }
    if (tomb != npos) {
      i = tomb;
      --tombstones_;
    }
    slots_[i].set(k);
    slots_[i].state = Full;
    ++size_;
    return true;
  }
  bool erase(const Key& k) {
    const std::size_t i = find(k);
    if (i == npos) return false;
    slots_[i].state = Tomb;
    --size_;
    ++tombstones_;
    return true;
  }
  std::size_t count(const Key& k) const { return find(k) == npos ? 0 : 1; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    for (auto& s : slots_) s.state = Empty;
    size_ = tombstones_ = 0;
  }
  template <typename F>
  void for_each(F f) const {
    for (const auto& s : slots_)
      if (s.state == Full) f(s.get());
  }

 private:
  static constexpr SlotState Empty = SlotState::Empty, Full = SlotState::Full, Tomb = SlotState::Tomb;
  using Slot = KeySlot<Key>;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t index(const Key& k) const { return Hash{}(k) & mask(); }
  std::size_t find(const Key& k) const {
    if (slots_.empty()) return npos;
    for (std::size_t i = index(k);; i = (i + 1) & mask()) {
      const auto& s = slots_[i];
      if (s.state == Empty) return npos;
      if (s.state == Full && s.get() == k) return i;
    }
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    std::size_t n = old.empty() ? 16 : old.size();
    while ((size_ + 1) * 2 > n) n *= 2;
    if (!old.empty() && n == old.size() && tombstones_ == 0) n *= 2;
    slots_.assign(n, Slot{});
    size_ = tombstones_ = 0;
    for (const auto& s : old)
      if (s.state == Full) insert(s.get());
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  std::size_t tombstones_ = 0;
};

}  // namespace motion
