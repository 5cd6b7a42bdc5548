#include "kernel/style/typeface.h"

#include <string>

#include "kernel/style/numtext.h"
#include "kernel/style/text_util.h"

namespace kernel::style {

namespace {

// Walks the text keeping track of quotes and parentheses; calls stop(i) at
// each byte outside quotes at depth 0 and stops where it says so.
template <typename Stop>
std::size_t scan(std::string_view s, Stop stop) {
  char quote = 0;
  int depth = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quote) {
      if (quote == '"' && c == '\\') {
        ++i;
        continue;
      }
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (c == '(')
      ++depth;
    else if (c == ')' && depth > 0)
      --depth;
    else if (depth == 0 && stop(i))
      return i;
  }
  return s.size();
}

bool is_math_call(std::string_view w) {
  std::size_t open = w.find('(');
  if (open < 3 || open > 5 || open == std::string_view::npos || w.back() != ')') return false;
  std::string_view name = w.substr(0, open);
  if (!(ieq(name, "min") || ieq(name, "max") || ieq(name, "calc") || ieq(name, "clamp")))
    return false;
  int depth = 0;
  for (std::size_t i = open; i < w.size(); ++i) {
    if (w[i] == '(') ++depth;
    if (w[i] == ')' && --depth == 0) return i == w.size() - 1;
  }
  return false;
}

bool is_size(std::string_view w) {
  if (is_math_call(w)) return true;
  if (w.size() >= 7 && ieq(w.substr(0, 7), "-loram-")) return true;
  if (w.size() >= 14 && ieq(w.substr(0, 14), "-apple-system-")) return true;
  for (std::string_view suffix : {"rem", "px", "em"}) {
    if (w.size() > suffix.size() && w.ends_with(suffix))
      return decimal_value(w.substr(0, w.size() - suffix.size())).has_value();
  }
  return false;
}

bool is_weight(std::string_view w) {
  if (!w.empty() && w[0] == '+') w.remove_prefix(1);
  if (w.empty()) return false;
  unsigned long v = 0;
  for (char c : w) {
    if (c < '0' || c > '9') return false;
    if (v <= 65535) v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  return w.size() <= 4 || v <= 65535;
}

}  // namespace

std::pair<std::string_view, std::string_view> next_typeface_word(std::string_view text) {
  while (!text.empty() && base::white_space_at(text, 0))
    text.remove_prefix(base::white_space_at(text, 0));
  std::size_t end = scan(text, [&](std::size_t i) { return base::white_space_at(text, i) != 0; });
  return {text.substr(0, end), text.substr(end)};
}

std::pair<std::string_view, std::optional<std::string_view>> split_at_slash(std::string_view w) {
  std::size_t at = scan(w, [&](std::size_t i) { return w[i] == '/'; });
  if (at == w.size()) return {w, std::nullopt};
  return {w.substr(0, at), w.substr(at + 1)};
}

std::optional<TypefaceParts> parse_typeface(std::string_view text) {
  TypefaceParts out;
  std::string_view rest = base::trim_white_space(text);
  while (true) {
    auto [word, after] = next_typeface_word(rest);
    if (word.empty()) return std::nullopt;
    rest = after;
    auto [before, slashed] = split_at_slash(word);
    if (!is_size(before)) {
      if (word == "italic") {
        if (!out.style.empty()) return std::nullopt;
        out.style = word;
        continue;
      }
      if (!out.weight.empty() || !is_weight(word)) return std::nullopt;
      out.weight = word;
      continue;
    }
    out.size = before;
    if (slashed && !slashed->empty()) {
      out.line_height = *slashed;
    } else if (slashed) {
      auto [lh, more] = next_typeface_word(rest);
      if (lh.empty()) return std::nullopt;
      out.line_height = lh;
      rest = more;
    } else {
      std::string_view probe = rest;
      while (!probe.empty() && base::white_space_at(probe, 0))
        probe.remove_prefix(base::white_space_at(probe, 0));
      if (!probe.empty() && probe[0] == '/') {
        auto [lh, more] = next_typeface_word(probe.substr(1));
        if (lh.empty()) return std::nullopt;
        out.line_height = lh;
        rest = more;
      }
    }
    out.family = base::trim_white_space(rest);
    return out;
  }
}

std::optional<unsigned> parse_face_reference(std::string_view text) {
  std::string_view t = base::trim_white_space(text);
  if (t.size() < 2 || t[0] != '#') return std::nullopt;
  std::string_view digits = t.substr(1);
  if (digits == "+" || digits == "-") return std::nullopt;
  if (digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  unsigned long v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    if (v <= 65535) v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  if (v >= 65535) return std::nullopt;
  return static_cast<unsigned>(v);
}

}  // namespace kernel::style
