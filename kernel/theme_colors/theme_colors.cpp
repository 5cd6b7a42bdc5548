#include "kernel/theme_colors/theme_colors.h"

#include "base/ascii.h"
#include "base/fault.h"
#include "kernel/style/named_colors.h"
#include "kernel/style/tokenizer.h"

namespace kernel::theme_colors {
namespace {

struct ThreadState {
  std::shared_ptr<const ThemeColorTable> table;
  bool borrowed = false;  // the table is being read
  bool in_lookup = false;  // a theme colour's value is being read
};
thread_local ThreadState state;

std::string_view trim(std::string_view s) {
  return color::trim_ascii_whitespace(s);
}

// One text read as a colour; roles and platform colours give none.
std::optional<color::AbsoluteColor> concrete(std::string_view text) {
  text = trim(text);
  if (kernel::style::parse_accent_color_keyword(text)) return std::nullopt;
  if (text.size() >= 22 && base::ascii_iequals(text.substr(0, 22), "-loram-platform-color(")) return std::nullopt;
  const color::ParsedColor parsed = color::parse_color(text, false);
  if (parsed.kind != color::ParsedColor::Kind::Legacy && parsed.kind != color::ParsedColor::Kind::Absolute)
    return std::nullopt;
  return parsed.absolute;
}

std::optional<ThemeColor> read_value(std::string_view text) {
  ThemeColor out;
  if (auto pair = color::split_light_dark(text)) {
    out.light = concrete(pair->first);
    out.dark = concrete(pair->second);
  } else {
    out.light = out.dark = concrete(text);
  }
  if (!out.light && !out.dark) return std::nullopt;
  return out;
}

bool is_theme_name(std::string_view text) {
  return text.find_first_of(" #") == std::string_view::npos || text.find('(') != std::string_view::npos;
}

using kernel::style::Token;
using kernel::style::TokenList;
using kernel::style::TokenType;

constexpr int kMaxNesting = 16;

struct Range {
  std::uint32_t begin, end;  // token indexes
};

// The index after a token, its block included.
std::uint32_t after(const TokenList& list, std::uint32_t i) {
  const Token& t = list.tokens()[i];
  if (t.type == TokenType::Function || t.type == TokenType::OpenParen || t.type == TokenType::OpenSquare ||
      t.type == TokenType::OpenCurly)
    return std::min<std::uint32_t>(t.block_end + 1, static_cast<std::uint32_t>(list.tokens().size()));
  return i + 1;
}

std::vector<Range> split_commas(const TokenList& list, Range r) {
  std::vector<Range> out;
  std::uint32_t start = r.begin;
  for (std::uint32_t i = r.begin; i < r.end; i = after(list, i)) {
    if (list.tokens()[i].type == TokenType::Comma) {
      out.push_back({start, i});
      start = i + 1;
    }
  }
  out.push_back({start, r.end});
  return out;
}

// The range without white space at either end.
Range strip(const TokenList& list, Range r) {
  while (r.begin < r.end && list.tokens()[r.begin].type == TokenType::Whitespace) ++r.begin;
  while (r.end > r.begin && list.tokens()[r.end - 1].type == TokenType::Whitespace) --r.end;
  return r;
}

std::string_view source_of(const TokenList& list, Range r) {
  if (r.begin >= r.end) return {};
  const Token& last = list.tokens()[r.end - 1];
  return list.source().substr(list.tokens()[r.begin].start, last.end - list.tokens()[r.begin].start);
}

std::optional<ThemeColor> evaluate_mix(const TokenList& list, Range inside, int depth);

// One operand's colour: a colour text, a theme name, a nested color-mix() or
// a light-dark() pair of operands.
std::optional<ThemeColor> operand_color(const TokenList& list, Range r, int depth) {
  r = strip(list, r);
  if (r.begin >= r.end) return std::nullopt;
  const Token& first = list.tokens()[r.begin];
  if (first.type == TokenType::Function && after(list, r.begin) == r.end) {
    const std::string name = base::ascii_lower(first.text);
    const Range inner{r.begin + 1, std::min<std::uint32_t>(first.block_end, r.end)};
    if (name == "color-mix") return evaluate_mix(list, inner, depth + 1);
    if (name == "light-dark") {
      const auto sides = split_commas(list, inner);
      if (sides.size() != 2) return std::nullopt;
      auto light = operand_color(list, sides[0], depth + 1);
      auto dark = operand_color(list, sides[1], depth + 1);
      if (!light || !dark) return std::nullopt;
      return ThemeColor{light->light, dark->dark};
    }
  }
  return theme_color(source_of(list, r), true);
}

std::optional<ThemeColor> evaluate_mix(const TokenList& list, Range inside, int depth) {
  if (depth > kMaxNesting) return std::nullopt;
  auto parts = split_commas(list, inside);
  color::InterpolationSpace space = color::InterpolationSpace::Srgb;
  color::HueInterpolation hue = color::HueInterpolation::Shorter;
  if (parts.size() == 3) {
    Range head = strip(list, parts[0]);
    std::vector<std::string> words;
    for (std::uint32_t i = head.begin; i < head.end; i = after(list, i)) {
      const Token& t = list.tokens()[i];
      if (t.type == TokenType::Whitespace) continue;
      if (t.type != TokenType::Ident) return std::nullopt;
      words.push_back(base::ascii_lower(t.text));
    }
    if (words.size() < 2 || words[0] != "in") return std::nullopt;
    bool found = false;
    for (const auto& info : color::kInterpolationSpaces)
      if (info.name == words[1]) {
        space = info.space;
        found = true;
      }
    if (!found) return std::nullopt;
    if (words.size() == 4 && words[3] == "hue" && color::interpolation_space_info(space).hue_index >= 0) {
      if (words[2] == "shorter") hue = color::HueInterpolation::Shorter;
      else if (words[2] == "longer") hue = color::HueInterpolation::Longer;
      else if (words[2] == "increasing") hue = color::HueInterpolation::Increasing;
      else if (words[2] == "decreasing") hue = color::HueInterpolation::Decreasing;
      else return std::nullopt;
    } else if (words.size() != 2) {
      return std::nullopt;
    }
    parts.erase(parts.begin());
  }
  if (parts.size() != 2) return std::nullopt;
  ThemeColor sides[2];
  std::optional<double> percentages[2];
  for (int k = 0; k < 2; ++k) {
    Range r = strip(list, parts[k]);
    if (r.begin < r.end && list.tokens()[r.begin].type == TokenType::Percentage) {
      percentages[k] = list.tokens()[r.begin].number;
      ++r.begin;
    } else if (r.begin < r.end && list.tokens()[r.end - 1].type == TokenType::Percentage) {
      percentages[k] = list.tokens()[r.end - 1].number;
      --r.end;
    }
    auto c = operand_color(list, r, depth);
    if (!c || !c->light || !c->dark) return std::nullopt;
    sides[k] = *c;
  }
  auto light = color::mix_colors({{*sides[0].light, percentages[0]}, {*sides[1].light, percentages[1]}}, space, hue);
  auto dark = color::mix_colors({{*sides[0].dark, percentages[0]}, {*sides[1].dark, percentages[1]}}, space, hue);
  if (!light || !dark) return std::nullopt;
  return ThemeColor{*light, *dark};
}

struct Replacement {
  std::uint32_t from, to;  // source offsets
  std::string text;
};

void inspect(const TokenList& list, Range r, int depth, std::vector<Replacement>& out) {
  for (std::uint32_t i = r.begin; i < r.end; i = after(list, i)) {
    const Token& t = list.tokens()[i];
    const bool block = t.type == TokenType::Function || t.type == TokenType::OpenParen ||
                       t.type == TokenType::OpenSquare || t.type == TokenType::OpenCurly;
    if (!block) continue;
    const Range inner{i + 1, std::min<std::uint32_t>(t.block_end, r.end)};
    if (t.type == TokenType::Function) {
      const std::string name = base::ascii_lower(t.text);
      if (name == "url" || name == "var" || name == "-loram-platform-color") continue;
      if (name == "color-mix") {
        if (auto mixed = evaluate_mix(list, inner, 0)) {
          const std::string light = color::serialize_color(*mixed->light);
          const std::string dark = color::serialize_color(*mixed->dark);
          const std::uint32_t end = t.block_end < list.tokens().size() ? list.tokens()[t.block_end].end
                                                                        : static_cast<std::uint32_t>(list.source().size());
          out.push_back({t.start, end, light == dark ? light : "light-dark(" + light + ", " + dark + ")"});
        }
        continue;
      }
    }
    if (depth + 1 < kMaxNesting) inspect(list, inner, depth + 1, out);
  }
}

}  // namespace

void install_theme_colors(std::shared_ptr<const ThemeColorTable> table) {
  if (state.borrowed) base::internal_fault("theme colours installed while they are read");
  state.table = std::move(table);
}

std::optional<ThemeColor> theme_color(std::string_view text, bool allow_theme_names) {
  text = trim(text);
  if (allow_theme_names && !text.empty() && !state.in_lookup && state.table && is_theme_name(text)) {
    const std::shared_ptr<const ThemeColorTable> table = state.table;
    state.borrowed = true;
    const ThemeColorEntry* match = nullptr;
    for (const ThemeColorEntry& e : *table) {
      if (e.ignore_case ? base::ascii_iequals(e.name, text) : e.name == text) {
        match = &e;
        break;
      }
    }
    state.borrowed = false;
    if (match) {
      state.in_lookup = true;
      auto out = read_value(match->value);
      state.in_lookup = false;
      return out;
    }
  }
  return read_value(text);
}

std::optional<std::string> rewrite_theme_colors(std::string_view text) {
  const TokenList list(text);
  if (!list.ok()) return std::nullopt;
  std::vector<Replacement> replacements;
  inspect(list, {0, static_cast<std::uint32_t>(list.tokens().size())}, 0, replacements);
  if (replacements.empty()) return std::nullopt;
  std::string out;
  std::uint32_t at = 0;
  for (const Replacement& r : replacements) {
    out.append(text.substr(at, r.from - at));
    out += r.text;
    at = r.to;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace kernel::theme_colors
