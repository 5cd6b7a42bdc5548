#include "kernel/chrome/builtin_styles.h"

#include <array>
#include <charconv>
#include <mutex>
#include <string>
#include <string_view>

#include "base/fault.h"
#include "kernel/chrome/schema.h"
#include "kernel/style/named_colors.h"
#include "kernel/style/parser.h"

namespace kernel::chrome {

namespace prop = kernel::style::prop;
using style::PropertyId;

namespace {

struct Decl {
  PropertyId property;
  std::string_view text;
};

// A text that reads wholly as a number is given as pixels; anything else as
// text. A refusal is a mismatch between these lists and the parser.
void apply(style::StyleRecord& r, const Decl& d, std::string_view what) {
  double number = 0;
  auto [end, ec] = std::from_chars(d.text.data(), d.text.data() + d.text.size(), number);
  style::StyleInput input = (ec == std::errc() && end == d.text.data() + d.text.size())
                                ? style::StyleInput::number(number)
                                : style::StyleInput::text(d.text);
  auto ok = style::parse_style_value(r, d.property, input);
  if (!ok) base::internal_fault(std::string(what) + ": " + style::style_error_debug(ok.error()));
}

void apply_all(style::StyleRecord& r, std::initializer_list<Decl> decls, std::string_view what) {
  for (const Decl& d : decls) apply(r, d, what);
}

void four(style::StyleRecord& r, std::array<PropertyId, 4> props, std::string_view text,
          std::string_view what) {
  for (PropertyId p : props) apply(r, {p, text}, what);
}

constexpr std::array<PropertyId, 4> kPadding = {prop::padding_top, prop::padding_right,
                                                prop::padding_bottom, prop::padding_left};
constexpr std::array<PropertyId, 4> kRadius = {
    prop::border_radius_top_left, prop::border_radius_top_right, prop::border_radius_bottom_right,
    prop::border_radius_bottom_left};

void alert_shadow(style::StyleRecord& r, std::uint16_t y_row, std::uint16_t blur_row,
                  std::uint16_t alpha_row) {
  style::BoxShadow s;
  s.color = style::Color::from_rgba(schema_alpha(alpha_row));  // black with that alpha
  s.offset_y = schema_metric_px(y_row, 3);
  s.blur = schema_metric_px(blur_row, 3);
  style::write_field(r.style, prop::box_shadow) = style::BoxShadowList{{s}};
  r.declared.set(prop::box_shadow);
}

void alert_rounded_shadow(style::StyleRecord& r, std::uint16_t y, std::uint16_t blur,
                          std::uint16_t alpha) {
  four(r, kRadius, "12", "alert metric");
  alert_shadow(r, y, blur, alpha);
}

void raised(style::StyleRecord& r) {
  alert_rounded_shadow(r, schema_row::kRaisedShadowY, schema_row::kRaisedShadowBlur,
                       schema_row::kRaisedShadowAlpha);
}
void modal(style::StyleRecord& r, bool rounded) {
  if (rounded)
    alert_rounded_shadow(r, schema_row::kModalShadowY, schema_row::kModalShadowBlur,
                         schema_row::kModalShadowAlpha);
  else
    alert_shadow(r, schema_row::kModalShadowY, schema_row::kModalShadowBlur,
                 schema_row::kModalShadowAlpha);
}

style::StyleRecord build(BuiltinStyle which);

// Built once each; a style with a base builds its base first.
const style::StyleRecord& get(BuiltinStyle which) {
  static std::array<std::once_flag, kBuiltinStyleCount> once;
  static std::array<const style::StyleRecord*, kBuiltinStyleCount> built{};
  auto i = static_cast<std::size_t>(which);
  std::call_once(once[i], [&] { built[i] = new style::StyleRecord(build(which)); });
  return *built[i];
}

style::StyleRecord based_on(BuiltinStyle base) {
  return get(base);  // the declaration list copied, the blocks shared until written
}

style::StyleRecord build(BuiltinStyle which) {
  using B = BuiltinStyle;
  style::StyleRecord r;
  constexpr std::string_view row = "alert CSS row";
  constexpr std::string_view metric = "alert metric";
  switch (which) {
    case B::AlertCard:
      apply_all(r,
                {{prop::overflow_x, "auto"},
                 {prop::overflow_y, "auto"},
                 {prop::background_color, "-loram-tertiary-grouped-background"},
                 {prop::text_color, "-loram-label"}},
                row);
      four(r, kPadding, "24", row);
      four(r, kRadius, "28", row);
      break;
    case B::AlertPanel:
      apply_all(r,
                {{prop::overflow_x, "auto"},
                 {prop::overflow_y, "auto"},
                 {prop::background_color, "-loram-secondary-grouped-background"},
                 {prop::text_color, "-loram-label"}},
                row);
      break;
    case B::AlertPanelRaised:
      r = based_on(B::AlertPanel);
      apply_all(r, {{prop::margin_top, "4"}, {prop::margin_bottom, "4"}}, metric);
      raised(r);
      break;
    case B::AlertPanelModal:
      r = based_on(B::AlertPanel);
      four(r, kPadding, "1em", row);
      modal(r, true);
      break;
    case B::AlertSpacedScroll:
      apply_all(r,
                {{prop::overflow_x, "auto"},
                 {prop::overflow_y, "auto"},
                 {prop::margin_top, "4"},
                 {prop::margin_bottom, "4"}},
                row);
      break;
    case B::AlertSurface:
      apply_all(r,
                {{prop::display, "flex"},
                 {prop::flex_wrap, "wrap"},
                 {prop::box_sizing, "border-box"},
                 {prop::text_align, "start"},
                 {prop::background_color, "-loram-secondary-grouped-background"},
                 {prop::text_color, "-loram-label"},
                 {prop::overflow_x, "auto"},
                 {prop::overflow_y, "auto"}},
                row);
      four(r, kPadding, "24", metric);
      four(r, kRadius, "12", metric);
      apply_all(r, {{prop::row_gap, "8"}, {prop::column_gap, "12"}}, metric);
      modal(r, false);
      break;
    case B::AlertSurfaceColumn:
      r = based_on(B::AlertSurface);
      apply_all(r, {{prop::flex_direction, "column"}, {prop::flex_wrap, "nowrap"}}, row);
      break;
    case B::AlertFill:
      apply_all(r, {{prop::flex_grow, "1"}, {prop::flex_shrink, "1"}, {prop::flex_basis, "0%"}},
                row);
      break;
    case B::AlertMessage:
      apply_all(r, {{prop::flex_basis, "100%"}, {prop::text_color, "-loram-secondary-label"}},
                row);
      break;
    case B::AlertMessageSpaced:
      r = based_on(B::AlertMessage);
      apply(r, {prop::margin_bottom, "16"}, metric);
      break;
    case B::AlertDetail:
      apply_all(r, {{prop::flex_shrink, "0"}, {prop::text_color, "-loram-secondary-label"}}, row);
      break;
    case B::AlertSecondaryText:
      apply(r, {prop::text_color, "-loram-secondary-label"}, row);
      break;
    case B::AlertScroll:
      apply_all(r,
                {{prop::flex_grow, "0"},
                 {prop::flex_shrink, "1"},
                 {prop::min_height, "0"},
                 {prop::overflow_x, "auto"},
                 {prop::overflow_y, "auto"}},
                row);
      apply(r, {prop::row_gap, "8"}, metric);
      break;
    case B::AlertScrollInset:
      r = based_on(B::AlertScroll);
      apply(r, {prop::padding_right, "8"}, metric);
      break;
    case B::AlertActions:
      apply_all(r, {{prop::flex_shrink, "0"}, {prop::flex_wrap, "wrap"}}, row);
      apply_all(r, {{prop::row_gap, "8"}, {prop::column_gap, "12"}}, metric);
      break;
    case B::AlertActionsSpaced:
      r = based_on(B::AlertActions);
      apply(r, {prop::margin_top, "16"}, metric);
      break;
    case B::MenuInset:
      break;  // the style library's shared record, see builtin_style()
    case B::TextInputReset:
      // Declared without a value: these take their initial values instead of
      // inheriting them.
      for (PropertyId p : {prop::text_align, prop::text_transform, prop::text_shadow, prop::text_indent})
        r.declared.set(p);
      break;
    case B::ControlTextReset:
      r = based_on(B::TextInputReset);
      apply(r, {prop::text_align, "center"}, "control text reset");
      apply(r, {prop::white_space, "normal"}, "control text reset");
      r.declarations.clear();
      break;
    case B::MenuControlTextReset:
      r = based_on(B::ControlTextReset);
      r.declared.clear(prop::text_transform);
      break;
  }
  return r;
}

constexpr std::array<BuiltinStyle, 15> kChromePartStyles = {
    BuiltinStyle::AlertCard,          BuiltinStyle::AlertPanelRaised,
    BuiltinStyle::AlertPanelModal,    BuiltinStyle::AlertSpacedScroll,
    BuiltinStyle::AlertSurface,       BuiltinStyle::AlertSurfaceColumn,
    BuiltinStyle::AlertFill,          BuiltinStyle::AlertMessage,
    BuiltinStyle::AlertMessageSpaced, BuiltinStyle::AlertDetail,
    BuiltinStyle::AlertSecondaryText, BuiltinStyle::AlertScrollInset,
    BuiltinStyle::AlertActions,       BuiltinStyle::AlertActionsSpaced,
    BuiltinStyle::MenuInset,
};

}  // namespace

const style::StyleRecord& builtin_style(BuiltinStyle which) {
  base::check(static_cast<unsigned>(which) < kBuiltinStyleCount, "built-in style past the table");
  // The menu inset is one record for the whole program, kept with the
  // style library's other shared records.
  if (which == BuiltinStyle::MenuInset) return style::menu_inset_record();
  return get(which);
}

std::span<const BuiltinStyle> chrome_part_styles() {
  return kChromePartStyles;
}

const style::PropertySet& chrome_part_properties() {
  static const style::PropertySet set = [] {
    style::PropertySet s;
    for (BuiltinStyle b : kChromePartStyles)
      for (int i = 0; i < 6; ++i) s.words[i] |= builtin_style(b).declared.words[i];
    return s;
  }();
  return set;
}

}  // namespace kernel::chrome
