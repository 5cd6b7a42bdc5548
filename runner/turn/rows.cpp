#include "runner/turn/rows.h"

#include <algorithm>

namespace runner {

namespace {

std::uint32_t u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::optional<std::uint32_t> opt32(const std::uint8_t* p) {
  std::uint32_t v = u32(p);
  if (v == 0xFFFFFFFFu) return std::nullopt;
  return v;
}

// The encoded bytes of row `index`, when the whole row is there.
const std::uint8_t* encoded_row(std::span<const std::uint8_t> bytes, std::size_t index, std::size_t width) {
  if (index > bytes.size() / width || (index + 1) * width > bytes.size()) return nullptr;
  return bytes.data() + index * width;
}

template <class Row, class Decode>
std::optional<Row> row_at(const RowSource<Row>& source, std::size_t index, std::size_t width, Decode decode) {
  if (const auto* decoded = std::get_if<std::span<const Row>>(&source)) {
    if (index >= decoded->size()) return std::nullopt;
    return (*decoded)[index];
  }
  const std::uint8_t* p = encoded_row(std::get<std::span<const std::uint8_t>>(source), index, width);
  if (!p) return std::nullopt;
  return decode(p);
}

}  // namespace

std::optional<NodeRow> node_row_at(const RowSource<NodeRow>& source, std::size_t index) {
  return row_at<NodeRow>(source, index, kNodeRowBytes, [](const std::uint8_t* p) {
    return NodeRow{opt32(p), p[4], opt32(p + 5), opt32(p + 9), u32(p + 13), u32(p + 17),
                   u32(p + 21), u32(p + 25), u32(p + 29), opt32(p + 33)};
  });
}

std::optional<SmallRow> small_row_at(const RowSource<SmallRow>& source, std::size_t index) {
  return row_at<SmallRow>(source, index, kSmallRowBytes, [](const std::uint8_t* p) {
    return SmallRow{p[0] == 1, static_cast<std::uint16_t>(p[1] | p[2] << 8), u32(p + 3), u32(p + 7), p[11] == 1};
  });
}

std::optional<FocusRow> read_focus_row(const RowSource<FocusRow>& source, std::size_t index) {
  return row_at<FocusRow>(source, index, kNodeRowBytes, [](const std::uint8_t* p) {
    FocusRow r;
    r.first = opt32(p);
    r.flags = p[4];
    r.second = opt32(p + 5);
    r.third = opt32(p + 9);
    std::copy(p + 13, p + 29, r.block.begin());
    r.fourth = opt32(p + 29);
    r.fifth = opt32(p + 33);
    return r;
  });
}

std::vector<std::string> orphan_kept_keys(std::span<const std::string> store_keys,
                                          std::span<const std::string> keeping) {
  std::vector<std::string> out;
  for (const auto& key : store_keys) {
    if (!key.starts_with(kKeptPrefix)) continue;
    std::string_view name = std::string_view(key).substr(kKeptPrefix.size());
    if (std::binary_search(keeping.begin(), keeping.end(), name, std::less<>{})) continue;
    out.push_back(key);
  }
  return out;
}

}  // namespace runner
