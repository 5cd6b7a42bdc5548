#include "kernel/style/typeface_list.h"

#include <array>

namespace kernel::style {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

bool is_generic_family(std::string_view word) {
  static constexpr std::array<std::string_view, 9> kGeneric = {
      "serif", "ui-serif", "system-ui", "monospace", "sans-serif", "ui-rounded", "ui-monospace", "ui-sans-serif", "-apple-system"};
  for (std::string_view g : kGeneric)
    if (g == word) return true;
  return false;
}

std::vector<TypefaceEntry> read_typeface_list(std::string_view text) {
  std::vector<std::string_view> items;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ',') {
      items.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  items.push_back(text.substr(start));

  std::vector<TypefaceEntry> out;
  for (std::string_view raw : items) {
    const std::string_view item = trim(raw);
    if (item.size() >= 2 && (item.front() == '"' || item.front() == '\'') && item.back() == item.front()) {
      out.push_back({true, std::string(item.substr(1, item.size() - 2))});
      continue;
    }
    if (std::string l = lower(item); is_generic_family(l)) {
      out.push_back({false, std::move(l)});
      continue;
    }
    std::string joined;
    std::size_t i = 0;
    while (i < item.size()) {
      while (i < item.size() && is_space(item[i])) ++i;
      const std::size_t w = i;
      while (i < item.size() && !is_space(item[i])) ++i;
      if (i > w) {
        if (!joined.empty()) joined += ' ';
        joined.append(item.substr(w, i - w));
      }
    }
    out.push_back({true, std::move(joined)});
  }
  return out;
}

std::string normalize_typeface_list(std::string_view text) {
  std::string out;
  for (const TypefaceEntry& e : read_typeface_list(text)) {
    if (!out.empty()) out += ',';
    if (e.family) {
      out += '"';
      out += lower(e.text);
      out += '"';
    } else {
      out += lower(e.text);
    }
  }
  return out;
}

}  // namespace kernel::style
