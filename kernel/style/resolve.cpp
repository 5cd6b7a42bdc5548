#include "kernel/style/resolve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "base/fault.h"
#include "kernel/style/calc_parse.h"
#include "kernel/style/calc_write.h"
#include "kernel/style/numtext.h"
#include "kernel/style/parser.h"
#include "kernel/style/text_util.h"
#include "kernel/style/tokenizer.h"

namespace kernel::style {

namespace {

constexpr double kLimit = 33554432.0;

// Smaller and larger of two sizes; a NaN side yields the other.
double size_min(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}
double size_max(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

// NaN gives 0; otherwise clamped and narrowed, -0 becoming 0.
float finish_px(double v) {
  if (std::isnan(v)) return 0;
  float f = static_cast<float>(std::clamp(v, -kLimit, kLimit));
  return f == 0 ? 0.0f : f;
}

}  // namespace

std::optional<double> env_value(std::uint8_t kind, std::uint8_t index, const ResolveEnv& env) {
  if (kind == kEnvSafeAreaInset) {
    if (index < 4) return env.safe_area[index];
    return std::nullopt;
  }
  if (kind == kEnvTitlebarArea) {
    if (!env.has_titlebar) return std::nullopt;
    const Rect& r = env.titlebar;
    double fields[] = {r.x, r.y, r.width, r.height};
    return index < 4 ? std::optional<double>(fields[index]) : std::nullopt;
  }
  if (kind == kEnvKeyboardInset) {
    const Rect& k = env.keyboard;
    if (!(k.width > 0) || !(k.height > 0))
      return index < 6 ? std::optional<double>(0) : std::nullopt;
    auto nonneg = [](double v) { return std::isnan(v) || v < 0 ? 0.0 : v; };
    double w = env.viewport_width, h = env.viewport_height;
    double fields[] = {nonneg(k.y),
                       nonneg(w - (static_cast<double>(k.x) + k.width)),
                       nonneg(h - (static_cast<double>(k.y) + k.height)),
                       nonneg(k.x),
                       k.width,
                       k.height};
    return index < 6 ? std::optional<double>(fields[index]) : std::nullopt;
  }
  return std::nullopt;
}

bool strict_local_insets() {
  static const bool strict = [] {
    const char* v = std::getenv("LORAM_STRICT_LOCAL_INSETS");
    return v != nullptr && std::string_view(v) == "1";
  }();
  return strict;
}

namespace {

// start and end by the direction; the four sides as they are.
int physical_edge(std::uint8_t edge, bool rtl) {
  if (edge == 4) return rtl ? 1 : 3;
  if (edge == 5) return rtl ? 3 : 1;
  return edge;
}

}  // namespace

std::optional<TargetSafeArea> target_safe_area(const TargetInfo& t, const CalcNode& n) {
  const TargetSafeArea* found = nullptr;
  switch (n.a) {
    case 1:
      if (n.prefix_code >= 1 && n.prefix_code <= t.native_chain.size())
        found = &t.native_chain[n.prefix_code - 1u].safe_area;
      break;
    case 2:
      if (n.prefix_code == 0 && !t.native_chain.empty()) {
        found = &t.native_chain[0].safe_area;
      } else if (n.prefix_code == 1 && t.native_chain.size() >= 2) {
        found = &t.native_chain[1].safe_area;
      } else if (n.prefix_code >= 2) {
        for (const auto& e : t.native_chain)
          if ((e.near_kinds >> n.prefix_code) & 1) {
            found = &e.safe_area;
            break;
          }
      }
      break;
    case 3:
      for (const auto& e : t.far_targets)
        if (e.kind == n.prefix_code) {
          found = &e.safe_area;
          break;
        }
      break;
    case 4:
      for (const auto& [name, area] : t.named_targets)
        if (n.name && name == *n.name) {
          found = &area;
          break;
        }
      break;
    default:
      break;
  }
  if (!found || !found->available) return std::nullopt;
  return *found;
}

std::optional<double> observation_var_value(const ResolveEnv& env, const CalcNode& n) {
  int edge = physical_edge(n.c, env.right_to_left);
  if (n.a == 0) {
    if (!env.observed) {
      if (env.document && strict_local_insets())
        base::internal_fault("var(--loram-" + std::string(kInsetFamilyWords[n.b % 11]) +
                             std::string(kInsetEdgeWords[n.c % 6]) +
                             ") resolved against the document's environment: resolve a box's "
                             "lengths with NodeArena::env_of or Kernel::env_of (KDR 1123 D9); "
                             "unavailable stands in");
      return std::nullopt;
    }
    return env.observed->values[n.b % 11][edge];
  }
  if (n.b != 0 || !env.targets) return std::nullopt;
  auto area = target_safe_area(*env.targets, n);
  if (!area) return std::nullopt;
  return area->insets[edge];
}

std::optional<double> segment_var_value(const ResolveEnv& env, const CalcNode& n) {
  if (env.document && strict_local_insets())
    base::internal_fault("var(--loram-viewport-segment-" +
                         std::string(kSegmentFieldWords[n.a % 6]) + "-" + std::to_string(n.b) +
                         "-" + std::to_string(n.c) +
                         ") resolved against the document's environment: resolve a box's lengths "
                         "with NodeArena::env_of or Kernel::env_of (KDR 1123 D16); the "
                         "document's segment stands in");
  if (n.b >= env.segment_columns || n.c >= env.segment_rows) return std::nullopt;
  std::size_t index = n.b + static_cast<std::size_t>(env.segment_columns) * n.c;
  if (index >= env.segments.size()) return std::nullopt;
  const Rect& r = env.segments[index];
  switch (n.a) {
    case 0:
      return r.width;
    case 1:
      return r.height;
    case 2:
      return r.y;
    case 3:
      return r.x;
    case 4:
      return static_cast<double>(r.y) + r.height;
    default:
      return static_cast<double>(r.x) + r.width;
  }
}

const CustomProperty* find_custom_property(const ResolveEnv& env, std::string_view name) {
  if (env.document) {
    if (strict_local_insets())
      base::internal_fault("var(" + std::string(name) +
                           ") resolved against the document's environment: resolve a box's "
                           "lengths with NodeArena::env_of or Kernel::env_of (KDR 1123 D5); the "
                           "fallback stands in");
    return nullptr;
  }
  for (const auto& p : env.custom_properties) {
    if (*p.name != name) continue;
    return p.value ? &p : nullptr;
  }
  return nullptr;
}

std::optional<CalcNode> style_length_to_calc(const StyleLength& l) {
  auto px = [](float v) { return CalcNode::leaf(v, CalcUnit::Px); };
  switch (l.tag) {
    case LengthTag::Px:
      return px(l.value);
    case LengthTag::Percent:
      return CalcNode::leaf(l.value, CalcUnit::Percent);
    case LengthTag::PercentPx:
      return CalcNode::list(CalcNodeKind::Sum,
                            {CalcNode::leaf(l.value, CalcUnit::Percent), px(l.value2)});
    case LengthTag::SafeArea:
    case LengthTag::Segment: {
      CalcNode e = l.tag == LengthTag::SafeArea ? CalcNode::env(kEnvSafeAreaInset, l.b0)
                                                : CalcNode::env(l.b2, l.b0, l.b1);
      if (l.value == 0) return e;
      return CalcNode::list(CalcNodeKind::Sum, {std::move(e), px(l.value)});
    }
    case LengthTag::Relative:
      return CalcNode::leaf(l.value, static_cast<CalcUnit>(l.b0));
    case LengthTag::Calc:
      if (const auto* tree = std::get_if<CalcNode>(&l.calc->value)) return *tree;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

double relative_unit_base(CalcUnit unit, const ResolveEnv& env) {
  double w = env.viewport_override ? env.override_width : env.viewport_width;
  double h = env.viewport_override ? env.override_height : env.viewport_height;
  double cw = env.has_container ? env.container_width : w;
  double ch = env.has_container ? env.container_height : h;
  switch (unit) {
    case CalcUnit::Vw:
    case CalcUnit::Svw:
    case CalcUnit::Lvw:
    case CalcUnit::Dvw:
      return w;
    case CalcUnit::Vh:
    case CalcUnit::Svh:
    case CalcUnit::Lvh:
    case CalcUnit::Dvh:
      return h;
    case CalcUnit::Vmin:
      return size_min(w, h);
    case CalcUnit::Vmax:
      return size_max(w, h);
    case CalcUnit::Cqw:
    case CalcUnit::Cqi:
      return cw;
    case CalcUnit::Cqh:
    case CalcUnit::Cqb:
      return ch;
    case CalcUnit::Cqmin:
      return size_min(cw, ch);
    case CalcUnit::Cqmax:
      return size_max(cw, ch);
    default:
      return 0;
  }
}

namespace {

// The custom properties a resolution is following, outermost first. It
// follows at most 32 (the depth that text substitution allows) and never one
// that is already on the way, so a value that refers to itself, directly or
// through others, is unresolvable instead of endless.
class VarPath {
 public:
  bool enter(std::string_view name) {
    if (size_ == names_.size()) return false;
    for (std::size_t i = 0; i < size_; ++i)
      if (names_[i] == name) return false;
    names_[size_++] = name;
    return true;
  }
  void leave() { --size_; }

 private:
  std::array<std::string_view, 32> names_;
  std::size_t size_ = 0;
};

std::optional<double> eval_px(const CalcNode& n, const ResolveEnv& env, std::optional<double> base,
                              VarPath& path) {
  switch (n.kind) {
    case CalcNodeKind::Leaf:
      if (n.unit == CalcUnit::Number || n.unit == CalcUnit::Px) return n.value;
      if (n.unit == CalcUnit::Percent) {
        if (!base) return std::nullopt;
        return *base * n.value / 100;
      }
      if (n.unit == CalcUnit::Rem) return n.value * env.root_font_size;
      if (is_relative_unit(n.unit)) return n.value * relative_unit_base(n.unit, env) / 100;
      return std::nullopt;
    case CalcNodeKind::Env:
      return env_value(n.a, n.b, env);
    case CalcNodeKind::Var: {
      if (const CustomProperty* p = find_custom_property(env, *n.name)) {
        if (!path.enter(*n.name)) return std::nullopt;
        auto v = eval_px(*p->value, env, base, path);
        path.leave();
        return v;
      }
      if (n.has_fallback) return eval_px(n.children[0], env, base, path);
      return std::nullopt;
    }
    case CalcNodeKind::ObservationVar:
    case CalcNodeKind::SegmentVar: {
      auto v = n.kind == CalcNodeKind::ObservationVar ? observation_var_value(env, n)
                                                      : segment_var_value(env, n);
      if (v) return v;
      if (n.has_fallback) return eval_px(n.children[0], env, base, path);
      return std::nullopt;
    }
    case CalcNodeKind::Sum: {
      double sum = 0;
      for (const auto& c : n.children) {
        auto v = eval_px(c, env, base, path);
        if (!v) return std::nullopt;
        sum += *v;
      }
      return sum;
    }
    case CalcNodeKind::Product: {
      double product = 1;
      for (const auto& c : n.children) {
        auto v = eval_px(c, env, base, path);
        if (!v) return std::nullopt;
        product *= *v;
      }
      return product;
    }
    case CalcNodeKind::Negate: {
      auto v = eval_px(n.children[0], env, base, path);
      if (!v) return std::nullopt;
      return -*v;
    }
    case CalcNodeKind::Invert: {
      auto v = eval_px(n.children[0], env, base, path);
      if (!v) return std::nullopt;
      return 1 / *v;
    }
    case CalcNodeKind::Min:
    case CalcNodeKind::Max: {
      if (n.children.empty()) return std::nullopt;
      std::optional<double> acc;
      for (const auto& c : n.children) {
        auto v = eval_px(c, env, base, path);
        if (!v) return std::nullopt;
        acc = acc ? pick_calc_value(*acc, *v, n.kind == CalcNodeKind::Min) : *v;
      }
      return acc;
    }
    case CalcNodeKind::Clamp: {
      if (!n.clamp_has(1)) return std::nullopt;
      auto v = eval_px(n.children[1], env, base, path);
      if (!v) return std::nullopt;
      double r = *v;
      if (n.clamp_has(2)) {
        auto hi = eval_px(n.children[2], env, base, path);
        if (!hi) return std::nullopt;
        r = pick_calc_value(r, *hi, true);
      }
      if (n.clamp_has(0)) {
        auto lo = eval_px(n.children[0], env, base, path);
        if (!lo) return std::nullopt;
        r = pick_calc_value(r, *lo, false);
      }
      return r;
    }
  }
  return std::nullopt;
}

bool needs_unknown(const CalcNode& n, const ResolveEnv& env, VarPath& path);

}  // namespace

std::optional<double> eval_calc_px(const CalcNode& n, const ResolveEnv& env,
                                   std::optional<double> base) {
  VarPath path;
  return eval_px(n, env, base, path);
}

std::optional<CalcNode> substitute_calc_refs(const CalcNode& n, const ResolveEnv& env) {
  switch (n.kind) {
    case CalcNodeKind::Leaf:
      if (is_container_unit_leaf(n))
        return CalcNode::leaf(n.value * relative_unit_base(n.unit, env) / 100, CalcUnit::Px);
      return n;
    case CalcNodeKind::Env:
      return n;
    case CalcNodeKind::Var:
      if (const CustomProperty* p = find_custom_property(env, *n.name)) return *p->value;
      if (n.has_fallback) return substitute_calc_refs(n.children[0], env);
      return std::nullopt;
    case CalcNodeKind::ObservationVar:
    case CalcNodeKind::SegmentVar: {
      auto v = n.kind == CalcNodeKind::ObservationVar ? observation_var_value(env, n)
                                                      : segment_var_value(env, n);
      if (v) return CalcNode::leaf(*v, CalcUnit::Px);
      if (n.has_fallback) return substitute_calc_refs(n.children[0], env);
      return std::nullopt;
    }
    default: {
      CalcNode out = n;
      for (std::size_t i = 0; i < out.children.size(); ++i) {
        if (n.kind == CalcNodeKind::Clamp && !n.clamp_has(static_cast<int>(i))) continue;
        auto c = substitute_calc_refs(n.children[i], env);
        if (!c) return std::nullopt;
        out.children[i] = std::move(*c);
      }
      return out;
    }
  }
}

namespace {

void extent(const CalcNode& n, bool factor, CalcExtent& total, std::size_t& depth) {
  std::size_t child_depth = 0;
  switch (n.kind) {
    case CalcNodeKind::Leaf:
    case CalcNodeKind::Env:
    case CalcNodeKind::Var:
    case CalcNodeKind::ObservationVar:
    case CalcNodeKind::SegmentVar:
      ++total.values;
      break;
    default:
      break;
  }
  for (std::size_t i = 0; i < n.children.size(); ++i) {
    if (n.kind == CalcNodeKind::Clamp && !n.clamp_has(static_cast<int>(i))) continue;
    std::size_t d = 0;
    extent(n.children[i], n.kind == CalcNodeKind::Product, total, d);
    child_depth = std::max(child_depth, d);
  }
  bool adds = n.kind == CalcNodeKind::Min || n.kind == CalcNodeKind::Max ||
              n.kind == CalcNodeKind::Clamp || (factor && n.kind == CalcNodeKind::Sum);
  depth = child_depth + (adds ? 1 : 0);
}

}  // namespace

CalcExtent calc_extent(const CalcNode& node) {
  CalcExtent out;
  std::size_t depth = 0;
  extent(node, false, out, depth);
  out.depth = depth + 1;
  return out;
}

namespace {

bool needs_unknown(const CalcNode& n, const ResolveEnv& env, VarPath& path) {
  switch (n.kind) {
    case CalcNodeKind::Env:
      return !env_value(n.a, n.b, env).has_value();
    case CalcNodeKind::Var:
      if (const CustomProperty* p = find_custom_property(env, *n.name)) {
        if (!path.enter(*n.name)) return true;
        bool unknown = needs_unknown(*p->value, env, path);
        path.leave();
        return unknown;
      }
      return !n.has_fallback || needs_unknown(n.children[0], env, path);
    case CalcNodeKind::ObservationVar:
    case CalcNodeKind::SegmentVar: {
      auto v = n.kind == CalcNodeKind::ObservationVar ? observation_var_value(env, n)
                                                      : segment_var_value(env, n);
      if (v) return false;
      return !n.has_fallback || needs_unknown(n.children[0], env, path);
    }
    default:
      for (std::size_t i = 0; i < n.children.size(); ++i) {
        if (n.kind == CalcNodeKind::Clamp && !n.clamp_has(static_cast<int>(i))) continue;
        if (needs_unknown(n.children[i], env, path)) return true;
      }
      return false;
  }
}

}  // namespace

bool calc_needs_unknown(const CalcNode& n, const ResolveEnv& env) {
  VarPath path;
  return needs_unknown(n, env, path);
}

namespace {

bool needs_reduction(const CalcNode& tree) {
  return style_value_any(tree, [](const CalcNode& n) {
    return n.kind == CalcNodeKind::Var || n.kind == CalcNodeKind::ObservationVar ||
           n.kind == CalcNodeKind::SegmentVar || is_container_unit_leaf(n);
  });
}

StyleLength resolve(const StyleLength& l, const ResolveEnv& env, int rounds) {
  switch (l.tag) {
    case LengthTag::SafeArea:
      return StyleLength::px(finish_px(static_cast<double>(l.value) + env.safe_area[l.b0 & 3]));
    case LengthTag::Segment:
      return {};
    case LengthTag::Relative:
      return StyleLength::px(
          finish_px(l.value * relative_unit_base(static_cast<CalcUnit>(l.b0), env) / 100));
    case LengthTag::Calc:
      break;
    default:
      return l;
  }
  if (rounds > 4) return {};
  if (std::holds_alternative<DeferredDeclaration>(l.calc->value)) {
    auto sub = substitute_style_vars(l.calc, env);
    if (!sub) return {};
    if (sub->tag == LengthTag::Calc) {
      if (const auto* tree = std::get_if<CalcNode>(&sub->calc->value);
          !tree || calc_needs_unknown(*tree, env))
        return {};
    }
    return resolve(*sub, env, rounds + 1);
  }
  const CalcNode& tree = std::get<CalcNode>(l.calc->value);
  if (calc_needs_unknown(tree, env)) return {};
  if (auto v = eval_calc_px(tree, env, std::nullopt)) return StyleLength::px(finish_px(*v));
  if (!needs_reduction(tree)) return l;
  auto sub = substitute_calc_refs(tree, env);
  if (!sub) return {};
  CalcNode simplified = simplify_calc(std::move(*sub));
  canonicalize_nan(simplified);
  CalcExtent e = calc_extent(simplified);
  if (e.values > 32 || e.depth > 32) return {};
  return resolve(make_style_length(std::move(simplified)), env, rounds + 1);
}

}  // namespace

StyleLength resolve_length_px(const StyleLength& length, const ResolveEnv& env) {
  return resolve(length, env, 0);
}

std::optional<double> resolve_length_with_base(const StyleLength& length, const ResolveEnv& env,
                                               std::optional<double> base) {
  StyleLength r = resolve_length_px(length, env);
  switch (r.tag) {
    case LengthTag::Px:
      return r.value;
    case LengthTag::Percent:
      if (!base) return std::nullopt;
      return *base * r.value / 100;
    case LengthTag::PercentPx:
      if (!base) return std::nullopt;
      return *base * r.value / 100 + r.value2;
    case LengthTag::Calc:
      if (const auto* tree = std::get_if<CalcNode>(&r.calc->value))
        return eval_calc_px(*tree, env, base);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

namespace {

// The source text of an env() fallback, trimmed of ASCII white space: from
// the cursor (just past the comma) to the end of the function's block.
std::string_view env_fallback_source(const TokenCursor& inside, const Token& function) {
  const TokenList& list = inside.list();
  const auto& toks = list.tokens();
  auto start_of = [&](std::uint32_t i) {
    return i < toks.size() ? toks[i].start : static_cast<std::uint32_t>(list.source().size());
  };
  std::uint32_t from = start_of(inside.position()), to = start_of(function.block_end);
  return trim_blanks(list.source().substr(from, to > from ? to - from : 0));
}

// Rewrites env() references for a node: a known value becomes env(name), an
// unknown one its fallback, rewritten the same way.
bool rewrite_env_text(std::string_view text, const ResolveEnv& env,
                      std::vector<std::string>& pieces, int depth);

bool rewrite_env(TokenCursor in, const ResolveEnv& env, std::vector<std::string>& pieces,
                 int depth) {
  if (depth > 32) return false;
  const TokenList& list = in.list();
  while (const Token* t = in.next_including_whitespace()) {
    switch (t->type) {
      case TokenType::Function:
        if (ieq(t->text, "env")) {
          TokenCursor inside = in.nested(*t);
          bool comma = false;
          TokenCursor head = inside.until_comma(&comma);
          const Token* name_token = head.next();
          if (!name_token) return false;
          std::string_view name =
              name_token->type == TokenType::Ident ? name_token->text : list.source_of(*name_token);
          bool words = head.next() != nullptr;
          auto classified = classify_env_name(name, words);
          if (auto* e = std::get_if<EnvName>(&classified)) {
            if (env_value(e->kind, e->index, env)) {
              pieces.push_back("env(" + std::string(name) + ")");
              break;
            }
          }
          if (!comma) return false;
          if (!rewrite_env_text(env_fallback_source(inside, *t), env, pieces, depth + 1))
            return false;
          break;
        }
        [[fallthrough]];
      case TokenType::OpenParen:
      case TokenType::OpenSquare:
      case TokenType::OpenCurly: {
        std::string_view src = list.source_of(*t);
        pieces.emplace_back(src);
        if (!rewrite_env(in.nested(*t), env, pieces, depth + 1)) return false;
        const auto& toks = list.tokens();
        if (t->block_end < toks.size()) pieces.emplace_back(list.source_of(toks[t->block_end]));
        break;
      }
      default:
        pieces.emplace_back(list.source_of(*t));
        break;
    }
  }
  return true;
}

bool rewrite_env_text(std::string_view text, const ResolveEnv& env,
                      std::vector<std::string>& pieces, int depth) {
  TokenList tokens(text);
  if (!tokens.ok()) return false;
  return rewrite_env(TokenCursor(tokens), env, pieces, depth);
}

bool all_blank(std::string_view s) {
  for (char c : s)
    if (!is_blank(c)) return false;
  return true;
}

}  // namespace

bool needs_separator(std::string_view left, std::string_view right) {
  if (all_blank(left) && all_blank(right)) return false;
  if (left.empty() || right.empty()) return false;
  std::string joined(left);
  joined += right;
  TokenList tokens(joined);
  if (!tokens.ok() || tokens.tokens().empty()) return true;
  const Token& first = tokens.tokens()[0];
  if (first.type == TokenType::BadString || first.type == TokenType::BadUrl) return true;
  return first.end != left.size();
}

namespace {

std::string join_pieces(const std::vector<std::string>& pieces) {
  std::string text;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0 && needs_separator(pieces[i - 1], pieces[i])) text += "/**/";
    text += pieces[i];
  }
  return text;
}

struct Walk {
  const ResolveEnv* env;
  bool needs_node = false;
};

bool walk_text(std::string_view text, Walk& w, std::vector<std::string>& pieces, int depth);

bool walk_range(TokenCursor in, Walk& w, std::vector<std::string>& pieces, int depth) {
  if (depth > 32) return false;
  const TokenList& list = in.list();
  const auto& toks = list.tokens();
  while (const Token* t = in.next_including_whitespace()) {
    switch (t->type) {
      case TokenType::Semicolon:
      case TokenType::BadUrl:
      case TokenType::BadString:
      case TokenType::CloseParen:
      case TokenType::CloseSquare:
      case TokenType::CloseCurly:
        return false;
      case TokenType::Delim:
        if (t->delim == '!') return false;
        pieces.emplace_back(list.source_of(*t));
        break;
      case TokenType::Dimension:
        if (ieq(t->text, "em")) {
          float size = w.env ? w.env->font_size : 1.0f;
          std::string px;
          append_f32(px, static_cast<float>(t->number) * size);
          px += "px";
          pieces.push_back(std::move(px));
        } else {
          pieces.emplace_back(list.source_of(*t));
        }
        break;
      case TokenType::Function: {
        TokenCursor inside = in.nested(*t);
        if (ieq(t->text, "env")) {
          bool comma = false;
          TokenCursor head = inside.until_comma(&comma);
          const Token* name_token = head.next();
          if (!name_token) return false;
          if (comma) w.needs_node = true;
          if (!w.env) {
            std::uint32_t end = t->block_end < toks.size()
                                    ? toks[t->block_end].end
                                    : static_cast<std::uint32_t>(list.source().size());
            pieces.emplace_back(list.source().substr(t->start, end - t->start));
            break;
          }
          std::string_view name =
              name_token->type == TokenType::Ident ? name_token->text : list.source_of(*name_token);
          auto classified = classify_env_name(name, head.next() != nullptr);
          if (auto* e = std::get_if<EnvName>(&classified)) {
            if (auto v = env_value(e->kind, e->index, *w.env)) {
              std::string px;
              append_f64(px, *v);
              px += "px";
              pieces.push_back(std::move(px));
              break;
            }
          }
          if (!comma) return false;
          if (!walk_text(env_fallback_source(inside, *t), w, pieces, depth + 1)) return false;
          break;
        }
        if (ieq(t->text, "var")) {
          w.needs_node = true;
          const Token* name = inside.next();
          if (!name || name->type != TokenType::Ident || name->text.size() <= 2 ||
              !name->text.starts_with("--"))
            return false;
          std::string fallback_text;
          bool has_fallback = false;
          if (const Token* after = inside.next()) {
            if (after->type != TokenType::Comma) return false;
            has_fallback = true;
            std::uint32_t from = inside.position() < toks.size()
                                     ? toks[inside.position()].start
                                     : static_cast<std::uint32_t>(list.source().size());
            std::uint32_t to = t->block_end < toks.size()
                                   ? toks[t->block_end].start
                                   : static_cast<std::uint32_t>(list.source().size());
            fallback_text = std::string(list.source().substr(from, to > from ? to - from : 0));
            Walk check{nullptr};
            std::vector<std::string> ignored;
            if (!walk_text(fallback_text, check, ignored, depth + 1)) return false;
          }
          if (!w.env) break;
          std::optional<std::string> value;
          CalcParsed probe =
              parse_calc_length(std::string("var(") + std::string(name->text) + ")", true);
          if (probe.ok && probe.node.kind != CalcNodeKind::Var) {
            auto v = probe.node.kind == CalcNodeKind::ObservationVar
                         ? observation_var_value(*w.env, probe.node)
                         : segment_var_value(*w.env, probe.node);
            if (v) {
              std::string px;
              append_f64(px, *v);
              px += "px";
              value = std::move(px);
            }
          } else if (const CustomProperty* p = find_custom_property(*w.env, name->text)) {
            std::string written;
            write_calc_length(*p->value, written);
            value = std::move(written);
          }
          if (!value) {
            if (!has_fallback) return false;
            value = fallback_text;
          }
          if (!walk_text(*value, w, pieces, depth + 1)) return false;
          break;
        }
        [[fallthrough]];
      }
      case TokenType::OpenParen:
      case TokenType::OpenSquare:
      case TokenType::OpenCurly: {
        pieces.emplace_back(list.source_of(*t));
        if (!walk_range(in.nested(*t), w, pieces, depth + 1)) return false;
        if (t->block_end < toks.size()) pieces.emplace_back(list.source_of(toks[t->block_end]));
        break;
      }
      default:
        pieces.emplace_back(list.source_of(*t));
        break;
    }
  }
  return true;
}

bool walk_text(std::string_view text, Walk& w, std::vector<std::string>& pieces, int depth) {
  TokenList tokens(text);
  if (!tokens.ok()) return false;
  return walk_range(TokenCursor(tokens), w, pieces, depth);
}

}  // namespace

std::optional<Substituted> substitute_calc_text(std::string_view text, const ResolveEnv* env) {
  Walk w{env};
  std::vector<std::string> pieces;
  if (!walk_text(text, w, pieces, 0)) return std::nullopt;
  return Substituted{join_pieces(pieces), w.needs_node};
}

std::optional<StyleLength> substitute_style_vars(const CalcHandle& handle, const ResolveEnv& env) {
  if (std::holds_alternative<CalcNode>(handle->value)) {
    StyleLength same;
    same.tag = LengthTag::Calc;
    same.calc = handle;
    return same;
  }
  const auto& deferred = std::get<DeferredDeclaration>(handle->value);
  TokenList tokens(deferred.text);
  if (!tokens.ok()) return std::nullopt;
  std::vector<std::string> pieces;
  if (!rewrite_env(TokenCursor(tokens), env, pieces, 0)) return std::nullopt;
  std::string text = join_pieces(pieces);
  StyleInput input =
      ieq(trim_blanks(text), "auto") ? StyleInput::automatic() : StyleInput::text(text);
  StyleRecord scratch;
  if (!parse_style_value(scratch, deferred.property, input)) return std::nullopt;
  if (!scratch.declarations.empty()) return std::nullopt;
  StyleValue v = computed_property_value(scratch.style, deferred.property);
  if (v.tag != StyleValue::Tag::Length) return std::nullopt;
  return v.length;
}

}  // namespace kernel::style
