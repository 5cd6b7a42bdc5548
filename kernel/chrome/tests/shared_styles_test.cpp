#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/chrome/shared_styles.h"

namespace kernel::chrome {
namespace {

struct Style {
  float width = 0;
  std::uint64_t display = 0;
  std::string line_name;
  friend bool operator==(const Style&, const Style&) = default;
};
struct HashStyle {
  void operator()(const Style& s, StyleHasher& h) const {
    h.word(std::bit_cast<std::uint32_t>(s.width));
    h.dimension(s.display);
    h.grid_line(3, s.line_name, 1);
  }
};
struct Colliding {
  void operator()(const Style&, StyleHasher& h) const { h.word(42); }
};
using Store = SharedStyleStore<Style, HashStyle, std::equal_to<Style>>;

TEST(SharedStyles, EqualStylesShareOneCopy) {
  Store store;
  auto a = store.intern(Style{10, 2, "a"});
  auto b = store.intern(Style{10, 2, "a"});
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(store.count(), 1u);
  auto c = store.intern(Style{10, 2, "b"});
  EXPECT_NE(a.get(), c.get());
  EXPECT_EQ(store.count(), 2u);
}

TEST(SharedStyles, PruneDropsStylesOnlyTheStoreHolds) {
  Store store;
  auto kept = store.intern(Style{-1, 0, ""});
  for (int i = 0; i < 63; ++i) (void)store.intern(Style{static_cast<float>(i), 0, ""});
  EXPECT_EQ(store.count(), 64u);
  // The 65th insertion passes twice the baseline (0) plus 64 and prunes.
  auto last = store.intern(Style{1000, 0, ""});
  EXPECT_EQ(store.count(), 2u);
  EXPECT_EQ(store.baseline(), 2u);
  EXPECT_EQ(store.intern(Style{-1, 0, ""}).get(), kept.get());
  // The next prune waits for 2 * 2 + 64 styles.
  for (int i = 0; i < 66; ++i) (void)store.intern(Style{static_cast<float>(i), 0, ""});
  EXPECT_EQ(store.count(), 68u);
  // The style being interned is held by its caller and survives.
  (void)store.intern(Style{5000, 0, ""});
  EXPECT_EQ(store.count(), 3u);
  last.reset();
  store.prune();
  EXPECT_EQ(store.count(), 1u);
}

TEST(SharedStyles, CollidingHashesAreBothKeptAndFound) {
  SharedStyleStore<Style, Colliding, std::equal_to<Style>> store;
  auto a = store.intern(Style{1, 0, ""});
  auto b = store.intern(Style{2, 0, ""});
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(store.bucket_count(), 1u);
  EXPECT_EQ(store.intern(Style{1, 0, ""}).get(), a.get());
  EXPECT_EQ(store.intern(Style{2, 0, ""}).get(), b.get());
  EXPECT_EQ(store.count(), 2u);
}

TEST(SharedStyles, HashFoldSteps) {
  StyleHasher h;
  h.word(1);
  EXPECT_EQ(h.folded(), kStyleHashMultiplier);
  EXPECT_EQ(h.hash(), kStyleHashMultiplier * kStyleHashMultiplier);
  // Dimension words: low bit set swaps halves and keeps 40 bits; clear drops
  // the low three bits.
  StyleHasher d1, w1;
  d1.dimension(0x0000'00AB'0000'0001ull);
  w1.word(0x0000'0001'0000'00ABull);
  EXPECT_EQ(d1.folded(), w1.folded());
  StyleHasher d2, w2;
  d2.dimension(0x1Full & ~1ull);
  w2.word(0x18);
  EXPECT_EQ(d2.folded(), w2.folded());
  // Names: eight bytes, then the rest with its count in the top byte.
  StyleHasher n, m;
  n.bytes("abcdefghij");
  std::uint64_t first = 0;
  std::memcpy(&first, "abcdefgh", 8);
  m.word(first);
  m.word(std::uint64_t{'i'} | (std::uint64_t{'j'} << 8) | (std::uint64_t{2} << 56));
  EXPECT_EQ(n.folded(), m.folded());
  // Equal styles hash equally.
  Store store;
  EXPECT_EQ(store.hash_of(Style{3, 5, "x"}), store.hash_of(Style{3, 5, "x"}));
  EXPECT_NE(store.hash_of(Style{3, 5, "x"}), store.hash_of(Style{3, 5, "y"}));
}

}  // namespace
}  // namespace kernel::chrome
