// Shared engine styles: the layout engine keeps one shared copy of each
// distinct engine style so that equal styles compare by identity and memory
// stays small. The store interns styles and prunes the copies only it still
// holds. It is generic over the engine's style record: the record supplies
// its hash words through `StyleHasher` and its field-by-field equality.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>


namespace kernel::chrome {

inline constexpr std::uint64_t kStyleHashMultiplier = 0x517CC1B727220A95ull;
inline constexpr std::uint64_t kStyleBucketMultiplier = 0xD6F32EC63603FAB9ull;

// Folds the words of one engine style in the record's field order.
class StyleHasher {
 public:
  void word(std::uint64_t w) { h_ = (std::rotl(h_, 5) ^ w) * kStyleHashMultiplier; }
  // An enumerated dimension word: with its low bit set its halves are
  // swapped and the bits beyond 40 cleared; otherwise its low three bits are
  // cleared.
  void dimension(std::uint64_t w) {
    if (w & 1)
      word(std::rotl(w, 32) & ((std::uint64_t{1} << 40) - 1));
    else
      word(w & ~std::uint64_t{7});
  }
  // Name bytes eight at a time, then the remaining 1 to 7 with their count
  // in the top byte.
  void bytes(std::string_view s) {
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, s.data() + i, 8);
      word(w);
    }
    if (std::size_t rest = s.size() - i; rest > 0) {
      std::uint64_t w = 0;
      std::memcpy(&w, s.data() + i, rest);
      word(w | (static_cast<std::uint64_t>(rest) << 56));
    }
  }
  // A named or numbered grid line: its tag, its name, the separator
  // constant and the line number plus 2^57.
  void grid_line(std::uint64_t tag, std::string_view name, std::int64_t number) {
    word(tag);
    bytes(name);
    word(0x01000000000000FFull);
    word(static_cast<std::uint64_t>(number) + (std::uint64_t{1} << 57));
  }
  std::uint64_t folded() const { return h_; }
  std::uint64_t hash() const { return h_ * kStyleHashMultiplier; }
  std::uint64_t bucket_position() const { return h_ * kStyleBucketMultiplier; }

 private:
  std::uint64_t h_ = 0;
};

// Style: the engine's style record. Hash(const Style&, StyleHasher&) folds
// its words; Equal(const Style&, const Style&) compares field by field.
template <class Style, class Hash, class Equal>
class SharedStyleStore {
 public:
  using Shared = std::shared_ptr<const Style>;

  SharedStyleStore(Hash hash = {}, Equal equal = {}) : hash_(std::move(hash)), equal_(std::move(equal)) {}

  std::uint64_t hash_of(const Style& s) const {
    StyleHasher h;
    hash_(s, h);
    return h.hash();
  }

  // An existing equal style with a new reference, or the given style
  // registered as a new shared style.
  Shared intern(Style style) {
    std::uint64_t h = hash_of(style);
    std::vector<Shared>& bucket = buckets_[h];
    for (const Shared& s : bucket)
      if (equal_(*s, style)) return s;  // the given style (and its grid data) is dropped
    bucket.push_back(std::make_shared<const Style>(std::move(style)));
    Shared result = bucket.back();
    ++count_;
    if (count_ > 2 * baseline_ + 64) prune();
    return result;
  }

  // Drops every style that only the store still references.
  void prune() {
    std::size_t kept = 0;
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      std::erase_if(it->second, [](const Shared& s) { return s.use_count() == 1; });
      if (it->second.empty()) {
        it = buckets_.erase(it);
      } else {
        kept += it->second.size();
        ++it;
      }
    }
    count_ = kept;
    baseline_ = kept;
  }

  std::size_t count() const { return count_; }
  std::size_t baseline() const { return baseline_; }
  std::size_t bucket_count() const { return buckets_.size(); }

 private:
  Hash hash_;
  Equal equal_;
  std::unordered_map<std::uint64_t, std::vector<Shared>> buckets_;
  std::size_t count_ = 0;
  std::size_t baseline_ = 0;
};

}  // namespace kernel::chrome
