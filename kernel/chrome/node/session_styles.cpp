#include "kernel/chrome/node/session_styles.h"

#include "base/fault.h"
#include "kernel/arena/controls.h"
#include "kernel/style/schema.gen.h"

namespace kernel::chrome {

namespace prop = kernel::style::prop;
using arena::ControlFontRow;
using arena::ControlFonts;

namespace {

std::uint8_t role_index(std::string_view name) {
  for (std::uint8_t i = 0; i < std::size(style::kColorRoles); ++i)
    if (style::kColorRoles[i].name == name) return i;
  base::internal_fault("schema role");
}

void set_number(style::StyleRecord& r, style::PropertyId p, double v) {
  style::Field& f = style::write_field(r.style, p);
  if (std::holds_alternative<float>(f))
    f = static_cast<float>(v);
  else if (std::holds_alternative<std::uint32_t>(f))
    f = static_cast<std::uint32_t>(v);
  else if (std::holds_alternative<std::int32_t>(f))
    f = static_cast<std::int32_t>(v);
  else if (std::holds_alternative<style::Keyword>(f))
    f = style::Keyword{static_cast<std::uint8_t>(v)};
  else
    base::internal_fault("control font field");
}

const ControlFontRow& sized(const std::optional<ControlFonts::BySize>& group, std::size_t size,
                            const ControlFontRow& fallback) {
  if (group && size < 4 && (*group)[size]) return *(*group)[size];
  return fallback;
}

}  // namespace

const style::PropertySet& control_text_properties() {
  static const style::PropertySet set = [] {
    style::PropertySet s;
    for (style::PropertyId p :
         {prop::font_size, prop::font_weight, prop::font_style, prop::font_family, prop::text_align,
          prop::line_height, prop::letter_spacing, prop::text_color, prop::text_transform,
          prop::text_shadow, prop::text_indent, prop::font_stretch, prop::font_variation_settings,
          prop::font_optical_sizing})
      s.set(p);
    return s;
  }();
  return set;
}

style::StyleRecord control_font_style(const ControlFontRow& row) {
  style::StyleRecord r;
  set_number(r, prop::font_family, row.family);
  set_number(r, prop::font_size, row.size);
  set_number(r, prop::font_weight, row.weight);
  set_number(r, prop::font_style, row.italic);
  style::write_field(r.style, prop::text_color) = style::Color::role(role_index("FieldText"));
  r.declared = control_text_properties();
  return r;
}

namespace {

std::shared_ptr<const style::StyleRecord> button_style(const ControlFontRow& row, bool menu_like) {
  style::StyleRecord r = control_font_style(row);
  set_number(r, prop::text_align, 1);  // center
  r.declared.set(prop::white_space);
  style::write_field(r.style, prop::text_color) = style::Color::role(role_index("ButtonText"));
  if (menu_like) r.declared.clear(prop::text_transform);
  return std::make_shared<const style::StyleRecord>(std::move(r));
}

}  // namespace

void clear_value_cache(arena::Arena& a) { a.custom_property_memo().clear(); }

void install_session_styles(arena::Arena& a, arena::StyleSession session) {
  a.session = std::move(session);
  // Nothing computed from the previous session survives.
  clear_value_cache(a);
  const ControlFonts* f = a.session.fonts.get();
  if (f && f->base) {
    const ControlFonts::Base& base = *f->base;
    std::vector<arena::StyleRef> table;
    table.reserve(18);
    table.push_back(std::make_shared<const style::StyleRecord>(control_font_style(base.field)));
    for (std::size_t s = 0; s < 4; ++s)
      table.push_back(std::make_shared<const style::StyleRecord>(
          control_font_style(sized(f->field_sizes, s, base.field))));
    table.push_back(std::make_shared<const style::StyleRecord>(control_font_style(base.text_area)));
    for (std::size_t s = 0; s < 4; ++s) table.push_back(button_style(sized(f->button_sizes, s, base.button), false));
    for (std::size_t s = 0; s < 4; ++s) table.push_back(button_style(sized(f->button_sizes, s, base.button), true));
    for (std::size_t s = 0; s < 4; ++s) {
      style::StyleRecord r;
      set_number(r, prop::font_size, sized(f->field_sizes, s, base.field).size);
      r.declared.set(prop::font_size);
      table.push_back(std::make_shared<const style::StyleRecord>(std::move(r)));
    }
    a.control_text_records = std::move(table);
  } else {
    a.control_text_records.reset();
  }
  if (f && f->bar) {
    style::StyleRecord r;
    set_number(r, prop::font_family, f->bar->family);
    set_number(r, prop::font_size, f->bar->size);
    set_number(r, prop::font_weight, f->bar->weight);
    set_number(r, prop::font_style, f->bar->italic);
    style::write_field(r.style, prop::text_color) = style::Color::role(role_index("label"));
    for (style::PropertyId p : {prop::font_size, prop::font_weight, prop::font_style, prop::font_family,
                                prop::line_height, prop::letter_spacing, prop::text_color,
                                prop::text_transform, prop::color_scheme, prop::font_stretch,
                                prop::font_variation_settings, prop::font_optical_sizing})
      r.declared.set(p);
    a.bar_text_record = std::make_shared<const style::StyleRecord>(std::move(r));
  } else {
    a.bar_text_record.reset();
  }
}

std::optional<ControlFontRow> control_font_row(const arena::Arena& a, std::uint32_t slot) {
  const ControlFonts* f = a.session.fonts.get();
  if (!f || !f->base) return std::nullopt;
  const style::StyleRecord& own = a.style_of(slot);
  std::size_t size = arena::computed_keyword(own, prop::control_size);
  if (arena::node_control_kind_of(a, slot) == arena::ControlKind::Button) {
    if (!f->button_sizes) return f->base->button;
    return sized(f->button_sizes, size, f->base->button);
  }
  if (arena::is_native_text_input(a, slot)) {
    if (arena::text_input_kind(a.attributes_of(slot)) == 3) return f->base->text_area;
    if (!own.declared.has(prop::control_size) || !f->field_sizes) return f->base->field;
    return sized(f->field_sizes, size, f->base->field);
  }
  if (!f->field_sizes || !own.declared.has(prop::control_size) || !arena::is_native_control(a, slot))
    return std::nullopt;
  return sized(f->field_sizes, size, f->base->field);
}

}  // namespace kernel::chrome
