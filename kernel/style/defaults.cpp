#include "kernel/style/defaults.h"

#include <cmath>
#include <limits>
#include <string>

#include "kernel/style/color_text.h"
#include "kernel/style/named_colors.h"
#include "kernel/style/numtext.h"
#include "kernel/style/text_util.h"

namespace kernel::style {

const NamedDefaultRow* find_named_default(std::string_view name) {
  for (const auto& row : kNamedDefaults)
    if (row.name == name) return &row;
  return nullptr;
}

const DefaultValue& default_value_for_variant(const NamedDefaultRow& row, DesignVariant variant) {
  if (variant == DesignVariant::Default) return row.fallback;
  if (variant == DesignVariant::Ios) return row.ios;
  return row.mac;
}

std::optional<StyleInput> default_to_raw_value(PropertyId property, const DefaultValue& value) {
  if (value.kind == 0) return StyleInput::number(value.number);
  if (value.kind != 1) return std::nullopt;
  std::string_view t = value.text;
  if (t.empty()) return StyleInput::text("");
  if (t == "auto" && property_value_kind(property) == ValueKind::Length)
    return StyleInput::automatic();
  if (t == "unset") return std::nullopt;
  if (t.back() == '%') {
    std::string_view number = t.substr(0, t.size() - 1);
    std::string_view body = number;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
    if (ieq(body, "inf") || ieq(body, "infinity"))
      return StyleInput::percent(number[0] == '-' ? -INFINITY : INFINITY);
    if (ieq(body, "nan")) return StyleInput::percent(std::numeric_limits<double>::quiet_NaN());
    if (auto v = decimal_value(number)) return StyleInput::percent(*v);
  }
  return StyleInput::text(t);
}

NamedDefaultResult resolve_named_default(PropertyId property, const StyleInput& input) {
  const std::string* text = input.as_text();
  if (!text || text->size() <= 6 || !text->starts_with("-loram-")) return NoNamedDefault{};
  const NamedDefaultRow* row = find_named_default(std::string_view(*text).substr(7));
  if (!row) return NoNamedDefault{};
  DesignVariant variant = design_variant();
  // The macOS design turns two rows into system colour roles when the
  // session's role table holds them.
  if (variant == DesignVariant::Mac) {
    std::string_view redirect = row->name == "grouped-card-fill"
                                    ? "-loram-secondary-grouped-background"
                                : row->name == "grouped-separator" ? "-loram-separator"
                                                                   : "";
    if (!redirect.empty())
      if (auto role = parse_role_name(redirect); role && session_role_override(*role))
        return StyleInput::text(redirect);
  }
  const DefaultValue& value = default_value_for_variant(*row, variant);
  auto raw = default_to_raw_value(property, value);
  if (!raw) return NamedDefaultNoValue{};
  return *raw;
}

}  // namespace kernel::style
