#include "host/svg-file/lower.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <unordered_map>

#include "base/ascii.h"
#include "base/fault.h"
#include "base/white_space.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/parser.h"
#include "kernel/style/tokenizer.h"
#include "num/decimal.h"

namespace svg_file {
namespace {

using kernel::style::TypefaceEntry;
namespace prop = kernel::style::prop;

bool in_set(NodeKind k, std::initializer_list<NodeKind> set) {
  for (NodeKind s : set)
    if (s == k) return true;
  return false;
}

bool is_container(NodeKind k) {
  using enum NodeKind;
  return in_set(k, {Svg, SvgGroup, SvgViewport, SvgDefs, SvgLinearGradient, SvgRadialGradient, SvgSymbol, SvgClipPath, SvgText,
                    SvgTSpan, SvgMarker, SvgMask, SvgPattern, SvgForeignObject, SvgFilter, SvgFe, View, Text, ScrollView, List,
                    Pressable, Control, Canvas});
}
bool is_conditional_kind(NodeKind k) {
  using enum NodeKind;
  return in_set(k, {Svg, SvgGroup, SvgPath, SvgPolyline, SvgPolygon, SvgCircle, SvgLine, SvgRect, SvgEllipse, SvgViewport,
                    SvgDefs, SvgUse, SvgSymbol, SvgText, SvgTSpan, SvgMask, SvgPattern});
}
bool is_drawn_kind(NodeKind k) {
  using enum NodeKind;
  if (kernel::arena::is_box_kind(k)) return true;
  return in_set(k, {SvgGroup, SvgPath, SvgPolyline, SvgPolygon, SvgCircle, SvgLine, SvgRect, SvgEllipse, SvgViewport, SvgUse,
                    SvgText});
}

constexpr std::string_view kNoPlace = "has no place in a picture";
constexpr std::string_view kAnimation =
    "animation inside an image is ignored (KDR 1011.001 \xC2\xA7"
    "3): the still values draw";

struct NameRow {
  std::string_view name;
  NodeKind kind;
};
constexpr std::array<NameRow, 24> kElementKinds = {{
    {"g", NodeKind::SvgGroup},
    {"a", NodeKind::SvgGroup},
    {"switch", NodeKind::SvgGroup},
    {"path", NodeKind::SvgPath},
    {"polyline", NodeKind::SvgPolyline},
    {"polygon", NodeKind::SvgPolygon},
    {"circle", NodeKind::SvgCircle},
    {"line", NodeKind::SvgLine},
    {"rect", NodeKind::SvgRect},
    {"ellipse", NodeKind::SvgEllipse},
    {"defs", NodeKind::SvgDefs},
    {"symbol", NodeKind::SvgSymbol},
    {"use", NodeKind::SvgUse},
    {"clipPath", NodeKind::SvgClipPath},
    {"mask", NodeKind::SvgMask},
    {"pattern", NodeKind::SvgPattern},
    {"marker", NodeKind::SvgMarker},
    {"linearGradient", NodeKind::SvgLinearGradient},
    {"radialGradient", NodeKind::SvgRadialGradient},
    {"stop", NodeKind::SvgStop},
    {"text", NodeKind::SvgText},
    {"tspan", NodeKind::SvgTSpan},
    {"filter", NodeKind::SvgFilter},
    {"svg", NodeKind::Svg},  // SvgViewport below the root
}};

struct DropRow {
  std::string_view name;
  std::string_view reason;  // empty: no notice
};
constexpr std::array<DropRow, 20> kDrops = {{
    {"", ""},
    {"desc", ""},
    {"title", ""},
    {"metadata", ""},
    {"style", ""},
    {"font", kNoPlace},
    {"font-face", kNoPlace},
    {"glyph", kNoPlace},
    {"cursor", kNoPlace},
    {"view", kNoPlace},
    {"image", "is dropped from an SVG image (an external reference): the file still draws"},
    {"script", "does not run in an image"},
    {"animate", kAnimation},
    {"animateMotion", kAnimation},
    {"animateTransform", kAnimation},
    {"set", kAnimation},
    {"mpath", kAnimation},
    {"discard", kAnimation},
    {"textPath", "`textPath` in an SVG image is not read yet: its text is dropped"},
    {"foreignObject", "`foreignObject` renders on the web only (KDR 1055.000 D13)"},
}};

bool has_attribute(const std::vector<std::pair<std::string, std::string>>& attrs, std::string_view name) {
  for (const auto& [n, v] : attrs)
    if (n == name) return true;
  return false;
}

std::string_view trimmed_id(const std::vector<std::pair<std::string, std::string>>& attrs) {
  std::string_view id;
  for (const auto& [n, v] : attrs)
    if (n == "id") id = v;
  return base::trim_white_space(id);
}

void compute_id_holders(LoweringContext& ctx, const std::vector<XmlEvent>& events) {
  ctx.id_holders.assign(events.size(), false);
  struct Open {
    std::size_t index;
    bool container;
  };
  std::vector<Open> stack;
  for (std::size_t i = 0; i < events.size();) {
    if (const auto* s = std::get_if<StartElement>(&events[i])) {
      const Classified c = classify_element(local_name(s->name), s->attributes, !stack.empty());
      if (c.dropped) {
        i = skip_element(events, i);
        continue;
      }
      if (!trimmed_id(s->attributes).empty()) ctx.id_holders[i] = true;
      if (s->self_closing) {
        if (ctx.id_holders[i] && !stack.empty() && stack.back().container) ctx.id_holders[stack.back().index] = true;
      } else {
        stack.push_back({i, is_container(c.kind)});
      }
    } else if (std::holds_alternative<EndElement>(events[i]) && !stack.empty()) {
      const Open done = stack.back();
      stack.pop_back();
      if (ctx.id_holders[done.index] && !stack.empty() && stack.back().container) ctx.id_holders[stack.back().index] = true;
    }
    ++i;
  }
  ctx.id_holders_ready = true;
}

// Cuts a value to 40 characters (code points), marking the cut.
std::string cut40(std::string_view value) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
    if (chars == 40) return std::string(value.substr(0, i)) + "\xE2\x80\xA6";
    ++chars;
  }
  return std::string(value);
}

std::optional<double> whole_finite_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto n = num::parse_f64(text);
  if (!n || !std::isfinite(*n)) return std::nullopt;
  return *n;
}

std::optional<std::int64_t> whole_integer(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  std::uint64_t magnitude = 0;
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const unsigned d = static_cast<unsigned>(text[i] - '0');
    if (magnitude > (limit - d) / 10) return std::nullopt;
    magnitude = magnitude * 10 + d;
  }
  if (negative) return magnitude == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

const std::unordered_map<std::string_view, std::uint16_t>& props_by_name() {
  static const auto* table = [] {
    auto* m = new std::unordered_map<std::string_view, std::uint16_t>();
    for (std::uint16_t k = 0; k < kernel::attributes::gen::kAttributeKeyCount; ++k) {
      const auto& row = kernel::attributes::gen::kAttributeRows[k];
      if (row.live && !row.name.empty()) m->emplace(row.name, k);
    }
    return m;
  }();
  return *table;
}

std::optional<std::uint16_t> prop_by_name(std::string_view name) {
  const auto& m = props_by_name();
  auto it = m.find(name);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

std::uint16_t required_prop(std::string_view name) {
  auto p = prop_by_name(name);
  if (!p) base::internal_fault("the kernel has the svg import's props");
  return *p;
}

struct ElementState {
  std::uint32_t id;
  std::string_view local;
  std::string_view name;
  std::uint64_t line;
  kernel::style::StyleRecord style;
  bool styled = false;
};

void set_prop(LoweringContext& ctx, std::uint32_t id, std::uint16_t prop, PropValue value) {
  ImportOp op;
  op.kind = ImportOpKind::SetProp;
  op.id = id;
  op.prop = prop;
  op.value = std::move(value);
  ctx.ops.push_back(std::move(op));
}

bool parse_into(ElementState& el, kernel::style::PropertyId property, const kernel::style::StyleInput& input) {
  if (!kernel::style::parse_style_value(el.style, property, input)) return false;
  el.styled = true;
  return true;
}

void not_drawn(LoweringContext& ctx, std::string_view name, std::string_view local) {
  ctx.notice(fmt::format("`{}` on `<{}>` is not an attribute this host draws", name, local));
}

void apply_font_family(LoweringContext& ctx, ElementState& el, std::string_view value) {
  if (auto list = read_family_list(value)) {
    std::size_t index = 0;
    while (index < ctx.families.size() && ctx.families[index] != *list) ++index;
    if (index == ctx.families.size()) ctx.families.push_back(std::move(*list));
    if (parse_into(el, prop::font_family, kernel::style::StyleInput::number(static_cast<double>(index + kFamilyListBase)))) return;
  } else if (parse_into(el, prop::font_family, kernel::style::StyleInput::text(value)) ||
             base::ascii_iequals(value, "inherit")) {
    return;
  }
  ctx.notice(fmt::format("`font-family=\"{}\"` on `<{}>` is not a font family list", cut40(value), el.local));
}

void apply_style_entry(LoweringContext& ctx, ElementState& el, std::string_view resolved, std::string_view name,
                       std::string_view value) {
  std::string snake(name);
  for (char& c : snake)
    if (c == '-') c = '_';
  if (snake == "color") snake = "text_color";
  if (snake == "mask") snake = "svg_mask";
  const auto property = kernel::style::property_by_name(snake);
  if (!property) return not_drawn(ctx, resolved, el.local);
  static constexpr std::array<std::string_view, 9> kGeometry = {"x", "y", "r", "rx", "ry", "cx", "cy", "width", "height"};
  bool geometry = false;
  for (std::string_view g : kGeometry) geometry = geometry || g == name;
  if (geometry) {
    if (auto n = whole_finite_number(value)) {
      if (parse_into(el, *property, kernel::style::StyleInput::number(*n))) return;
    } else if (value.ends_with('%')) {
      if (auto p = whole_finite_number(value.substr(0, value.size() - 1)))
        if (parse_into(el, *property, kernel::style::StyleInput::percent(*p))) return;
    }
  }
  if (parse_into(el, *property, kernel::style::StyleInput::text(value))) return;
  // Number-valued rows (opacity, stroke-miterlimit) take a plain number as one.
  if (auto n = whole_finite_number(value)) {
    parse_into(el, *property, kernel::style::StyleInput::number(*n));
    return;
  }
  ctx.notice(fmt::format("`{}=\"{}\"` on `<{}>` is not a value the row takes", resolved, cut40(value), el.local));
}

// Maps the element's resolved entries; answers the weight its children inherit.
int apply_entries(LoweringContext& ctx, ElementState& el, const AttributeMap& entries, int inherited_weight) {
  int weight = inherited_weight;
  const bool is_text = el.local == "text" || el.local == "tspan";
  const bool is_fe = el.local.starts_with("fe");
  const bool is_light = el.local.ends_with("Light");
  static constexpr std::array<std::string_view, 15> kPassedOver = {
      "class",     "lang",       "role",       "version",        "tabindex",          "xml:space",          "focusable",
      "data-name", "aria-label", "aria-hidden", "baseProfile",   "systemLanguage",    "requiredFeatures",   "requiredExtensions",
      "externalResourcesRequired"};
  for (const auto& [resolved, raw] : entries.entries()) {
    std::string value = normalise_entry(resolved, raw, inherited_weight);
    std::string_view name = resolved;
    if (is_text) {
      if (name == "x") name = "textX";
      else if (name == "y") name = "textY";
      else if (name == "dx") name = "textDx";
      else if (name == "dy") name = "textDy";
    }
    if (is_fe) {
      if (name == "dx") name = "feDx";
      else if (name == "dy") name = "feDy";
      else if (name == "scale") name = "feScale";
      else if (name == "order") name = "feOrder";
      else if (name == "radius") name = "feRadius";
      else if (is_light && name == "x") name = "lightX";
      else if (is_light && name == "y") name = "lightY";
      else if (is_light && name == "z") name = "lightZ";
    }
    bool passed = false;
    for (std::string_view p : kPassedOver) passed = passed || p == name;
    if (passed) continue;

    if (name == "font-weight") {
      const std::string lower = base::ascii_lower(base::trim_white_space(raw));
      if (lower == "bolder" || lower == "lighter") set_prop(ctx, el.id, required_prop("svgRelativeFontWeight"), lower);
      if (auto w = whole_integer(value); w && *w > 0 && *w <= 1000) weight = static_cast<int>(*w);
    }
    if (name == "href") {
      if (value.empty() || value == "#") continue;
      if (value.starts_with('#')) {
        set_prop(ctx, el.id, required_prop("href"), value);
      } else {
        ctx.notice(fmt::format("`{}` on `<{}>` is an external reference and is dropped from an SVG image", resolved, el.local));
      }
      continue;
    }
    if (auto key = prop_by_name(name)) {
      using kernel::attributes::AttributeKind;
      switch (static_cast<AttributeKind>(kernel::attributes::gen::kAttributeRows[*key].kind)) {
        case AttributeKind::Str:
          set_prop(ctx, el.id, *key, value);
          break;
        case AttributeKind::Bool:
          set_prop(ctx, el.id, *key, value == "true");
          break;
        case AttributeKind::Int:
          if (auto i = whole_integer(value)) set_prop(ctx, el.id, *key, *i);
          else not_drawn(ctx, resolved, el.local);
          break;
        case AttributeKind::Num:
          if (auto d = whole_finite_number(value)) set_prop(ctx, el.id, *key, *d);
          else not_drawn(ctx, resolved, el.local);
          break;
      }
      continue;
    }
    if (name == "font-family") {
      apply_font_family(ctx, el, value);
      continue;
    }
    apply_style_entry(ctx, el, resolved, name, value);
  }
  return weight;
}

std::uint32_t create_node(LoweringContext& ctx, NodeKind kind) {
  ImportOp op;
  op.kind = ImportOpKind::CreateView;
  op.id = ctx.next_id++;
  op.node_kind = kind;
  ctx.ops.push_back(std::move(op));
  return ctx.ops.back().id;
}

void set_children(LoweringContext& ctx, std::uint32_t id, std::vector<std::uint32_t> children) {
  ImportOp op;
  op.kind = ImportOpKind::SetChildren;
  op.id = id;
  op.children = std::move(children);
  ctx.ops.push_back(std::move(op));
}

std::unexpected<SvgImportError> too_many(std::uint64_t line) {
  return std::unexpected(SvgImportError{fmt::format("more than {} elements", kMaxLoweredElements), line});
}
std::unexpected<SvgImportError> too_deep(std::uint64_t line) {
  return std::unexpected(SvgImportError{fmt::format("elements nested deeper than {}", kMaxLoweredDepth), line});
}

std::expected<std::uint32_t, SvgImportError> anonymous_span(LoweringContext& ctx, std::string& run, std::size_t depth,
                                                             std::uint64_t line) {
  if (++ctx.element_count > kMaxLoweredElements) return too_many(line);
  if (depth > kMaxLoweredDepth) return too_deep(line);
  const std::uint32_t id = create_node(ctx, NodeKind::SvgTSpan);
  set_prop(ctx, id, required_prop("text"), std::move(run));
  run.clear();
  return id;
}

}  // namespace

std::size_t skip_element(const std::vector<XmlEvent>& events, std::size_t i) {
  const auto& start = std::get<StartElement>(events[i]);
  if (start.self_closing) return i + 1;
  std::size_t depth = 0;
  for (++i; i < events.size(); ++i) {
    if (const auto* s = std::get_if<StartElement>(&events[i])) {
      if (!s->self_closing) ++depth;
    } else if (std::holds_alternative<EndElement>(events[i])) {
      if (depth == 0) return i + 1;
      --depth;
    }
  }
  return events.size();
}

void LoweringContext::notice(std::string text) {
  if (notices.size() < kMaxNotices) notices.push_back(std::move(text));
}

std::string_view local_name(std::string_view name) {
  if (name.starts_with("svg:")) return name.substr(4);
  if (name.find(':') != std::string_view::npos) return {};
  return name;
}

Classified classify_element(std::string_view local, const std::vector<std::pair<std::string, std::string>>& attributes,
                            bool has_parent) {
  Classified c;
  bool found = false;
  for (const NameRow& row : kElementKinds) {
    if (row.name == local) {
      c.kind = row.kind == NodeKind::Svg && has_parent ? NodeKind::SvgViewport : row.kind;
      found = true;
      break;
    }
  }
  if (!found) {
    for (const DropRow& row : kDrops) {
      if (row.name == local) {
        c.dropped = true;
        c.reason = row.reason;
        return c;
      }
    }
    if (local.starts_with("fe")) {
      c.kind = NodeKind::SvgFe;
    } else {
      c.dropped = true;
      c.reason = "is not an SVG element this host draws";
      return c;
    }
  }
  if (is_conditional_kind(c.kind))
    c.conditional = has_attribute(attributes, "systemLanguage") || has_attribute(attributes, "requiredExtensions");
  return c;
}

std::expected<std::optional<Lowered>, SvgImportError> lower_element(LoweringContext& ctx, const std::vector<XmlEvent>& events,
                                                                   std::size_t& index, std::optional<ParentInfo> parent,
                                                                   std::size_t depth, int inherited_weight) {
  const auto& start = std::get<StartElement>(events[index]);
  const std::string_view local = local_name(start.name);
  if (++ctx.element_count > kMaxLoweredElements) return too_many(start.line);
  Classified c = classify_element(local, start.attributes, parent.has_value());
  if (c.dropped) {
    if (!c.reason.empty()) ctx.notice(fmt::format("line {}: `<{}>` {}", start.line, start.name, c.reason));
    index = skip_element(events, index);
    return std::nullopt;
  }
  if (parent && !is_container(parent->kind)) {
    const std::string_view parent_local = local_name(parent->name);
    ctx.notice(fmt::format("line {}: `<{}>` inside `<{}>` is not read, so a reference to it finds nothing: move it out of `<{}>`",
                           start.line, start.name, parent_local, parent_local));
    index = skip_element(events, index);
    return std::nullopt;
  }
  if (depth > kMaxLoweredDepth) return too_deep(start.line);
  const NodeKind kind = c.conditional && parent ? NodeKind::SvgDefs : c.kind;
  ElementState el{create_node(ctx, kind), local, start.name, start.line, {}, false};
  const Lowered result{el.id, kind, !c.conditional};
  if (!parent && c.conditional) {
    index = skip_element(events, index);
    return result;
  }
  const bool is_text = local == "text" || local == "tspan";
  if (is_text) ctx.has_text = true;

  auto entries = ctx.sheets.resolve_entries(start.attributes, local, start.line);
  if (!entries) return std::unexpected(entries.error());
  const int weight = apply_entries(ctx, el, *entries, inherited_weight);
  if (local == "symbol" || local == "marker" || local == "svg") {
    parse_into(el, prop::overflow_x, kernel::style::StyleInput::text("hidden"));
    parse_into(el, prop::overflow_y, kernel::style::StyleInput::text("hidden"));
  }
  if (el.styled) {
    ImportOp op;
    op.kind = ImportOpKind::SetStyle;
    op.id = el.id;
    op.style = std::make_shared<const kernel::style::StyleRecord>(std::move(el.style));
    ctx.ops.push_back(std::move(op));
  }
  if (local.starts_with("fe")) set_prop(ctx, el.id, required_prop("fe"), std::string(local));

  std::vector<std::uint32_t> children;
  if (start.self_closing) {
    ++index;
  } else {
    const bool is_switch = local == "switch";
    bool chosen = false;
    std::string run;
    std::size_t i = index + 1;
    for (;;) {
      if (i >= events.size()) base::internal_fault("the reader closes every element");
      if (const auto* text = std::get_if<CharacterData>(&events[i])) {
        if (is_text) run += text->text;
        ++i;
        continue;
      }
      if (std::holds_alternative<EndElement>(events[i])) {
        if (!run.empty()) {
          if (children.empty()) {
            set_prop(ctx, el.id, required_prop("text"), std::move(run));
          } else {
            auto span = anonymous_span(ctx, run, depth + 1, start.line);
            if (!span) return std::unexpected(span.error());
            children.push_back(*span);
          }
        }
        index = i + 1;
        break;
      }
      const auto& child = std::get<StartElement>(events[i]);
      if (is_text && !run.empty()) {
        auto span = anonymous_span(ctx, run, depth + 1, child.line);
        if (!span) return std::unexpected(span.error());
        children.push_back(*span);
      }
      const ParentInfo me{start.name, kind};
      if (is_switch && (chosen || has_attribute(child.attributes, "requiredFeatures"))) {
        if (!ctx.id_holders_ready) compute_id_holders(ctx, events);
        if (!ctx.id_holders[i]) {
          i = skip_element(events, i);
          continue;
        }
        const Classified cc = classify_element(local_name(child.name), child.attributes, true);
        if (!cc.dropped && is_drawn_kind(cc.conditional ? NodeKind::SvgDefs : cc.kind)) {
          if (++ctx.element_count > kMaxLoweredElements) return too_many(child.line);
          if (depth + 1 > kMaxLoweredDepth) return too_deep(child.line);
          const std::uint32_t wrapper = create_node(ctx, NodeKind::SvgDefs);
          auto inner = lower_element(ctx, events, i, ParentInfo{"defs", NodeKind::SvgDefs}, depth + 2, weight);
          if (!inner) return std::unexpected(inner.error());
          if (*inner) set_children(ctx, wrapper, {(*inner)->id});
          children.push_back(wrapper);
        } else {
          auto inner = lower_element(ctx, events, i, me, depth + 1, weight);
          if (!inner) return std::unexpected(inner.error());
          if (*inner) children.push_back((*inner)->id);
        }
        continue;
      }
      auto lowered = lower_element(ctx, events, i, me, depth + 1, weight);
      if (!lowered) return std::unexpected(lowered.error());
      if (*lowered) {
        children.push_back((*lowered)->id);
        if (is_switch && (*lowered)->drawn) chosen = true;
      }
    }
  }
  if (!children.empty()) set_children(ctx, el.id, std::move(children));
  return result;
}

std::optional<std::vector<TypefaceEntry>> read_family_list(std::string_view value) {
  static constexpr std::array<std::string_view, 6> kWide = {"initial", "inherit", "unset", "default", "revert", "revert-layer"};
  const std::string_view trimmed = base::trim_white_space(value);
  for (std::string_view w : kWide)
    if (base::ascii_iequals(trimmed, w)) return std::nullopt;
  kernel::style::TokenList tokens(trimmed);
  if (!tokens.ok()) return std::nullopt;
  kernel::style::TokenCursor cursor(tokens);
  std::vector<TypefaceEntry> out;
  using kernel::style::TokenType;
  for (;;) {
    bool comma = false;
    kernel::style::TokenCursor item = cursor.until_comma(&comma);
    const kernel::style::Token* t = item.next();
    if (!t) return std::nullopt;
    if (t->type == TokenType::String) {
      if (item.next()) return std::nullopt;
      out.push_back({true, std::string(t->text)});
    } else if (t->type == TokenType::Ident) {
      std::string words(t->text);
      while (const kernel::style::Token* more = item.next()) {
        if (more->type != TokenType::Ident) return std::nullopt;
        words += ' ';
        words += more->text;
      }
      if (out.empty() && base::ascii_iequals(words, "-apple-system")) words = "system-ui";
      auto entry = kernel::style::read_typeface_list(words);
      if (entry.size() != 1) return std::nullopt;
      out.push_back(std::move(entry.front()));
    } else {
      return std::nullopt;
    }
    if (out.size() > 64) return std::nullopt;
    if (!comma) break;
  }
  return out;
}

}  // namespace svg_file
