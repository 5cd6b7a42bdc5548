#include "host/svg-file/css.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/utf.h"
#include "host/svg-file/root.h"
#include "host/svg-file/unicode_space.h"
#include "num/decimal.h"
#include "num/float_text.h"

namespace svg_file {
namespace {

bool has_unicode_ws(std::string_view t) {
  std::size_t pos = 0;
  while (pos < t.size())
    if (unicode_ws(base::decode_utf8(t, pos))) return true;
  return false;
}

bool name_char(char32_t c) {
  if (c == '-' || c == '_') return true;
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return c != 0xFFFD && !unicode_ws(c);  // letters and digits beyond ASCII
}

std::string_view drop_important(std::string_view v) {
  v = trim_unicode_ws(v);
  const auto bang = v.rfind('!');
  if (bang != std::string_view::npos && base::ascii_iequals(trim_unicode_ws(v.substr(bang + 1)), "important"))
    return trim_unicode_ws(v.substr(0, bang));
  return v;
}

std::optional<StyleRule> compound(std::string_view sel) {
  StyleRule rule;
  std::size_t i = 0;
  auto read_name = [&]() -> std::optional<std::string> {
    const std::size_t start = i;
    while (i < sel.size()) {
      std::size_t pos = i;
      const char32_t c = base::decode_utf8(sel, pos);
      if (!name_char(c)) break;
      i = pos;
    }
    if (i == start) return std::nullopt;
    return std::string(sel.substr(start, i - start));
  };
  if (i < sel.size() && sel[i] != '#' && sel[i] != '.') {
    auto type = read_name();
    if (!type) return std::nullopt;
    rule.type = std::move(*type);
  }
  while (i < sel.size()) {
    const char mark = sel[i++];
    auto name = read_name();
    if (!name) return std::nullopt;
    if (mark == '#') {
      if (rule.id) return std::nullopt;
      rule.id = std::move(*name);
    } else if (mark == '.') {
      if (rule.classes.size() == kMaxSelectorClasses) return std::nullopt;
      rule.classes.push_back(std::move(*name));
    } else {
      return std::nullopt;
    }
  }
  return rule;
}

}  // namespace

void AttributeMap::set(std::string_view name, std::string value) {
  for (auto& [n, v] : entries_)
    if (n == name) {
      v = std::move(value);
      return;
    }
  entries_.emplace_back(std::string(name), std::move(value));
}

const std::string* AttributeMap::get(std::string_view name) const {
  for (const auto& [n, v] : entries_)
    if (n == name) return &v;
  return nullptr;
}

std::expected<std::vector<std::string>, SvgImportError> StyleSheets::add_style_sheet(std::string_view raw,
                                                                                      std::uint64_t line) {
  sheet_bytes += raw.size();
  if (sheet_bytes > kMaxSheetBytes)
    return std::unexpected(SvgImportError{fmt::format("stylesheets exceed {} bytes", kMaxSheetBytes), line});
  if (!base::is_valid_utf8(raw)) return std::unexpected(SvgImportError{"the file is not UTF-8", line});
  std::string text;
  for (std::size_t i = 0; i < raw.size();) {
    const auto open = raw.find("/*", i);
    if (open == std::string_view::npos) {
      text.append(raw.substr(i));
      break;
    }
    text.append(raw.substr(i, open - i));
    const auto close = raw.find("*/", open + 2);
    if (close == std::string_view::npos) break;
    i = close + 2;
  }
  std::vector<std::string> not_taken;
  auto note = [&](std::string_view t) {
    if (not_taken.size() < 256) not_taken.emplace_back(t);
  };
  std::string_view rest = text;
  for (;;) {
    rest = trim_unicode_ws(rest);
    if (rest.empty()) break;
    if (rest.front() == '@') {
      const auto brace = rest.find('{'), semi = rest.find(';');
      if (semi != std::string_view::npos && (brace == std::string_view::npos || semi < brace)) {
        note(trim_unicode_ws(rest.substr(0, semi)));
        rest.remove_prefix(semi + 1);
        continue;
      }
      if (brace == std::string_view::npos) break;
      int depth = 0;
      std::size_t close = std::string_view::npos;
      for (std::size_t k = brace; k < rest.size(); ++k) {
        if (rest[k] == '{') ++depth;
        else if (rest[k] == '}' && --depth == 0) {
          close = k;
          break;
        }
      }
      if (close == std::string_view::npos) break;
      note(trim_unicode_ws(rest.substr(0, brace)));
      rest.remove_prefix(close + 1);
      continue;
    }
    const auto brace = rest.find('{');
    if (brace == std::string_view::npos) break;
    const auto close = rest.find('}', brace);
    if (close == std::string_view::npos) break;
    const std::string_view prelude = rest.substr(0, brace), body = rest.substr(brace + 1, close - brace - 1);
    rest.remove_prefix(close + 1);
    std::vector<StyleRule> taken;
    std::size_t start = 0;
    for (;;) {
      const auto comma = prelude.find(',', start);
      const std::string_view sel = trim_unicode_ws(prelude.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      const std::uint64_t order = rule_order++;
      std::optional<StyleRule> rule;
      if (!sel.empty() && !has_unicode_ws(sel) && sel.find_first_of("()*+:>[~") == std::string_view::npos) rule = compound(sel);
      if (rule) {
        rule->order = order;
        taken.push_back(std::move(*rule));
      } else {
        note(sel);
      }
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    if (rules.size() + taken.size() > kMaxRules)
      return std::unexpected(SvgImportError{fmt::format("more than {} stylesheet rules", kMaxRules), line});
    if (taken.empty()) continue;
    std::vector<std::pair<std::string, std::string>> block;
    std::size_t from = 0;
    for (;;) {
      const auto semi = body.find(';', from);
      const std::string_view piece = body.substr(from, semi == std::string_view::npos ? std::string_view::npos : semi - from);
      if (const auto colon = piece.find(':'); colon != std::string_view::npos) {
        const std::string name = base::ascii_lower(trim_unicode_ws(piece.substr(0, colon)));
        const std::string_view value = drop_important(piece.substr(colon + 1));
        if (!name.empty() && !value.empty()) {
          if (++declaration_count > kMaxDeclarations)
            return std::unexpected(SvgImportError{fmt::format("more than {} stylesheet declarations", kMaxDeclarations), line});
          block.emplace_back(name, std::string(value));
        }
      }
      if (semi == std::string_view::npos) break;
      from = semi + 1;
    }
    blocks.push_back(std::move(block));
    for (auto& rule : taken) {
      rule.block = blocks.size() - 1;
      const std::size_t index = rules.size();
      if (rule.id) by_id[*rule.id].push_back(index);
      else if (!rule.classes.empty()) by_class[rule.classes.front()].push_back(index);
      else if (rule.type) by_type[*rule.type].push_back(index);
      rules.push_back(std::move(rule));
    }
  }
  return not_taken;
}

std::expected<AttributeMap, SvgImportError> StyleSheets::resolve_entries(
    const std::vector<std::pair<std::string, std::string>>& attributes, std::string_view local_name, std::uint64_t line) {
  AttributeMap map;
  const std::string* style = nullptr;
  const std::string* klass = nullptr;
  const std::string* id = nullptr;
  bool has_href = false;
  for (const auto& [n, v] : attributes) has_href = has_href || n == "href";
  for (const auto& [n, v] : attributes) {
    if (n == "style") style = &v;
    else if (n == "class") klass = &v;
    else if (n == "id") id = &v;
    else if (n == "xlink:href") {
      if (!has_href) map.set("href", v);
    } else if (n.starts_with("xmlns") || n.find(':') != std::string::npos) {
      continue;
    } else {
      map.set(n, v);
    }
  }
  std::string element_id;
  if (id) {
    element_id = std::string(trim_unicode_ws(*id));
    if (!element_id.empty()) map.set("id", element_id);
  }
  std::vector<std::string> classes;
  if (klass) {
    std::string_view rest = *klass;
    while (!rest.empty()) {
      rest = trim_unicode_ws(rest);
      std::size_t end = 0;
      while (end < rest.size()) {
        std::size_t pos = end;
        if (unicode_ws(base::decode_utf8(rest, pos))) break;
        end = pos;
      }
      if (end > 0) {
        std::string c(rest.substr(0, end));
        if (std::find(classes.begin(), classes.end(), c) == classes.end()) classes.push_back(std::move(c));
      }
      rest.remove_prefix(end);
    }
  }
  const SvgImportError over{fmt::format("stylesheet matching exceeds {} steps", kMatchBudget), line};
  auto charge = [&](std::uint64_t steps) -> bool {
    if (match_budget <= steps) return false;
    match_budget -= steps;
    return true;
  };
  if (!rules.empty()) {
    std::vector<std::size_t> candidates;
    auto take = [&](const std::unordered_map<std::string, std::vector<std::size_t>>& index, const std::string& key) {
      if (auto it = index.find(key); it != index.end()) candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    };
    take(by_type, std::string(local_name));
    if (!element_id.empty()) take(by_id, element_id);
    for (const auto& c : classes) take(by_class, c);
    std::vector<const StyleRule*> matches;
    std::unordered_set<std::size_t> seen;
    for (std::size_t index : candidates) {
      const StyleRule& r = rules[index];
      if (!charge(r.classes.size() + 1)) return std::unexpected(over);
      if (!seen.insert(index).second) continue;
      if (r.type && *r.type != local_name) continue;
      if (r.id && *r.id != element_id) continue;
      bool all = true;
      for (const auto& c : r.classes) all = all && std::find(classes.begin(), classes.end(), c) != classes.end();
      if (all) matches.push_back(&r);
    }
    std::stable_sort(matches.begin(), matches.end(), [](const StyleRule* a, const StyleRule* b) {
      if (a->id.has_value() != b->id.has_value()) return !a->id.has_value();
      if (a->classes.size() != b->classes.size()) return a->classes.size() < b->classes.size();
      if (a->type.has_value() != b->type.has_value()) return !a->type.has_value();
      return a->order < b->order;
    });
    for (const StyleRule* r : matches) {
      const auto& block = blocks[r->block];
      if (match_budget < block.size()) return std::unexpected(over);
      match_budget -= block.size();
      for (const auto& [n, v] : block)
        if (n != "id") map.set(n, v);
    }
  }
  if (style) {
    std::size_t from = 0;
    const std::string_view s = *style;
    for (;;) {
      const auto semi = s.find(';', from);
      const std::string_view piece = s.substr(from, semi == std::string_view::npos ? std::string_view::npos : semi - from);
      if (match_budget == 0) return std::unexpected(over);
      --match_budget;
      if (const auto colon = piece.find(':'); colon != std::string_view::npos) {
        const std::string name = base::ascii_lower(trim_unicode_ws(piece.substr(0, colon)));
        const std::string_view value = drop_important(piece.substr(colon + 1));
        if (!value.empty() && !name.empty() && name != "id") map.set(name, std::string(value));
      }
      if (semi == std::string_view::npos) break;
      from = semi + 1;
    }
  }
  return map;
}

int bolder_weight(int w) {
  if (w < 350) return 400;
  if (w < 550) return 700;
  if (w <= 900) return 900;
  return w;
}
int lighter_weight(int w) {
  if (w < 100) return w;
  if (w < 550) return 100;
  if (w < 750) return 400;
  return 700;
}

std::string normalise_entry(std::string_view name, std::string_view raw, int inherited) {
  const std::string_view value = trim_unicode_ws(raw);
  auto shortest = [](double v) {
    std::string out;
    num::fmt_f64_shortest(out, v);
    return out;
  };
  if (name == "font-weight") {
    const std::string lower = base::ascii_lower(value);
    if (lower == "bold") return "700";
    if (lower == "normal") return "400";
    if (lower == "bolder") return std::to_string(bolder_weight(inherited));
    if (lower == "lighter") return std::to_string(lighter_weight(inherited));
    return std::string(value);
  }
  if (name == "font-style") return base::ascii_iequals(value, "oblique") ? "italic" : std::string(value);
  if (name == "font-size") {
    if (auto px = parse_svg_length(value, false)) return shortest(*px);
    if (value.ends_with('%'))
      if (auto n = num::parse_f64(value.substr(0, value.size() - 1)); n && std::isfinite(*n)) return shortest(*n / 100) + "em";
    return std::string(value);
  }
  if (name == "opacity" || name == "fill-opacity" || name == "stroke-opacity" || name == "stop-opacity" ||
      name == "flood-opacity") {
    if (value.ends_with('%'))
      if (auto n = num::parse_f64(value.substr(0, value.size() - 1)); n && std::isfinite(*n / 100)) return shortest(*n / 100);
    return std::string(value);
  }
  return std::string(value);
}

}  // namespace svg_file
