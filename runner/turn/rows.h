#pragma once
// Row readers the turn loop, boot and the inspection agent share: plan table
// rows read from their encoded bytes (little-endian) or taken from rows
// already decoded, and a few walks over the runner's keys and ids.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runner/store/store.h"

namespace runner {

// A row of the plan's nodes table (37 bytes encoded).
struct NodeRow {
  std::optional<std::uint32_t> first;
  std::uint8_t kind = 0;
  std::optional<std::uint32_t> second;
  std::optional<std::uint32_t> third;
  std::uint32_t a = 0, b = 0, c = 0, d = 0, e = 0;
  std::optional<std::uint32_t> last;
  friend bool operator==(const NodeRow&, const NodeRow&) = default;
};
inline constexpr std::size_t kNodeRowBytes = 37;

// A 12-byte row: a flag byte, a 16-bit value, two 32-bit values, a flag.
struct SmallRow {
  bool flag = false;
  std::uint16_t value = 0;
  std::uint32_t first = 0, second = 0;
  bool last = false;
  friend bool operator==(const SmallRow&, const SmallRow&) = default;
};
inline constexpr std::size_t kSmallRowBytes = 12;

// A focus row (37 bytes encoded): numbers with all bits set are absent.
struct FocusRow {
  std::optional<std::uint32_t> first;
  std::uint8_t flags = 0;
  std::optional<std::uint32_t> second, third;
  std::array<std::uint8_t, 16> block{};
  std::optional<std::uint32_t> fourth, fifth;
  friend bool operator==(const FocusRow&, const FocusRow&) = default;
};

template <class Row>
using RowSource = std::variant<std::span<const std::uint8_t>, std::span<const Row>>;

// Row `index`, or none past the end (a partial encoded row is none).
std::optional<NodeRow> node_row_at(const RowSource<NodeRow>& source, std::size_t index);
std::optional<SmallRow> small_row_at(const RowSource<SmallRow>& source, std::size_t index);
std::optional<FocusRow> read_focus_row(const RowSource<FocusRow>& source, std::size_t index);

// Removes and gives back the entry at `index`; none past the end.
template <class T>
std::optional<T> take_fixture_at(std::vector<T>& list, std::size_t index) {
  if (index >= list.size()) return std::nullopt;
  T taken = std::move(list[index]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  return taken;
}

// The store keys "loram.kept.<name>" whose name is no resource that keeps
// its answer (`keeping` sorted).
std::vector<std::string> orphan_kept_keys(std::span<const std::string> store_keys,
                                          std::span<const std::string> keeping);

// After the first id equal to `anchor`, the resolution of every id that
// resolves; nothing when the anchor is absent.
template <class R>
std::vector<R> after_anchor(std::span<const std::uint32_t> ids, std::uint32_t anchor,
                            const std::function<std::optional<R>(std::uint32_t)>& resolve) {
  std::vector<R> out;
  std::size_t i = 0;
  while (i < ids.size() && ids[i] != anchor) ++i;
  if (i == ids.size()) return out;
  for (++i; i < ids.size(); ++i)
    if (auto r = resolve(ids[i])) out.push_back(std::move(*r));
  return out;
}

}  // namespace runner
