#pragma once
// Small text helpers shared by the style grammars: the five ASCII blanks
// and comparison that ignores ASCII case. Unicode white space is base's
// (base/white_space.h).

#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/white_space.h"

namespace kernel::style {

inline bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

inline std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back()))
    s.remove_suffix(1);
  return s;
}

using base::ascii_lower;

// Equal when ASCII letters are compared without case.
inline bool ieq(std::string_view a, std::string_view b) {
  return base::ascii_iequals(a, b);
}

// Whether `text` holds `lower` (lower case) with ASCII case ignored.
inline bool contains_ci(std::string_view text, std::string_view lower) {
  if (lower.size() > text.size()) return false;
  for (std::size_t i = 0; i + lower.size() <= text.size(); ++i)
    if (ieq(text.substr(i, lower.size()), lower)) return true;
  return false;
}

// The words between runs of blanks (and commas, when asked), in order.
inline std::vector<std::string_view> split_words(std::string_view s, bool commas = false) {
  std::vector<std::string_view> out;
  auto separator = [&](char c) { return is_blank(c) || (commas && c == ','); };
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && separator(s[i]))
      ++i;
    std::size_t start = i;
    while (i < s.size() && !separator(s[i]))
      ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// The words between blanks that stand outside parentheses; "(" raises the
// depth and ")" lowers it, never below zero.
inline std::vector<std::string_view> split_words_outside_parens(std::string_view text) {
  std::vector<std::string_view> out;
  int depth = 0;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    char c = i < text.size() ? text[i] : ' ';
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (i == text.size() || (depth == 0 && is_blank(c))) {
      if (start != std::string_view::npos) out.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
  }
  return out;
}

}  // namespace kernel::style
