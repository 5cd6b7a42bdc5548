#include "kernel/chrome/svg_text.h"

#include "kernel/style/transform.h"

namespace kernel::chrome {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view t) {
  while (!t.empty() && is_blank(t.front()))
    t.remove_prefix(1);
  while (!t.empty() && is_blank(t.back()))
    t.remove_suffix(1);
  return t;
}

bool one_length(std::string_view t) {
  return kernel::style::parse_svg_length(t).kind != kernel::style::SvgLength::Invalid;
}

}  // namespace

bool svg_length_text_ok(std::initializer_list<std::string_view> keywords, bool list,
                        std::string_view text) {
  std::string_view trimmed = trim(text);
  for (std::string_view k : keywords)
    if (trimmed == k) return true;
  if (!list) return one_length(text);
  bool any = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !is_blank(text[i]) && text[i] != ',') continue;
    std::string_view piece = text.substr(start, i - start);
    start = i + 1;
    if (piece.empty()) continue;
    if (!one_length(piece)) return false;
    any = true;
  }
  return any;
}

std::optional<IconReference> icon_reference_from_parts(std::string_view symbol,
                                                       std::string_view view_box,
                                                       std::string_view path,
                                                       std::string_view asset) {
  constexpr std::string_view kEvenOdd = "evenodd:";
  bool even_odd = path.starts_with(kEvenOdd);
  if (even_odd) path.remove_prefix(kEvenOdd.size());
  if (trim(path).empty() || path.find(':') != std::string_view::npos) return std::nullopt;
  return IconReference{std::string(symbol), std::string(view_box), even_odd, std::string(path),
                       std::string(asset)};
}

void write_icon_reference(std::string& out, const IconReference& icon) {
  out += "icon|";
  out += icon.symbol;
  out += '|';
  out += icon.view_box;
  out += '|';
  if (icon.even_odd) out += "evenodd:";
  out += icon.path;
  out += '|';
  out += icon.asset;
}

std::optional<IconReference> parse_icon_reference(std::string_view text) {
  constexpr std::string_view kHead = "icon|";
  if (!text.starts_with(kHead)) return std::nullopt;
  std::string_view rest = text.substr(kHead.size());
  std::size_t a = rest.find('|');
  std::size_t b = a == std::string_view::npos ? a : rest.find('|', a + 1);
  std::size_t c = b == std::string_view::npos ? b : rest.find('|', b + 1);
  if (c == std::string_view::npos) return std::nullopt;
  std::string_view third = rest.substr(b + 1, c - b - 1);
  std::size_t colon = third.find(':');
  if (colon != std::string_view::npos && (colon != 7 || !third.starts_with("evenodd")))
    return std::nullopt;
  if (colon == std::string_view::npos)
    return IconReference{std::string(rest.substr(0, a)), std::string(rest.substr(a + 1, b - a - 1)),
                         false, std::string(third), std::string(rest.substr(c + 1))};
  return icon_reference_from_parts(rest.substr(0, a), rest.substr(a + 1, b - a - 1), third,
                                   rest.substr(c + 1));
}

}  // namespace kernel::chrome
