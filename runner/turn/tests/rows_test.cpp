#include "runner/turn/rows.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

TEST(TurnRows, NodeRowsFromBytesAndFromDecodedRows) {
  std::vector<std::uint8_t> bytes;
  put32(bytes, 0xFFFFFFFF);
  bytes.push_back(13);
  put32(bytes, 5);
  put32(bytes, 0xFFFFFFFF);
  for (std::uint32_t v : {1u, 2u, 3u, 4u, 0x01020304u}) put32(bytes, v);
  put32(bytes, 9);
  ASSERT_EQ(bytes.size(), kNodeRowBytes);
  NodeRow want{std::nullopt, 13, 5, std::nullopt, 1, 2, 3, 4, 0x01020304u, 9};
  EXPECT_EQ(node_row_at(std::span<const std::uint8_t>(bytes), 0), want);
  EXPECT_EQ(node_row_at(std::span<const std::uint8_t>(bytes), 1), std::nullopt);
  bytes.resize(kNodeRowBytes + 20);  // a partial second row
  EXPECT_EQ(node_row_at(std::span<const std::uint8_t>(bytes), 1), std::nullopt);
  std::vector<NodeRow> decoded{want};
  EXPECT_EQ(node_row_at(std::span<const NodeRow>(decoded), 0), want);
  EXPECT_EQ(node_row_at(std::span<const NodeRow>(decoded), 1), std::nullopt);
}

TEST(TurnRows, SmallAndFocusRows) {
  std::vector<std::uint8_t> small{1, 0x34, 0x12};
  put32(small, 7);
  put32(small, 8);
  small.push_back(2);  // only 1 reads as true
  EXPECT_EQ(small_row_at(std::span<const std::uint8_t>(small), 0), (SmallRow{true, 0x1234, 7, 8, false}));

  std::vector<std::uint8_t> focus;
  put32(focus, 0xFFFFFFFF);
  focus.push_back(3);
  put32(focus, 1);
  put32(focus, 2);
  for (int i = 0; i < 16; ++i) focus.push_back(static_cast<std::uint8_t>(i));
  put32(focus, 4);
  put32(focus, 0xFFFFFFFF);
  auto row = read_focus_row(std::span<const std::uint8_t>(focus), 0);
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->first);
  EXPECT_EQ(row->second, 1u);
  EXPECT_EQ(row->block[15], 15);
  EXPECT_EQ(row->fourth, 4u);
  EXPECT_FALSE(row->fifth);
  focus.pop_back();
  EXPECT_FALSE(read_focus_row(std::span<const std::uint8_t>(focus), 0));
}

TEST(TurnRows, FixturesOrphanKeysAndAnchors) {
  std::vector<int> list{1, 2, 3};
  EXPECT_EQ(take_fixture_at(list, 1), 2);
  EXPECT_EQ(list, (std::vector<int>{1, 3}));
  EXPECT_EQ(take_fixture_at(list, 2), std::nullopt);
  EXPECT_EQ(list.size(), 2u);

  std::vector<std::string> keys{"loram.kept.a", "loram.kept.b", "other", "loram.kepta", "loram.kept."};
  std::vector<std::string> keeping{"a"};
  EXPECT_EQ(orphan_kept_keys(keys, keeping), (std::vector<std::string>{"loram.kept.b", "loram.kept."}));

  std::vector<std::uint32_t> ids{4, 5, 6, 5, 7};
  std::function<std::optional<int>(std::uint32_t)> resolve = [](std::uint32_t id) -> std::optional<int> {
    if (id == 6) return std::nullopt;
    return static_cast<int>(id) * 10;
  };
  EXPECT_EQ(after_anchor<int>(ids, 5, resolve), (std::vector<int>{50, 70}));
  EXPECT_TRUE(after_anchor<int>(ids, 9, resolve).empty());
}

}  // namespace
}  // namespace runner
