#include "kernel/style/position.h"

#include <cmath>
#include <vector>

#include "kernel/style/calc_write.h"
#include "kernel/style/numtext.h"
#include "kernel/style/resolve.h"
#include "kernel/style/text_util.h"
#include "kernel/style/tokenizer.h"

namespace kernel::style {

namespace {

StyleLength compact(CalcNode tree) {
  tree = simplify_calc(std::move(tree));
  canonicalize_nan(tree);
  return make_style_length(std::move(tree));
}

bool is_keyword(std::string_view t, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (ieq(t, w)) return true;
  return false;
}

}  // namespace

LengthCalcResult parse_length_calc_text(std::string_view text) {
  std::string_view t = trim_blanks(text);
  auto calculation = [](std::string_view name) {
    return ieq(name, "calc") || ieq(name, "clamp") || ieq(name, "min") || ieq(name, "max") ||
           ieq(name, "env") || ieq(name, "var");
  };
  auto parse = [&]() -> LengthCalcResult {
    CalcParsed parsed = parse_calc_length(t, true);
    if (!parsed.ok) return parsed.refusal;
    return compact(std::move(parsed.node));
  };
  // The common case, a text that starts with the function's plain name, is
  // read by the calculation grammar without tokenizing it twice.
  if (std::size_t open = t.find('(');
      open != std::string_view::npos && calculation(t.substr(0, open)))
    return parse();
  TokenList tokens(t);
  if (!tokens.ok()) return CalcRefusal{kMsgSyntax};
  TokenCursor in(tokens);
  const Token* first = in.next();
  if (first && first->type == TokenType::Function && calculation(first->text)) return parse();
  for (const Token& tok : tokens.tokens()) {
    if (tok.type == TokenType::OpenParen) return CalcRefusal{kMsgTopSum};
    if (tok.type == TokenType::Function && (ieq(tok.text, "min") || ieq(tok.text, "max") ||
                                            ieq(tok.text, "clamp") || ieq(tok.text, "calc")))
      return CalcRefusal{kMsgTopSum};
  }
  return NotACalculation{};
}

std::optional<StyleLength> parse_length_percentage_text(std::string_view text) {
  TokenList tokens(text);
  if (!tokens.ok()) return std::nullopt;
  TokenCursor in(tokens);
  const Token* first = in.next();
  if (!first) return std::nullopt;
  if (first->type == TokenType::Number && first->number == 0 && in.at_end())
    return StyleLength::px(0);
  if (first->type == TokenType::Number) return std::nullopt;
  // One term: a dimension, a percentage or one math function.
  CalcParsed parsed = parse_calc_length(trim_blanks(text), true);
  if (!parsed.ok) return std::nullopt;
  if (parsed.node.kind == CalcNodeKind::Sum && first->type != TokenType::Function)
    return std::nullopt;
  return compact(std::move(parsed.node));
}

std::optional<StyleLength> parse_position_component(std::string_view text) {
  if (is_keyword(text, {"left", "top"})) return StyleLength::percent(0);
  if (is_keyword(text, {"right", "bottom"})) return StyleLength::percent(100);
  if (ieq(text, "center")) return StyleLength::percent(50);
  return parse_length_percentage_text(text);
}

void write_style_length_css(const StyleLength& l, std::string& out) {
  if (l.tag == LengthTag::Calc && l.calc) {
    if (const auto* tree = std::get_if<CalcNode>(&l.calc->value)) {
      write_calc_length(*tree, out);
    } else {
      out += std::get<DeferredDeclaration>(l.calc->value).text;
    }
    return;
  }
  if (auto tree = style_length_to_calc(l)) {
    write_calc_length(*tree, out);
    return;
  }
  out += "auto";
}

std::optional<StyleLength> parse_position_offset(std::string_view keyword,
                                                 std::string_view offset) {
  auto l = parse_length_percentage_text(offset);
  if (!l) return std::nullopt;
  if (!is_keyword(keyword, {"right", "bottom"})) return l;
  std::string text = "calc(100% - ";
  write_style_length_css(*l, text);
  text += ")";
  auto r = parse_length_calc_text(text);
  if (auto* v = std::get_if<StyleLength>(&r)) return *v;
  return std::nullopt;
}

std::optional<LengthPair> parse_position(std::string_view text) {
  TokenList tokens(text);
  if (!tokens.ok()) return std::nullopt;
  std::vector<std::string_view> parts;
  TokenCursor in(tokens);
  while (const Token* t = in.next()) {
    switch (t->type) {
      case TokenType::Ident:
      case TokenType::Number:
      case TokenType::Percentage:
      case TokenType::Dimension:
        parts.push_back(tokens.source_of(*t));
        break;
      case TokenType::Function: {
        const auto& toks = tokens.tokens();
        std::uint32_t end = t->block_end < toks.size() ? toks[t->block_end].end
                                                       : static_cast<std::uint32_t>(text.size());
        parts.push_back(text.substr(t->start, end - t->start));
        break;
      }
      default:
        return std::nullopt;
    }
  }
  auto component = [](std::string_view s) { return parse_position_component(s); };
  LengthPair out;
  if (parts.size() == 1) {
    auto c = component(parts[0]);
    if (!c) return std::nullopt;
    if (is_keyword(parts[0], {"top", "bottom"})) {
      out.x = StyleLength::percent(50);
      out.y = *c;
    } else {
      out.x = *c;
      out.y = StyleLength::percent(50);
    }
    return out;
  }
  if (parts.size() == 2) {
    std::string_view a = parts[0], b = parts[1];
    if (is_keyword(a, {"top", "bottom"}) || is_keyword(b, {"left", "right"})) {
      if (!is_keyword(a, {"top", "bottom", "center"}) ||
          !is_keyword(b, {"left", "right", "center"}))
        return std::nullopt;
      std::swap(a, b);
    }
    auto x = component(a), y = component(b);
    if (!x || !y) return std::nullopt;
    out.x = *x;
    out.y = *y;
    return out;
  }
  if (parts.size() == 4) {
    std::string_view k1 = parts[0], o1 = parts[1], k2 = parts[2], o2 = parts[3];
    bool horizontal_first = is_keyword(k1, {"left", "right"}) && is_keyword(k2, {"top", "bottom"});
    bool vertical_first = is_keyword(k1, {"top", "bottom"}) && is_keyword(k2, {"left", "right"});
    if (!horizontal_first && !vertical_first) return std::nullopt;
    if (vertical_first) {
      std::swap(k1, k2);
      std::swap(o1, o2);
    }
    auto x = parse_position_offset(k1, o1), y = parse_position_offset(k2, o2);
    if (!x || !y) return std::nullopt;
    out.x = *x;
    out.y = *y;
    return out;
  }
  return std::nullopt;
}

std::optional<LengthPair> parse_object_position(std::string_view text) {
  auto rewritten = substitute_calc_text(text, nullptr);
  if (!rewritten) return std::nullopt;
  if (!rewritten->needs_node) {
    auto direct = parse_position(rewritten->text);
    if (!direct) return std::nullopt;
    if (rewritten->text == text) return direct;
  }
  LengthPair out;
  out.x = StyleLength::percent(50);
  out.y = StyleLength::percent(50);
  out.deferred = intern_calc(DeferredDeclaration{std::string(text), prop::object_position});
  return out;
}

}  // namespace kernel::style
