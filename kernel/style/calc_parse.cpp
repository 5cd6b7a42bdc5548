#include "kernel/style/calc_parse.h"

#include <cmath>
#include <limits>

#include "kernel/style/numtext.h"
#include "kernel/style/text_util.h"
#include "kernel/style/tokenizer.h"

namespace kernel::style {

namespace {

constexpr std::string_view kMsgValues = "one length holds at most 32 values";
constexpr std::string_view kMsgFunctions =
    "inside a length the functions are calc(), min(), max(), clamp(), env() and var()";
constexpr std::string_view kMsgEm =
    "em is not supported inside calc(), min(), max() or clamp(); write rem or px";
constexpr std::string_view kMsgNone =
    "`none` is clamp()'s first or third argument only: clamp(none, 20px, 50px)";
constexpr std::string_view kMsgMultiply =
    "`*` multiplies by a number and `/` divides by one: a length times or over a length is not "
    "supported";
constexpr std::string_view kMsgWhiteSpace =
    "`+` and `-` take white space on both sides, as CSS requires: calc(max(15px, "
    "env(safe-area-inset-bottom)) + 44px)";
constexpr std::string_view kMsgNumber =
    "a number where a length goes inside calc(), min(), max() or clamp() takes a unit, as CSS "
    "requires, zero too: 0px, 15px";
constexpr std::string_view kMsgClamp =
    "clamp() takes exactly three arguments: clamp(<min>, <value>, <max>)";
constexpr std::string_view kMsgMinMax =
    "min() and max() take one or more arguments, separated by commas";
constexpr std::string_view kMsgList =
    "calc(), min(), max() and clamp() take px (or rem, in, cm, mm, q, pt, pc, ch, lh) lengths, "
    "percentages, env(safe-area-inset-*), env(viewport-segment-* x y), env(titlebar-area-*), "
    "var(--name) of a custom property a node declares, var(--loram-<family>-inset-<edge>) of a "
    "box's observation (the edge top, right, bottom, left, start or end, or start or end for bar; "
    "the family safe-area, keyboard, keyboard-undocked, safe-area-corners, layout-margins, "
    "layout-margins-corners, readable-content, readable-content-corners, readable-content-guide, "
    "system-minimum-layout-margins or bar), var(--loram-<target>-safe-area-inset-<edge>) of a "
    "native target's raw safe area, start and end included, "
    "var(--loram-viewport-segment-<field>-<x>-<y>) of the owner's segment, viewport lengths (vw, "
    "vh, vmin, vmax, svh, lvh, dvh, …), numbers and e, pi, infinity and NaN";
constexpr std::string_view kMsgVar =
    "a length's var() reads a custom property a node declares (var(--name)), a box's observation "
    "(var(--loram-<family>-inset-<edge>), the edge top, right, bottom, left, start or end, or "
    "start or end for bar; the family safe-area, keyboard, keyboard-undocked, safe-area-corners, "
    "layout-margins, layout-margins-corners, readable-content, readable-content-corners, "
    "readable-content-guide, system-minimum-layout-margins or bar), a native target's raw safe "
    "area (var(--loram-<target>-safe-area-inset-<edge>), the target native-<n> for the nth chain "
    "entry, from 1 to 255, owner, parent, navigation, tab, split, column, presenter, session, "
    "root, window, tab-content, window-content, screen, or target-<name> for one native code "
    "registered, a name of lowercase letters, digits and inner hyphens), or a field of the owner's "
    "segment (var(--loram-viewport-segment-<field>-<x>-<y>), the field width, height, top, left, "
    "bottom or right, each index 0 to 15); other --loram- names are the host's and none is defined";
constexpr std::string_view kMsgEnvFallback =
    "an env() with a fallback is read once substituted, by the property it is a value of";
constexpr std::string_view kMsgEnvNames =
    "env() names safe-area-inset-top/right/bottom/left, "
    "viewport-segment-width/height/top/left/bottom/right x y, titlebar-area-x/y/width/height, or "
    "keyboard-inset-top/right/bottom/left/width/height";
constexpr std::string_view kMsgVarFallback =
    "a custom property here is a length, so its fallback is a length too";

enum class Kind : std::uint8_t { Number, Length };

struct Context {
  std::uint64_t values = 0;
  std::uint64_t comparison_depth = 0;
  bool strict = true;
  std::uint64_t value_limit() const { return strict ? 32 : 2112; }
  std::uint32_t depth_limit() const { return strict ? 32 : 66; }
};

// A refusal travels up as an exception-free result.
struct Term {
  bool ok = true;
  CalcNode node;
  Kind kind = Kind::Number;
  CalcRefusal refusal;
  bool syntax = false;  // a tokenizer-level syntax error
};

Term fail(std::string_view message) {
  Term t;
  t.ok = false;
  t.refusal = message;
  return t;
}
Term fail_env(EnvRefusal r) {
  Term t;
  t.ok = false;
  t.refusal = r;
  return t;
}
Term fail_syntax() {
  Term t = fail(kMsgSyntax);
  t.syntax = true;
  return t;
}

bool is_delim(const Token* t, char c) {
  return t && t->type == TokenType::Delim && t->delim == static_cast<char32_t>(c);
}

Term parse_term(TokenCursor& in, Context& cx, std::uint32_t depth);
Term parse_sum(TokenCursor& in, Context& cx, std::uint32_t depth);

bool count_value(Context& cx) {
  return ++cx.values <= cx.value_limit();
}

// ---- env() and var() ------------------------------------------------------

constexpr std::string_view kRetiredRegions[] = {"safe-area-corners", "layout-margins",
                                                "layout-margins-corners", "readable-content",
                                                "readable-content-corners"};

template <std::size_t N>
std::optional<std::uint8_t> index_of(const std::string_view (&words)[N], std::string_view w) {
  for (std::size_t i = 0; i < N; ++i)
    if (words[i] == w) return static_cast<std::uint8_t>(i);
  return std::nullopt;
}

// Checks an env() fallback's tokens.
std::optional<CalcRefusal> check_env_fallback(TokenCursor in, std::uint32_t depth, bool top);

struct EnvArguments {
  EnvName name;
  bool has_fallback = false;
};

// The arguments of one env(), or why they were refused.
struct EnvParse {
  bool ok = false;
  EnvArguments args;
  CalcRefusal refusal;
  EnvParse(EnvArguments a) : ok(true), args(a) {}
  EnvParse(CalcRefusal r) : refusal(r) {}
};

EnvParse parse_env_arguments(TokenCursor in, std::uint32_t depth) {
  bool comma = false;
  TokenCursor head = in.until_comma(&comma);
  const Token* first = head.next();
  if (!first) return CalcRefusal{EnvRefusal{EnvRefusal::Kind::UnknownVariable}};
  std::string_view name =
      first->type == TokenType::Ident ? first->text : head.list().source_of(*first);
  bool words = head.next() != nullptr;
  auto classified = classify_env_name(name, words);
  if (auto* r = std::get_if<EnvRefusal>(&classified)) return CalcRefusal{*r};
  EnvArguments args{std::get<EnvName>(classified)};
  if (comma) {
    args.has_fallback = true;
    if (auto r = check_env_fallback(in, depth, true)) return *r;
  }
  return args;
}

std::optional<CalcRefusal> check_env_fallback(TokenCursor in, std::uint32_t depth, bool top) {
  while (const Token* t = in.next_including_whitespace()) {
    switch (t->type) {
      case TokenType::Function:
        if (depth >= 32) return CalcRefusal{kMsgSyntax};
        if (ieq(t->text, "env")) {
          auto inner = parse_env_arguments(in.nested(*t), depth + 1);
          if (!inner.ok) return inner.refusal;
        } else if (auto r = check_env_fallback(in.nested(*t), depth + 1, false)) {
          return r;
        }
        break;
      case TokenType::OpenParen:
      case TokenType::OpenSquare:
      case TokenType::OpenCurly:
        if (depth >= 32) return CalcRefusal{kMsgSyntax};
        if (auto r = check_env_fallback(in.nested(*t), depth + 1, false)) return r;
        break;
      case TokenType::BadUrl:
      case TokenType::BadString:
      case TokenType::CloseParen:
      case TokenType::CloseSquare:
      case TokenType::CloseCurly:
        return CalcRefusal{kMsgSyntax};
      case TokenType::Semicolon:
        if (top) return CalcRefusal{kMsgSyntax};
        break;
      case TokenType::Delim:
        if (top && t->delim == '!') return CalcRefusal{kMsgSyntax};
        break;
      case TokenType::Dimension:
        if (ieq(t->text, "rem") || ieq(t->text, "em"))
          return CalcRefusal{std::string_view(
              "rem and em are not supported in an env() fallback, which is read where no font "
              "size is known; write px")};
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

Term parse_env_term(TokenCursor inside, Context& cx, std::uint32_t depth) {
  if (!count_value(cx)) return fail(kMsgValues);
  auto parsed = parse_env_arguments(inside, depth);
  if (!parsed.ok) {
    if (auto* e = std::get_if<EnvRefusal>(&parsed.refusal)) {
      if (cx.comparison_depth > 0 && e->kind == EnvRefusal::Kind::UnknownVariable)
        return fail(kMsgEnvNames);
      return fail_env(*e);
    }
    return fail(std::get<std::string_view>(parsed.refusal));
  }
  const EnvArguments& a = parsed.args;
  if (a.has_fallback) return fail(kMsgEnvFallback);
  Term t;
  t.node = CalcNode::env(a.name.kind, a.name.index);
  t.kind = Kind::Length;
  return t;
}

// The canonical decimal form of a value in [lo, hi]: no sign, no leading zero.
std::optional<unsigned> canonical_number(std::string_view t, unsigned lo, unsigned hi) {
  if (t.empty() || t.size() > 3 || (t.size() > 1 && t[0] == '0')) return std::nullopt;
  unsigned v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// --loram-<family><edge>, or --loram-<target>-safe-area-inset-<edge>.
std::optional<CalcNode> parse_inset_property_name(std::string_view name) {
  if (!name.starts_with("--loram-")) return std::nullopt;
  std::string_view rest = name.substr(8);
  CalcNode n;
  n.kind = CalcNodeKind::ObservationVar;
  for (std::uint8_t f = 0; f < std::size(kInsetFamilyWords); ++f) {
    if (!rest.starts_with(kInsetFamilyWords[f])) continue;
    std::string_view edge = rest.substr(kInsetFamilyWords[f].size());
    for (std::uint8_t e = 0; e < 6; ++e) {
      if (edge != kInsetEdgeWords[e]) continue;
      if (f == 10 && e < 4) break;  // bar insets take start and end only
      n.b = f;
      n.c = e;
      return n;
    }
  }
  constexpr std::string_view kMarker = "-safe-area-inset-";
  std::size_t at = rest.rfind(kMarker);
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  std::string_view target = rest.substr(0, at), edge = rest.substr(at + kMarker.size());
  std::optional<std::uint8_t> edge_code;
  for (std::uint8_t e = 0; e < 6; ++e)
    if (edge == kInsetEdgeWords[e]) edge_code = e;
  if (!edge_code) return std::nullopt;
  n.b = 0;
  n.c = *edge_code;
  for (std::uint8_t i = 0; i < std::size(kNearTargetWords); ++i)
    if (target == kNearTargetWords[i]) {
      n.a = 2;
      n.prefix_code = i;
      return n;
    }
  for (std::uint8_t i = 0; i < std::size(kFarTargetWords); ++i)
    if (target == kFarTargetWords[i]) {
      n.a = 3;
      n.prefix_code = i;
      return n;
    }
  if (target.starts_with("native-")) {
    auto v = canonical_number(target.substr(7), 1, 255);
    if (!v) return std::nullopt;
    n.a = 1;
    n.prefix_code = static_cast<std::uint8_t>(*v);
    return n;
  }
  if (target.starts_with("target-")) {
    std::string_view t = target.substr(7);
    if (t.empty() || t.size() > 64 || t.front() == '-' || t.back() == '-') return std::nullopt;
    for (char c : t)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return std::nullopt;
    n.a = 4;
    n.name = std::make_shared<const std::string>(t);
    return n;
  }
  return std::nullopt;
}

// --loram-viewport-segment-<field>-<x>-<y>, x and y 0 to 15.
std::optional<CalcNode> parse_segment_property_name(std::string_view name) {
  constexpr std::string_view kPrefix = "--loram-viewport-segment-";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = name.substr(kPrefix.size());
  std::size_t d1 = rest.find('-');
  if (d1 == std::string_view::npos) return std::nullopt;
  std::size_t d2 = rest.find('-', d1 + 1);
  if (d2 == std::string_view::npos || rest.find('-', d2 + 1) != std::string_view::npos)
    return std::nullopt;
  std::string_view field = rest.substr(0, d1);
  auto x = canonical_number(rest.substr(d1 + 1, d2 - d1 - 1), 0, 15);
  auto y = canonical_number(rest.substr(d2 + 1), 0, 15);
  if (!x || !y) return std::nullopt;
  for (std::uint8_t f = 0; f < std::size(kSegmentFieldWords); ++f) {
    if (field != kSegmentFieldWords[f]) continue;
    CalcNode n;
    n.kind = CalcNodeKind::SegmentVar;
    n.a = f;
    n.b = static_cast<std::uint8_t>(*x);
    n.c = static_cast<std::uint8_t>(*y);
    return n;
  }
  return std::nullopt;
}

bool is_custom_property_name(std::string_view name) {
  if (name.size() <= 2 || name.substr(0, 2) != "--") return false;
  return !(name.size() >= 8 && name.substr(0, 8) == "--loram-");
}

Term parse_var_term(TokenCursor inside, Context& cx, std::uint32_t depth) {
  if (!count_value(cx)) return fail(kMsgValues);
  const Token* t = inside.next();
  if (!t || t->type != TokenType::Ident) return fail(kMsgVar);
  Term out;
  out.kind = Kind::Length;
  if (auto inset = parse_inset_property_name(t->text)) {
    out.node = std::move(*inset);
  } else if (auto segment = parse_segment_property_name(t->text)) {
    out.node = std::move(*segment);
  } else if (is_custom_property_name(t->text)) {
    out.node.kind = CalcNodeKind::Var;
    out.node.name = std::make_shared<const std::string>(t->text);
  } else {
    return fail(kMsgVar);
  }
  const Token* next = inside.next();
  if (!next) return out;
  if (next->type != TokenType::Comma) return fail_syntax();
  Term fallback = parse_term(inside, cx, depth);
  if (!fallback.ok) return fallback;
  if (fallback.kind == Kind::Number) return fail(kMsgVarFallback);
  if (const Token* after = inside.next()) {
    if (is_delim(after, '+') || is_delim(after, '-')) return fail(kMsgWhiteSpace);
    return fail(kMsgSyntax);
  }
  out.node.has_fallback = true;
  out.node.children.push_back(std::move(fallback.node));
  return out;
}

// ---- Terms, products, sums ------------------------------------------------

Term parse_group(TokenCursor inside, Context& cx, std::uint32_t depth) {
  Term sum = parse_sum(inside, cx, depth);
  if (!sum.ok) return sum;
  if (inside.next()) return fail(kMsgSyntax);
  return sum;
}

Term parse_arguments(TokenCursor inside, Context& cx, std::string_view fn, std::uint32_t depth) {
  bool is_clamp = ieq(fn, "clamp");
  if (inside.at_end()) return fail(is_clamp ? kMsgClamp : kMsgMinMax);
  std::vector<CalcNode> args;
  std::uint8_t present = 0;
  std::optional<Kind> kind;
  std::size_t position = 0;
  while (true) {
    std::uint32_t saved = inside.position();
    const Token* first = inside.next();
    bool none = first && first->type == TokenType::Ident && ieq(first->text, "none") && [&] {
      std::uint32_t p = inside.position();
      const Token* after = inside.next();
      inside.reset(p);
      return !after || after->type == TokenType::Comma;
    }();
    if (none) {
      if (!is_clamp || position == 1) return fail(kMsgNone);
      args.emplace_back();
    } else {
      inside.reset(saved);
      Term arg = parse_sum(inside, cx, depth);
      if (!arg.ok) return arg;
      if (kind && *kind != arg.kind) return fail(kMsgNumber);
      kind = arg.kind;
      args.push_back(std::move(arg.node));
      if (position < 3) present |= static_cast<std::uint8_t>(1u << position);
    }
    ++position;
    const Token* sep = inside.next();
    if (!sep) break;
    if (sep->type != TokenType::Comma) return fail(kMsgSyntax);
    if (inside.at_end()) return fail(kMsgSyntax);
  }
  Term out;
  out.kind = kind.value_or(Kind::Length);
  if (is_clamp) {
    if (args.size() != 3) return fail(kMsgClamp);
    out.node.kind = CalcNodeKind::Clamp;
    out.node.clamp_present = present;
    out.node.children = std::move(args);
  } else {
    out.node =
        CalcNode::list(ieq(fn, "min") ? CalcNodeKind::Min : CalcNodeKind::Max, std::move(args));
  }
  return out;
}

Term parse_term(TokenCursor& in, Context& cx, std::uint32_t depth) {
  const Token* t = in.next();
  if (!t) return fail_syntax();
  switch (t->type) {
    case TokenType::OpenParen:
      if (depth >= cx.depth_limit()) return fail(kMsgNesting);
      return parse_group(in.nested(*t), cx, depth + 1);
    case TokenType::Function: {
      std::string_view fn = t->text;
      if (ieq(fn, "calc")) {
        if (depth >= cx.depth_limit()) return fail(kMsgNesting);
        return parse_group(in.nested(*t), cx, depth + 1);
      }
      if (ieq(fn, "min") || ieq(fn, "max") || ieq(fn, "clamp")) {
        if (depth >= cx.depth_limit()) return fail(kMsgNesting);
        ++cx.comparison_depth;
        Term r = parse_arguments(in.nested(*t), cx, fn, depth + 1);
        --cx.comparison_depth;
        return r;
      }
      if (ieq(fn, "env")) return parse_env_term(in.nested(*t), cx, depth);
      if (ieq(fn, "var")) return parse_var_term(in.nested(*t), cx, depth);
      return fail(kMsgFunctions);
    }
    case TokenType::Dimension: {
      if (!count_value(cx)) return fail(kMsgValues);
      double n = read_calc_number(in.list().source_of(*t));
      std::string_view unit = t->text;
      Term out;
      out.kind = Kind::Length;
      if (auto px = absolute_unit_px(unit)) {
        out.node = CalcNode::leaf(n * *px, CalcUnit::Px);
      } else if (auto rel = relative_unit_code(unit)) {
        out.node = CalcNode::leaf(n, *rel);
      } else if (ieq(unit, "em")) {
        return fail(kMsgEm);
      } else if (ieq(unit, "rem")) {
        out.node = CalcNode::leaf(n, CalcUnit::Rem);
      } else {
        return fail(kMsgList);
      }
      return out;
    }
    case TokenType::Percentage: {
      if (!count_value(cx)) return fail(kMsgValues);
      Term out;
      out.kind = Kind::Length;
      out.node = CalcNode::leaf(read_calc_number(in.list().source_of(*t)), CalcUnit::Percent);
      return out;
    }
    case TokenType::Number: {
      if (!count_value(cx)) return fail(kMsgValues);
      Term out;
      out.node = CalcNode::leaf(read_calc_number(in.list().source_of(*t)), CalcUnit::Number);
      return out;
    }
    case TokenType::Ident: {
      if (!count_value(cx)) return fail(kMsgValues);
      std::string_view id = t->text;
      if (id.size() > 9) return fail(kMsgList);
      double v;
      if (ieq(id, "e"))
        v = 2.718281828459045;
      else if (ieq(id, "pi"))
        v = 3.141592653589793;
      else if (ieq(id, "nan"))
        v = std::numeric_limits<double>::quiet_NaN();
      else if (ieq(id, "infinity"))
        v = std::numeric_limits<double>::infinity();
      else if (ieq(id, "-infinity"))
        v = -std::numeric_limits<double>::infinity();
      else if (ieq(id, "none"))
        return fail(kMsgNone);
      else
        return fail(kMsgList);
      Term out;
      out.node = CalcNode::leaf(v, CalcUnit::Number);
      return out;
    }
    default:
      return fail(kMsgList);
  }
}

Term parse_product(TokenCursor& in, Context& cx, std::uint32_t depth) {
  Term first = parse_term(in, cx, depth);
  if (!first.ok) return first;
  Kind kind = first.kind;
  std::vector<CalcNode> factors;
  factors.push_back(std::move(first.node));
  while (true) {
    std::uint32_t saved = in.position();
    const Token* op = in.next();
    bool times = is_delim(op, '*'), over = is_delim(op, '/');
    if (!times && !over) {
      in.reset(saved);
      break;
    }
    Term f = parse_term(in, cx, depth);
    if (!f.ok) return f;
    if (f.kind == Kind::Length) {
      if (over || kind == Kind::Length) return fail(kMsgMultiply);
      kind = Kind::Length;
    }
    factors.push_back(over ? CalcNode::wrap(CalcNodeKind::Invert, std::move(f.node))
                           : std::move(f.node));
  }
  Term out;
  out.kind = kind;
  out.node = factors.size() == 1 ? std::move(factors[0])
                                 : CalcNode::list(CalcNodeKind::Product, std::move(factors));
  return out;
}

bool is_numeric(const Token* t) {
  return t && (t->type == TokenType::Number || t->type == TokenType::Percentage ||
               t->type == TokenType::Dimension);
}

Term parse_sum(TokenCursor& in, Context& cx, std::uint32_t depth) {
  Term first = parse_product(in, cx, depth);
  if (!first.ok) return first;
  Kind kind = first.kind;
  std::vector<CalcNode> terms;
  terms.push_back(std::move(first.node));
  while (true) {
    std::uint32_t saved = in.position();
    bool space_before = false;
    const Token* op = in.next_including_whitespace();
    if (op && op->type == TokenType::Whitespace) {
      space_before = true;
      op = in.next_including_whitespace();
    }
    bool plus = is_delim(op, '+'), minus = is_delim(op, '-');
    if (plus || minus) {
      if (!space_before) return fail(kMsgWhiteSpace);
      const Token* after = in.next_including_whitespace();
      if (!after || after->type != TokenType::Whitespace) return fail(kMsgWhiteSpace);
      Term p = parse_product(in, cx, depth);
      if (!p.ok) return p;
      if (p.kind != kind) return fail(kMsgNumber);
      terms.push_back(minus ? CalcNode::wrap(CalcNodeKind::Negate, std::move(p.node))
                            : std::move(p.node));
      continue;
    }
    if (is_numeric(op) && in.list().is_signed(*op)) return fail(kMsgWhiteSpace);
    in.reset(saved);
    break;
  }
  Term out;
  out.kind = kind;
  out.node =
      terms.size() == 1 ? std::move(terms[0]) : CalcNode::list(CalcNodeKind::Sum, std::move(terms));
  return out;
}

std::optional<CalcRefusal> scan_env(TokenCursor in, std::uint32_t depth, bool top,
                                    bool& has_fallback) {
  while (const Token* t = in.next_including_whitespace()) {
    switch (t->type) {
      case TokenType::Function:
        if (ieq(t->text, "env")) {
          TokenCursor inside = in.nested(*t);
          auto parsed = parse_env_arguments(inside, depth);
          if (!parsed.ok) return parsed.refusal;
          has_fallback = has_fallback || parsed.args.has_fallback;
          break;
        }
        [[fallthrough]];
      case TokenType::OpenParen:
      case TokenType::OpenSquare:
      case TokenType::OpenCurly:
        if (depth >= 32) return CalcRefusal{kMsgNesting};
        if (auto r = scan_env(in.nested(*t), depth + 1, false, has_fallback)) return r;
        break;
      case TokenType::BadUrl:
      case TokenType::BadString:
      case TokenType::CloseParen:
      case TokenType::CloseSquare:
      case TokenType::CloseCurly:
        return CalcRefusal{kMsgSyntax};
      case TokenType::Semicolon:
        if (top) return CalcRefusal{kMsgSyntax};
        break;
      case TokenType::Delim:
        if (top && t->delim == '!') return CalcRefusal{kMsgSyntax};
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace

EnvScan scan_env_text(std::string_view text) {
  EnvScan out;
  TokenList tokens(text);
  if (!tokens.ok()) {
    out.ok = false;
    out.refusal = kMsgSyntax;
    return out;
  }
  if (auto r = scan_env(TokenCursor(tokens), 0, true, out.has_fallback)) {
    out.ok = false;
    out.refusal = *r;
  }
  return out;
}

std::variant<EnvName, EnvRefusal> classify_env_name(std::string_view name, bool has_words) {
  auto unknown = EnvRefusal{EnvRefusal::Kind::UnknownVariable};
  struct Family {
    std::string_view prefix;
    std::uint8_t kind;
  };
  if (name.starts_with("safe-area-inset-")) {
    if (auto i = index_of(kEnvSideWords, name.substr(16)))
      return has_words ? std::variant<EnvName, EnvRefusal>(unknown)
                       : EnvName{kEnvSafeAreaInset, *i};
  } else if (name.starts_with("titlebar-area-")) {
    if (auto i = index_of(kTitlebarWords, name.substr(14)))
      return has_words ? std::variant<EnvName, EnvRefusal>(unknown) : EnvName{kEnvTitlebarArea, *i};
  } else if (name.starts_with("keyboard-inset-")) {
    if (auto i = index_of(kKeyboardWords, name.substr(15)))
      return has_words ? std::variant<EnvName, EnvRefusal>(unknown)
                       : EnvName{kEnvKeyboardInset, *i};
  }
  if (name.starts_with("-loram-")) {
    std::string_view rest = name.substr(7);
    for (std::size_t r = 0; r < std::size(kRetiredRegions); ++r) {
      std::string_view region = kRetiredRegions[r];
      if (!rest.starts_with(region) || !rest.substr(region.size()).starts_with("-inset-")) continue;
      if (auto side = index_of(kEnvSideWords, rest.substr(region.size() + 7))) {
        EnvRefusal e{EnvRefusal::Kind::RetiredRegion};
        e.region = static_cast<EnvRegion>(r);
        e.side = static_cast<Side>(*side);
        return e;
      }
    }
  }
  if (name.starts_with("viewport-segment-")) return EnvRefusal{EnvRefusal::Kind::Unlinked};
  return unknown;
}

CalcParsed parse_calc_length(std::string_view text, bool strict) {
  CalcParsed out;
  TokenList tokens(text);
  if (!tokens.ok()) {
    out.refusal = kMsgSyntax;
    return out;
  }
  Context cx;
  cx.strict = strict;
  TokenCursor in(tokens);
  Term t = parse_term(in, cx, 0);
  if (!t.ok) {
    out.refusal = t.syntax ? CalcRefusal{kMsgSyntax} : t.refusal;
    return out;
  }
  const Token* rest = in.next();
  if (!rest) {
    if (t.kind == Kind::Number) {
      out.refusal = kMsgNumber;
      return out;
    }
    out.ok = true;
    out.node = std::move(t.node);
    return out;
  }
  if (is_delim(rest, '*') || is_delim(rest, '+') || is_delim(rest, '-') || is_delim(rest, '/'))
    out.refusal = kMsgTopSum;
  else
    out.refusal = kMsgSyntax;
  return out;
}

double read_calc_number(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() &&
         (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\f' || s[i] == '\r'))
    ++i;
  std::size_t start = i;
  auto digit = [&](std::size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (digit(i))
    ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    if (!digit(i + 1)) return std::numeric_limits<double>::quiet_NaN();
    ++i;
    while (digit(i))
      ++i, ++digits;
  }
  if (digits == 0) return std::numeric_limits<double>::quiet_NaN();
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t k = i + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    if (digit(k)) {
      while (digit(k))
        ++k;
      i = k;
    }
  }
  auto v = decimal_value(s.substr(start, i - start));
  if (!v) return std::numeric_limits<double>::quiet_NaN();
  double d = *v + 0.0;
  constexpr double kMax = std::numeric_limits<double>::max();
  if (d > kMax) d = kMax;
  if (d < -kMax) d = -kMax;
  return d;
}

std::optional<double> absolute_unit_px(std::string_view unit) {
  struct Row {
    std::string_view name;
    double px;
  };
  static constexpr Row kRows[] = {
      {"q", 96.0 / 101.6}, {"in", 96}, {"cm", 96.0 / 2.54}, {"mm", 96.0 / 25.4}, {"pt", 96.0 / 72},
      {"pc", 16},          {"px", 1},  {"ch", 8},           {"lh", 16},
  };
  for (const auto& r : kRows)
    if (ieq(unit, r.name)) return r.px;
  return std::nullopt;
}

std::optional<CalcUnit> relative_unit_code(std::string_view unit) {
  for (std::uint8_t i = 0; i < 16; ++i)
    if (ieq(unit, calc_unit_name(static_cast<CalcUnit>(i)))) return static_cast<CalcUnit>(i);
  return std::nullopt;
}

}  // namespace kernel::style
