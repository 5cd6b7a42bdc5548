#include "kernel/style/single.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/style/numbers.h"
#include "kernel/style/numtext.h"
#include "kernel/style/parser.h"
#include "kernel/style/svg_values.h"
#include "kernel/style/text_util.h"
#include "kernel/style/tokenizer.h"

namespace kernel::style {

namespace {

bool uses_container_units(const StyleLength& l) {
  if (l.tag == LengthTag::Relative) return l.b0 >= 10 && l.b0 <= 15;
  if (l.tag == LengthTag::Calc) return calc_uses_container_units(l.calc);
  return false;
}

struct FlagTable {
  PropertyId property;
  std::string_view words[8];
};

constexpr FlagTable kEdgeFlags[] = {
    {prop::safe_area_ignore,
     {"container", "keyboard", "top", "right", "bottom", "left", "start", "end"}},
    {prop::safe_area_bar,
     {"top", "right", "bottom", "left", "start", "end", "edge-effect", "region"}},
    {prop::scroll_edge_effect_soft, {"top", "right", "bottom", "left", "start", "end"}},
    {prop::scroll_edge_effect_hard, {"top", "right", "bottom", "left", "start", "end"}},
    {prop::scroll_edge_effect_hidden, {"top", "right", "bottom", "left", "start", "end"}},
    {prop::safe_area_reach_edges, {"top", "right", "bottom", "left", "start", "end"}},
    {prop::safe_area_extend, {"top", "right", "bottom", "left", "start", "end"}},
};

// Switches: the value stored for "true".
std::optional<std::uint32_t> switch_true_value(PropertyId p) {
  if (p == prop::layout_margins_preserved || p == prop::list_cell_margins_follow_readable_width)
    return 1;
  if (p == prop::layout_margins_from_safe_area || p == prop::layout_margins_minimum ||
      p == prop::list_insets_content_to_safe_area)
    return 0;
  return std::nullopt;
}

const FlagTable* flag_table(PropertyId p) {
  for (const auto& t : kEdgeFlags)
    if (t.property == p) return &t;
  return nullptr;
}

}  // namespace

std::optional<SafeAreaProperties> parse_safe_area_properties(std::string_view text) {
  TokenList tokens(text);
  if (!tokens.ok()) return std::nullopt;
  auto entries = std::make_shared<std::vector<SafeAreaEntry>>();
  const auto& toks = tokens.tokens();
  std::size_t i = 0;
  auto skip_ws = [&] {
    while (i < toks.size() && toks[i].type == TokenType::Whitespace)
      ++i;
  };
  while (true) {
    skip_ws();
    if (i >= toks.size()) break;
    const Token& name = toks[i];
    if (name.type != TokenType::Ident || name.text.size() < 3 || !name.text.starts_with("--") ||
        name.text.starts_with("--loram-"))
      return std::nullopt;
    ++i;
    skip_ws();
    if (i >= toks.size() || toks[i].type != TokenType::Colon) return std::nullopt;
    ++i;
    // The value runs to the next top-level semicolon.
    std::size_t start = i < toks.size() ? toks[i].start : text.size();
    std::size_t end = text.size();
    std::size_t j = i;
    while (j < toks.size()) {
      const Token& t = toks[j];
      if (t.type == TokenType::Semicolon) {
        end = t.start;
        break;
      }
      bool opens = t.type == TokenType::Function || t.type == TokenType::OpenParen ||
                   t.type == TokenType::OpenSquare || t.type == TokenType::OpenCurly;
      j = opens ? std::min<std::size_t>(t.block_end + 1, toks.size()) : j + 1;
    }
    std::string_view value = trim_blanks(text.substr(start, end - start));
    StyleLength length;
    std::string_view unit = value.size() > 3 ? value.substr(value.size() - 3) : "";
    if (ieq(unit, "rem")) {
      auto v = parse_style_number(value.substr(0, value.size() - 3));
      if (!v) return std::nullopt;
      length = make_style_length(CalcNode::leaf(*v, CalcUnit::Rem));
    } else {
      auto l = parse_length_value(StyleInput::text(value), prop::margin_top, false);
      if (!l) return std::nullopt;
      length = *l;
    }
    if (uses_container_units(length)) return std::nullopt;
    auto same = std::find_if(entries->begin(), entries->end(),
                             [&](const SafeAreaEntry& e) { return *e.name == name.text; });
    if (same != entries->end()) entries->erase(same);
    entries->push_back({std::make_shared<const std::string>(name.text), std::move(length)});
    i = j;
    if (i < toks.size()) ++i;  // the semicolon
  }
  SafeAreaProperties out;
  if (!entries->empty()) out.entries = std::move(entries);
  return out;
}

std::optional<AspectFit> parse_safe_area_aspect_fit(std::string_view text) {
  std::string_view t = base::trim_white_space(text);
  if (ieq(t, "none")) return AspectFit{};
  auto r = parse_aspect_ratio(t);
  if (!r || !r->given || r->automatic || !(r->width > 0) || !(r->height > 0)) return std::nullopt;
  float q = r->width / r->height;
  if (!std::isfinite(q) || !(q > 0)) return std::nullopt;
  return AspectFit{false, r->width, r->height};
}

std::expected<LiftShape, std::string_view> parse_lift_shape(std::string_view text) {
  std::string_view t = base::trim_white_space(text);
  if (ieq(t, "none"))
    return std::unexpected(
        "`none` is `clip-path`'s: a lift always has an outline, so write `auto` for the node's "
        "own or a shape");
  if (ieq(t, "auto")) return LiftShape{true, true};
  // Shapes are read by the clip-path parser, which this build does not link.
  return std::unexpected(std::string_view());
}

std::optional<DecorationThickness> parse_decoration_thickness(std::string_view text) {
  std::string_view t = trim_blanks(text);
  if (ieq(t, "from-font")) return DecorationThickness{DecorationThickness::FromFont, 0};
  if (ieq(t, "auto")) return DecorationThickness{DecorationThickness::Auto, 0};
  if (t.empty()) return std::nullopt;
  constexpr double kLowest = -7.006492321624085e-46;  // -2 to the power -150
  auto unitless = [&](std::string_view s) -> std::optional<float> {
    auto v = parse_style_number(s);
    if (!v) return std::nullopt;
    auto f = static_cast<float>(*v);
    if (!std::isfinite(f) || *v < kLowest) return std::nullopt;
    return f;
  };
  if (t.back() == '%') {
    auto f = unitless(t.substr(0, t.size() - 1));
    if (!f) return std::nullopt;
    return DecorationThickness{DecorationThickness::Percent, *f};
  }
  if (auto px = parse_px_number(t)) {
    if (!std::isfinite(*px) || *px < 0) return std::nullopt;
    return DecorationThickness{DecorationThickness::Px, *px == 0 ? 0.0f : *px};
  }
  if (auto f = unitless(t))
    return DecorationThickness{DecorationThickness::Px, *f == 0 ? 0.0f : *f};
  return std::nullopt;
}

std::optional<std::uint8_t> parse_anchor_edge(std::string_view text) {
  TokenList tokens(text);
  if (!tokens.ok()) return std::nullopt;
  TokenCursor in(tokens);
  const Token* fn = in.next();
  if (!fn || fn->type != TokenType::Function || !ieq(fn->text, "anchor")) return std::nullopt;
  if (fn->block_end >= tokens.tokens().size()) return std::nullopt;  // not closed
  TokenCursor inside = in.nested(*fn);
  const Token* id = inside.next();
  if (!id || id->type != TokenType::Ident || inside.next() || in.next()) return std::nullopt;
  if (ieq(id->text, "top")) return 0;
  if (ieq(id->text, "center")) return 1;
  if (ieq(id->text, "bottom")) return 2;
  return std::nullopt;
}

bool is_flag_or_switch_property(PropertyId p) {
  return flag_table(p) != nullptr || switch_true_value(p).has_value();
}

std::optional<std::uint32_t> parse_flag_or_switch(PropertyId p, std::string_view text) {
  if (auto on = switch_true_value(p)) {
    std::string_view t = trim_blanks(text);
    if (t == "true") return *on;
    if (t == "false") return 1 - *on;
    return std::nullopt;
  }
  const FlagTable* table = flag_table(p);
  if (!table) return std::nullopt;
  auto words = split_words(text);
  if (words.empty()) return std::nullopt;
  if (words.size() == 1 && words[0] == "none") return 0;
  std::uint32_t bits = 0;
  for (auto w : words) {
    int found = -1;
    for (int i = 0; i < 8; ++i)
      if (!table->words[i].empty() && table->words[i] == w) found = i;
    if (found < 0 || (bits >> found) & 1) return std::nullopt;
    bits |= 1u << found;
  }
  return bits;
}

void write_safe_area_properties(std::string& out, const SafeAreaProperties& v) {
  if (!v.entries) return;
  for (const auto& e : *v.entries) {
    out += *e.name;
    out += ": ";
    StyleValue sv;
    sv.tag = StyleValue::Tag::Length;
    sv.length = e.length;
    write_style_value(sv, out);
    out += "; ";
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
}

void write_aspect_fit(std::string& out, const AspectFit& v) {
  if (v.none) {
    out += "none";
    return;
  }
  append_f32(out, v.width);
  out += " / ";
  append_f32(out, v.height);
}

void write_lift_shape(std::string& out, const LiftShape& v) {
  out += v.set && v.automatic ? "auto" : "";
}

void write_decoration_thickness(std::string& out, const DecorationThickness& v) {
  switch (v.kind) {
    case DecorationThickness::Auto:
      out += "auto";
      return;
    case DecorationThickness::FromFont:
      out += "from-font";
      return;
    case DecorationThickness::Px:
      append_f32(out, v.value);
      out += "px";
      return;
    case DecorationThickness::Percent:
      append_f32(out, v.value);
      out += "%";
      return;
  }
}

void write_anchor_edge(std::string& out, std::uint32_t v) {
  static constexpr std::string_view kEdges[] = {"anchor(top)", "anchor(center)", "anchor(bottom)"};
  out += kEdges[v % 3];
}

void write_flags(std::string& out, PropertyId p, std::uint32_t bits) {
  if (auto on = switch_true_value(p)) {
    out += bits == *on ? "true" : "false";
    return;
  }
  const FlagTable* table = flag_table(p);
  if (!table) {
    append_f64(out, bits);
    return;
  }
  if (bits == 0) {
    out += "none";
    return;
  }
  bool first = true;
  for (int i = 0; i < 8; ++i) {
    if (!((bits >> i) & 1)) continue;
    if (!first) out += ' ';
    first = false;
    out += table->words[i];
  }
}

}  // namespace kernel::style
