#include "kernel/svg/services.h"

#include <cmath>

#include <fmt/format.h>

#include "kernel/arena/text_transform.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/resolve.h"

namespace kernel::svg {
namespace {

using style::LengthTag;

std::optional<double> resolve_px(const arena::LengthContext& context, const style::StyleLength& length,
                                 double reference, int rounds) {
  if (length.tag != LengthTag::Calc) return style::resolve_length_with_base(length, context.env, reference);
  if (!length.calc || rounds > 4) return std::nullopt;
  if (const auto* node = std::get_if<style::CalcNode>(&length.calc->value)) {
    if (auto r = style::eval_calc_px(*node, context.env, reference)) return r;
    if (auto s = style::substitute_calc_refs(*node, context.env)) return style::eval_calc_px(*s, context.env, reference);
    return std::nullopt;
  }
  const auto substituted = style::substitute_style_vars(length.calc, context.env);
  if (!substituted) return std::nullopt;
  return resolve_px(context, *substituted, reference, rounds + 1);
}

bool combines_parts(const style::StyleLength& length) {
  switch (length.tag) {
    case LengthTag::PercentPx:
    case LengthTag::SafeArea:
    case LengthTag::Segment:
    case LengthTag::Calc:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<float> resolve_nonnegative_length(const arena::LengthContext& context, const style::StyleLength& length,
                                                float reference) {
  const auto px = resolve_px(context, length, reference, 0);
  if (!px || std::isnan(*px)) return std::nullopt;
  if (combines_parts(length)) return static_cast<float>(std::max(*px, 0.0));
  if (*px < 0) return std::nullopt;
  return static_cast<float>(*px);
}

std::optional<arena::NodeRow> node_record_by_id(const arena::Arena& a, std::uint32_t external_id) {
  const auto h = a.handle_of_external_id(external_id);
  if (!h) return std::nullopt;
  return a.node_record(*h);
}

std::string node_value_text(const arena::Arena& a, arena::NodeKind kind, std::uint32_t slot) {
  if (!a.is_live(slot)) return {};
  const arena::AttributeList& attrs = a.attributes_of(slot);
  if (kind == arena::NodeKind::TextInput) return std::string(arena::control_value_text(attrs).view());
  const auto* v = attrs.find(kernel::attributes::key::value);
  if (!v) return {};
  if (auto text = v->as_text()) return std::string(*text);
  if (auto i = v->as_int()) return std::to_string(*i);
  if (auto f = v->as_float()) return fmt::format("{}", *f);
  if (auto b = v->as_bool()) return *b ? "true" : "false";
  return {};
}

}  // namespace kernel::svg
