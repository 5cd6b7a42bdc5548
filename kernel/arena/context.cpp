#include "kernel/arena/context.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/fault.h"
#include "kernel/arena/lower.h"
#include "kernel/arena/sources.h"
#include "kernel/arena/style_copy.h"
#include "kernel/style/calc_parse.h"
#include "kernel/style/resolve.h"

namespace kernel::arena {

namespace prop = kernel::style::prop;

namespace {

constexpr std::string_view kReservedPrefix = "--loram-";

bool is_custom_name(std::string_view name) {
  return name.size() >= 3 && name.starts_with("--") && !name.starts_with(kReservedPrefix);
}

void add_name(std::vector<std::shared_ptr<const std::string>>& names, std::string_view name) {
  for (const auto& n : names)
    if (*n == name) return;
  names.push_back(std::make_shared<const std::string>(name));
}

// The reserved reference a var() name stands for, as the length grammar
// reads it: an observation, a native target's safe area or a viewport
// segment; a Var node for any other name.
std::optional<style::CalcNode> reserved_reference(std::string_view name) {
  style::CalcParsed p = style::parse_calc_length("var(" + std::string(name) + ")", false);
  if (!p.ok) return std::nullopt;
  return p.node;
}

template <typename F>
void for_each_declared(const style::StyleRecord& s, const style::PropertySet* filter, F&& f) {
  for (unsigned w = 0; w < 6; ++w) {
    std::uint64_t bits = s.declared.words[w] & (filter ? filter->words[w] : ~std::uint64_t{0});
    for (; bits; bits &= bits - 1) {
      auto id = static_cast<style::PropertyId>(w * 64 + static_cast<unsigned>(std::countr_zero(bits)));
      if (id < style::kPropertyCount) f(id);
    }
  }
}

// The expressions among a property's computed lengths.
template <typename F>
void for_each_expression(const style::StyleRecord& s, style::PropertyId p, F&& f) {
  const style::Field& field = style::read_field(s.style, p);
  if (const auto* l = std::get_if<style::StyleLength>(&field)) {
    if (l->tag == style::LengthTag::Calc && l->calc) f(l->calc);
  } else if (const auto* pair = std::get_if<style::LengthPair>(&field)) {
    if (pair->deferred) {
      f(pair->deferred);
      return;
    }
    for (const style::StyleLength* l : {&pair->x, &pair->y})
      if (l->tag == style::LengthTag::Calc && l->calc) f(l->calc);
  }
}

bool is_container_length(const style::StyleLength& l) {
  return l.tag == style::LengthTag::Relative && l.b0 >= 10 && l.b0 <= 15;
}

bool expression_needs_context(const style::CalcHandle& e) {
  if (value_has_custom_refs(e) || value_has_observation_refs(e) ||
      style::calc_uses_container_units(e))
    return true;
  if (const auto* node = std::get_if<style::CalcNode>(&e->value))
    return style::style_value_any(*node, [](const style::CalcNode& n) {
      return n.kind == style::CalcNodeKind::SegmentVar;
    });
  bool segment = false;
  visit_var_references(std::get<style::DeferredDeclaration>(e->value).text, [&](std::string_view n) {
    auto r = reserved_reference(n);
    segment = segment || (r && r->kind == style::CalcNodeKind::SegmentVar);
  });
  return segment;
}

style::StyleLength default_font_size() {
  const style::Field& f = style::read_field(style::ComputedStyle{}, prop::font_size);
  if (const auto* n = std::get_if<float>(&f)) return style::StyleLength::px(*n);
  return style::StyleLength::px(16);
}

float font_size_of(const style::StyleRecord& r) {
  const style::Field& f = style::read_field(r.style, prop::font_size);
  if (const auto* n = std::get_if<float>(&f)) return *n;
  return default_font_size().value;
}

}  // namespace

const style::PropertySet& length_property_set() {
  static const style::PropertySet set = [] {
    style::PropertySet s;
    const style::ComputedStyle defaults;
    for (unsigned p = 0; p < style::kPropertyCount; ++p) {
      const style::Field& f = style::read_field(defaults, static_cast<style::PropertyId>(p));
      if (std::holds_alternative<style::StyleLength>(f) || std::holds_alternative<style::LengthPair>(f))
        s.set(static_cast<style::PropertyId>(p));
    }
    return s;
  }();
  return set;
}

bool value_has_custom_refs(const style::CalcHandle& e) {
  if (!e) return false;
  if (const auto* node = std::get_if<style::CalcNode>(&e->value))
    return style::style_value_any(*node, [](const style::CalcNode& n) {
      return n.kind == style::CalcNodeKind::Var;
    });
  bool found = false;
  visit_var_references(std::get<style::DeferredDeclaration>(e->value).text,
                       [&](std::string_view n) { found = found || is_custom_name(n); });
  return found;
}

bool value_has_observation_refs(const style::CalcHandle& e) {
  if (!e) return false;
  if (const auto* node = std::get_if<style::CalcNode>(&e->value))
    return style::style_value_any(*node, [](const style::CalcNode& n) {
      return n.kind == style::CalcNodeKind::Env || n.kind == style::CalcNodeKind::ObservationVar;
    });
  bool found = false;
  visit_var_references(std::get<style::DeferredDeclaration>(e->value).text, [&](std::string_view n) {
    if (!n.starts_with(kReservedPrefix)) return;
    auto r = reserved_reference(n);
    found = found || (r && r->kind == style::CalcNodeKind::ObservationVar);
  });
  return found;
}

void collect_style_variable_refs(const style::StyleRecord& s,
                                 std::vector<std::shared_ptr<const std::string>>& names) {
  for_each_declared(s, nullptr, [&](style::PropertyId p) {
    for_each_expression(s, p, [&](const style::CalcHandle& e) {
      if (const auto* node = std::get_if<style::CalcNode>(&e->value)) {
        std::vector<std::shared_ptr<const std::string>> found;
        collect_value_variable_refs(*node, found);
        for (const auto& n : found)
          if (is_custom_name(*n)) add_name(names, *n);
      } else {
        visit_var_references(std::get<style::DeferredDeclaration>(e->value).text,
                             [&](std::string_view n) {
                               if (is_custom_name(n)) add_name(names, n);
                             });
      }
    });
  });
}

std::shared_ptr<const style::StyleRecord> effective_style_for(const Arena& arena, std::uint32_t slot) {
  std::shared_ptr<const style::StyleRecord> current = arena.style_ref_of(slot);
  std::shared_ptr<style::StyleRecord> owned;
  auto make_owned = [&]() -> style::StyleRecord& {
    if (!owned) {
      owned = std::make_shared<style::StyleRecord>(*current);
      current = owned;
    }
    return *owned;
  };
  const style::PropertySet& held = arena.style_of(slot).second;
  DefaultRecords overlays = default_records_for(arena, slot, kDefaultMenu);
  if (const style::StyleRecord* menu = overlays.records[0]) {
    style::PropertySet mask;
    for (int i = 0; i < 6; ++i)
      mask.words[i] = menu->declared.words[i] & ~current->declared.words[i] & ~held.words[i];
    if (std::any_of(std::begin(mask.words), std::end(mask.words), [](auto w) { return w != 0; }))
      copy_set_properties(make_owned(), *menu, mask);
  }
  auto square = std::lower_bound(arena.square_sizes.begin(), arena.square_sizes.end(), slot,
                                 [](const auto& e, std::uint32_t s) { return e.first < s; });
  if (square != arena.square_sizes.end() && square->first == slot) {
    float base = arena.root_font_size_override
                     ? *arena.root_font_size_override
                     : (arena.root_defaults ? font_size_of(*arena.root_defaults) : default_font_size().value);
    float factor = base * kSquareSizeFactor;
    std::vector<style::Declaration> rems;
    for (const style::Declaration& d : current->declarations)
      if (d.property != prop::font_size && d.value.tag == style::DeclaredValue::Relative &&
          d.value.relative.kind == style::RelativeLength::Rem)
        rems.push_back(d);
    for (const style::Declaration& d : rems)
      override_property_number(make_owned(), d.property, factor * d.value.relative.value);
  }
  return current;
}

bool style_needs_own_context(const style::StyleRecord& s) {
  bool needs = false;
  for_each_declared(s, &length_property_set(), [&](style::PropertyId p) {
    if (needs) return;
    const style::Field& f = style::read_field(s.style, p);
    if (const auto* l = std::get_if<style::StyleLength>(&f)) {
      needs = is_container_length(*l);
    } else if (const auto* pair = std::get_if<style::LengthPair>(&f)) {
      needs = is_container_length(pair->x) || is_container_length(pair->y);
    }
    if (!needs)
      for_each_expression(s, p, [&](const style::CalcHandle& e) {
        needs = needs || expression_needs_context(e);
      });
  });
  return needs;
}

ContextRef length_context_for_style(const Arena& arena, std::uint32_t slot,
                                    const style::StyleRecord& effective) {
  if (style_needs_own_context(effective) || effective.declared.has(prop::object_position))
    return ContextRef::owned(build_length_context(arena, slot, true, slot));
  return ContextRef::borrowed(arena.base_context);
}

ContextRef length_context_for(const Arena& arena, std::uint32_t slot) {
  auto effective = effective_style_for(arena, slot);
  return length_context_for_style(arena, slot, *effective);
}

LengthContext build_length_context(const Arena& arena, std::uint32_t slot, bool look_up_container,
                                   std::uint32_t container_start) {
  LengthContext cx = arena.base_context;
  cx.env.font_size = font_size_of(style_source_for_property(arena, slot, prop::font_size));
  std::vector<std::shared_ptr<const std::string>> names;
  collect_style_variable_refs(*effective_style_for(arena, slot), names);
  cx.variables.clear();
  cx.env.custom_properties.clear();
  if (!names.empty()) {
    CustomPropertyWalk walk(arena);
    std::vector<std::optional<CustomPropertyKey>> owners;
    for (const auto& n : names) owners.push_back(walk.resolve_style_variable(slot, *n));
    if (!walk.overflow()) {
      cx.variables.reserve(4);
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (!owners[i]) continue;
        CustomPropertyValue v = read_custom_property(walk, *owners[i]);
        if (!v.value && !v.outside) continue;
        std::uint8_t flags = v.outside ? 1 : 0;
        cx.variables.push_back(ContextVariable{names[i], flags});
        style::CustomProperty cp{names[i], std::nullopt};
        if (v.value) cp.value = style::style_length_to_calc(*v.value);
        cx.env.custom_properties.push_back(std::move(cp));
      }
    }
  }
  cx.env.observed = arena.observations_of(slot);
  cx.env.right_to_left = arena.is_right_to_left(slot);
  if (arena.container_query_nodes.contains(slot)) {
    cx.env.has_container = true;
    std::pair<float, float> size =
        look_up_container
            ? container_size_for(arena, container_start)
            : std::pair(cx.env.viewport_override ? cx.env.override_width : cx.env.viewport_width,
                        cx.env.viewport_override ? cx.env.override_height : cx.env.viewport_height);
    cx.env.container_width = size.first;
    cx.env.container_height = size.second;
  }
  return cx;
}

namespace {

template <typename A>
std::pair<float, float> container_size(A& arena, std::uint32_t start, bool note) {
  std::optional<float> width, height;
  for (std::optional<std::uint32_t> m = start; m && !(width && height); m = arena.parent_of(*m)) {
    auto* bar = bar_record_of(arena, *m);
    if (!bar || bar->content_placement.is_none() || arena.excluded_bars.contains(*m)) continue;
    // The bar's box from the last layout, less its children's insets.
    const Rect& box = arena.rect_of(*m);
    std::optional<float> w = std::max(box.width - (bar->child_insets[1] + bar->child_insets[3]), 0.0f);
    std::optional<float> h = std::max(box.height - (bar->child_insets[0] + bar->child_insets[2]), 0.0f);
    if constexpr (!std::is_const_v<A>) {
      if (note && (w != bar->noted_width || h != bar->noted_height)) bar->container_changed = 1;
    }
    if (!width) width = w;
    if (!height) height = h;
  }
  const style::ResolveEnv& env = arena.base_context.env;
  float vw = env.viewport_override ? env.override_width : env.viewport_width;
  float vh = env.viewport_override ? env.override_height : env.viewport_height;
  return {width.value_or(vw), height.value_or(vh)};
}

}  // namespace

std::pair<float, float> container_size_for(Arena& arena, std::uint32_t start) {
  return container_size(arena, start, true);
}
std::pair<float, float> container_size_for(const Arena& arena, std::uint32_t start) {
  return container_size(arena, start, false);
}

}  // namespace kernel::arena
