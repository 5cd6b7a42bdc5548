#include "kernel/style/theme.h"

#include <algorithm>
#include <cmath>

#include "kernel/style/calc_parse.h"
#include "kernel/style/numtext.h"
#include "kernel/style/text_util.h"
#include "kernel/style/value.h"

namespace kernel::style {

namespace {

thread_local const ThemeTable* t_theme = nullptr;
thread_local std::vector<std::string>* t_recorder = nullptr;
thread_local std::uint64_t t_token_mask = 0;

constexpr int kMaxDepth = 8;

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool is_colour_bearing(PropertyId p) {
  switch (property_value_kind(p)) {
    case ValueKind::Color:
    case ValueKind::ColorOrCurrent:
    case ValueKind::Paint:
    case ValueKind::Filter:
    case ValueKind::BackgroundImage:
    case ValueKind::BackdropFilter:
    case ValueKind::BoxShadow:
    case ValueKind::TextShadow:
    case ValueKind::MaskImage:
    case ValueKind::SymbolPalette:
      return true;
    default:
      return false;
  }
}

bool accepts(const TokenAcceptance& a, ThemeTokenKind kind, std::uint8_t restricted) {
  if (!a.narrowed) return accepts_token(a.property, kind, restricted);
  if (kind != ThemeTokenKind::Value) return false;
  return accepts_token(a.property, a.as_kind, a.as_restricted) && restricted == a.as_restricted;
}

// Top-level white space: outside parentheses.
bool has_top_level_space(std::string_view s) {
  int depth = 0;
  for (char c : s) {
    if (c == '(')
      ++depth;
    else if (c == ')' && depth > 0)
      --depth;
    else if (depth == 0 && is_blank(c))
      return true;
  }
  return false;
}

bool is_math_call(std::string_view t) {
  std::size_t open = t.find('(');
  if (open < 3 || open > 5 || open == std::string_view::npos || t.back() != ')') return false;
  std::string_view name = t.substr(0, open);
  return ieq(name, "min") || ieq(name, "max") || ieq(name, "calc") || ieq(name, "clamp");
}

bool contains_scale_word(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size()) {
    if (!is_word_char(t[i])) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < t.size() && is_word_char(t[i]))
      ++i;
    if (scale_token(t.substr(start, i - start))) return true;
  }
  return false;
}

std::string px_text(float v) {
  std::string out;
  append_f32(out, v);
  out += "px";
  return out;
}

}  // namespace

ScopedTheme::ScopedTheme(const ThemeTable* table) : previous_(t_theme) {
  t_theme = table;
}
ScopedTheme::~ScopedTheme() {
  t_theme = previous_;
}
const ThemeTable* current_theme() {
  return t_theme;
}

ScopedTokenRecording::ScopedTokenRecording() : previous_(t_recorder) {
  t_recorder = &names_;
}
ScopedTokenRecording::~ScopedTokenRecording() {
  t_recorder = previous_;
}

void note_theme_token_use(std::string_view name) {
  // FNV-1a over the name's bytes picks the bit.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  t_token_mask |= std::uint64_t{1} << (h % 64);
  if (t_recorder && std::find(t_recorder->begin(), t_recorder->end(), name) == t_recorder->end())
    t_recorder->emplace_back(name);
}

std::uint64_t theme_token_mask() {
  return t_token_mask;
}
void reset_theme_token_mask() {
  t_token_mask = 0;
}

bool accepts_token(PropertyId p, ThemeTokenKind kind, std::uint8_t restricted) {
  bool accepted;
  if (is_colour_bearing(p)) {
    switch (kind) {
      case ThemeTokenKind::Color:
        accepted = true;
        break;
      case ThemeTokenKind::BoxShadow:
        accepted = p == prop::box_shadow;
        break;
      case ThemeTokenKind::TextShadow:
        accepted = p == prop::text_shadow;
        break;
      default:
        accepted = false;
    }
  } else {
    bool numeric = property_has(p, kSet_theme_number);
    switch (kind) {
      case ThemeTokenKind::Color:
        accepted = false;
        break;
      case ThemeTokenKind::Value:
        accepted = !numeric;
        break;
      case ThemeTokenKind::Number:
        accepted = numeric || p == prop::line_height;
        break;
      case ThemeTokenKind::Typeface:
        accepted = property_has(p, kSet_typeface_part);
        break;
      default:
        accepted = p == prop::font_family;
    }
  }
  if (accepted && restricted != 0 && kind != ThemeTokenKind::Typeface &&
      kind != ThemeTokenKind::Face && is_inherited_property(p))
    accepted = false;
  return accepted;
}

const ScaleTokenRow* scale_token(std::string_view text) {
  for (const auto& row : kScaleTokens)
    if (row.name == text) return &row;
  return nullptr;
}

std::string_view scale_value_text(const ScaleTokenRow& token, DesignVariant v) {
  switch (v) {
    case DesignVariant::Ios:
      return token.values[0];
    case DesignVariant::Mac:
      return token.values[1];
    case DesignVariant::M3:
      return token.values[3];
    case DesignVariant::Cells:
      return token.values[4];
    default:
      return token.values[2];
  }
}

std::optional<float> px_only_length(std::string_view text) {
  std::string wrapped = is_math_call(trim_blanks(text)) ? std::string(trim_blanks(text))
                                                        : "calc(" + std::string(text) + ")";
  CalcParsed parsed = parse_calc_length(wrapped, true);
  if (!parsed.ok) return std::nullopt;
  CalcNode tree = simplify_calc(std::move(parsed.node));
  if (!tree.is_leaf() || tree.unit != CalcUnit::Px || !std::isfinite(tree.value) ||
      std::fabs(tree.value) >= 33554432.0)
    return std::nullopt;
  return static_cast<float>(tree.value);
}

std::optional<std::string> substitute_scale_tokens(std::string_view text,
                                                   const TokenAcceptance& acceptance,
                                                   DesignVariant variant, int depth) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_word_char(text[i])) {
      out += text[i++];
      continue;
    }
    std::size_t start = i;
    while (i < text.size() && is_word_char(text[i]))
      ++i;
    std::string_view word = text.substr(start, i - start);
    if (!scale_token(word)) {
      out += word;
      continue;
    }
    auto r = resolve_theme_token(word, acceptance, variant, depth + 1);
    if (!r) return std::nullopt;
    std::string_view value = trim_blanks(r->text);
    if (has_top_level_space(value)) {
      out += '(';
      out += value;
      out += ')';
    } else {
      out += value;
    }
  }
  return out;
}

namespace {

std::optional<std::string> resolve_scale_word(std::string_view word, const TokenAcceptance& a,
                                              DesignVariant v, int depth) {
  bool token = scale_token(word) != nullptr;
  if (!token && !(is_math_call(word) && contains_scale_word(word))) return std::string(word);
  auto sub = substitute_scale_tokens(word, a, v, depth);
  if (!sub) return std::nullopt;
  auto px = px_only_length("calc(" + *sub + ")");
  if (!px) return std::nullopt;
  return px_text(*px);
}

}  // namespace

std::optional<ThemeResolution> resolve_theme_token(std::string_view text,
                                                   const TokenAcceptance& acceptance,
                                                   DesignVariant v, int depth) {
  std::string_view t = trim_blanks(text);
  bool takes_values = accepts(acceptance, ThemeTokenKind::Value, 0);
  // Tokens inside math functions.
  if (takes_values && depth < kMaxDepth && is_math_call(t)) {
    TokenAcceptance inner{acceptance.property, true, ThemeTokenKind::Value, 0};
    std::string rebuilt;
    bool replaced = false;
    std::size_t i = 0;
    while (i < t.size()) {
      if (!is_word_char(t[i])) {
        rebuilt += t[i++];
        continue;
      }
      std::size_t start = i;
      while (i < t.size() && is_word_char(t[i]))
        ++i;
      std::string_view word = t.substr(start, i - start);
      char before = start > 0 ? t[start - 1] : ' ';
      bool unit = (before >= '0' && before <= '9') || before == '.';
      bool call = i < t.size() && t[i] == '(';
      bool name_like = (word[0] >= 'a' && word[0] <= 'z') || (word[0] >= 'A' && word[0] <= 'Z') ||
                       word[0] == '_';
      if (unit || call || !name_like) {
        rebuilt += word;
        continue;
      }
      auto r = resolve_theme_token(word, inner, v, depth + 1);
      if (!r) {
        rebuilt += word;
        continue;
      }
      rebuilt += '(';
      rebuilt += trim_blanks(r->text);
      rebuilt += ')';
      replaced = true;
    }
    if (replaced) return ThemeResolution{ThemeTokenKind::Value, rebuilt};
  }
  if (t.find_first_of("# (") != std::string_view::npos) return std::nullopt;
  const ThemeEntry* found = nullptr;
  if (const ThemeTable* theme = current_theme()) {
    bool named = false;
    for (const auto& e : *theme) {
      if (e.name != t) continue;
      named = true;
      if (e.kind != ThemeTokenKind::Color && accepts(acceptance, e.kind, e.restricted)) {
        found = &e;
        break;
      }
    }
    if (!found && named) return std::nullopt;
  }
  if (!found) {
    const ScaleTokenRow* scale = scale_token(t);
    if (!scale || !takes_values) return std::nullopt;
    note_theme_token_use(t);
    return ThemeResolution{ThemeTokenKind::Value, std::string(scale_value_text(*scale, v))};
  }
  // Copies: the table may be borrowed again by nested resolutions.
  std::string name = found->name;
  std::string w(trim_blanks(found->value));
  ThemeTokenKind kind = found->kind;
  note_theme_token_use(name);
  if (kind == ThemeTokenKind::Value) {
    if (depth < kMaxDepth) {
      if (const ScaleTokenRow* scale = scale_token(w)) {
        if (w == name) return ThemeResolution{kind, std::string(scale_value_text(*scale, v))};
        return resolve_theme_token(w, acceptance, v, depth + 1);
      }
    }
    if (w.find('(') == std::string::npos || depth >= kMaxDepth || !contains_scale_word(w))
      return ThemeResolution{kind, w};
    auto sub = substitute_scale_tokens(w, acceptance, v, depth);
    if (!sub) return std::nullopt;
    auto px = px_only_length(*sub);
    if (!px) return std::nullopt;
    return ThemeResolution{kind, px_text(*px)};
  }
  if ((kind == ThemeTokenKind::BoxShadow || kind == ThemeTokenKind::TextShadow) &&
      depth < kMaxDepth && contains_scale_word(w)) {
    TokenAcceptance inner{acceptance.property, true, kind, 0};
    std::string rebuilt;
    int parens = 0;
    std::size_t start = 0;
    auto flush = [&](std::size_t end) -> bool {
      auto piece =
          resolve_scale_word(std::string_view(w).substr(start, end - start), inner, v, depth);
      if (!piece) return false;
      rebuilt += *piece;
      return true;
    };
    for (std::size_t i = 0; i < w.size(); ++i) {
      char c = w[i];
      if (c == '(')
        ++parens;
      else if (c == ')' && parens > 0)
        --parens;
      if (parens == 0 && (is_blank(c) || c == ',')) {
        if (!flush(i)) return std::nullopt;
        rebuilt += c;
        start = i + 1;
      }
    }
    if (!flush(w.size())) return std::nullopt;
    return ThemeResolution{kind, rebuilt};
  }
  return ThemeResolution{kind, w};
}

std::optional<std::string> theme_color_text(std::string_view name) {
  const ThemeTable* theme = current_theme();
  if (!theme) return std::nullopt;
  std::string_view n = trim_blanks(name);
  // With "(" names compare byte for byte; a space or "#" means no lookup;
  // otherwise entries with their flag set compare without ASCII case.
  bool exact = n.find('(') != std::string_view::npos;
  if (!exact && n.find_first_of(" #") != std::string_view::npos) return std::nullopt;
  for (const auto& e : *theme) {
    bool same = e.name == n || (!exact && e.flag != 0 && ieq(e.name, n));
    if (e.kind == ThemeTokenKind::Color && same) {
      note_theme_token_use(e.name);
      return e.value;
    }
  }
  return std::nullopt;
}

}  // namespace kernel::style
