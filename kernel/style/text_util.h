#pragma once
// Small text helpers shared by the style grammars: the five ASCII blanks,
// trimming them or Unicode white space, and comparison that ignores ASCII
// case.

#include <string_view>
#include <vector>

#include "base/ascii.h"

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

// The byte length of the Unicode white-space character (the White_Space
// property: the ASCII blanks, vertical tab and the wider set) at s[i], or 0.
inline std::size_t unicode_space_at(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if ((b >= 9 && b <= 13) || b == 32) return 1;
  auto at = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0; };
  if (b == 0xC2 && (at(i + 1) == 0x85 || at(i + 1) == 0xA0)) return 2;
  if (b == 0xE1 && at(i + 1) == 0x9A && at(i + 2) == 0x80) return 3;
  if (b == 0xE2 && at(i + 1) == 0x80) {
    unsigned c = at(i + 2);
    if ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF) return 3;
  }
  if (b == 0xE2 && at(i + 1) == 0x81 && at(i + 2) == 0x9F) return 3;
  if (b == 0xE3 && at(i + 1) == 0x80 && at(i + 2) == 0x80) return 3;
  return 0;
}

// Trims Unicode white space at both ends.
inline std::string_view trim_unicode_space(std::string_view s) {
  while (!s.empty() && unicode_space_at(s, 0))
    s.remove_prefix(unicode_space_at(s, 0));
  while (!s.empty()) {
    bool trimmed = false;
    for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
      if (unicode_space_at(s, s.size() - n) == n) {
        s.remove_suffix(n);
        trimmed = true;
        break;
      }
    }
    if (!trimmed) break;
  }
  return s;
}

// The words between runs of Unicode white space, in order.
inline std::vector<std::string_view> split_unicode_words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size()) {
      std::size_t n = unicode_space_at(s, i);
      if (!n) break;
      i += n;
    }
    std::size_t start = i;
    while (i < s.size() && !unicode_space_at(s, i))
      ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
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
