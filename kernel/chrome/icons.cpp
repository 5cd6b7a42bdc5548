#include "kernel/chrome/icons.h"

#include <algorithm>
#include <array>
#include <string>

#include "kernel/chrome/icons.gen.h"

namespace kernel::chrome {

namespace {

const std::array<std::string_view, gen::kIconCount>& names_list() {
  static const auto names = [] {
    std::array<std::string_view, gen::kIconCount> n{};
    for (std::size_t i = 0; i < gen::kIconCount; ++i) n[i] = gen::kIcons[i].name;
    return n;
  }();
  return names;
}

}  // namespace

std::optional<std::string_view> canonical_icon_name(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string key(name);
  std::replace(key.begin(), key.end(), '.', '-');
  std::replace(key.begin(), key.end(), '_', '-');
  const auto* begin = std::begin(gen::kIconAliases);
  const auto* end = std::end(gen::kIconAliases);
  const auto* it = std::lower_bound(begin, end, std::string_view(key),
                                    [](const gen::IconAlias& a, std::string_view k) { return a.alias < k; });
  if (it == end || it->alias != key) return std::nullopt;
  return gen::kIcons[it->icon].name;
}

std::optional<IconSpec> icon_spec(std::string_view name) {
  for (const gen::IconRow& row : gen::kIcons)
    if (row.name == name) return IconSpec{row.symbol, row.path, row.filled, row.mirrored};
  return std::nullopt;
}

std::span<const std::string_view> icon_names() {
  return names_list();
}

std::optional<IconSpec> icon_for_text(std::string_view text) {
  return icon_spec(canonical_icon_name(text).value_or(text));
}

}  // namespace kernel::chrome
