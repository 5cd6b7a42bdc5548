#include "kernel/svg/services.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "kernel/arena/text_transform.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/resolve.h"
#include "kernel/style/text_style.h"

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

std::optional<float> metric_table_value(const MetricTable& t, std::size_t row, std::uint8_t column_code) {
  const std::uint8_t column = t.column_of[column_code];
  if (column == kNoMetricColumn || column >= t.columns) return std::nullopt;
  if (t.columns == 0 || row >= t.cells.size() / t.columns) return std::nullopt;
  const std::uint16_t entry = t.cells[row * t.columns + column];
  if (entry >= t.entries.size()) return std::nullopt;
  const MetricEntry& e = t.entries[entry];
  if (e.kind == 0) return e.value;
  if (e.kind == 1) return std::nullopt;
  return 0.f;
}

std::optional<double> text_style_ratio(std::uint8_t text_style, std::uint8_t mode, float size) {
  if (text_style >= style::kTextStyleCount || std::isnan(size)) return std::nullopt;
  const style::TextStyleRow& row = style::kTextStyles[text_style];
  if (mode != 1) {
    // A multiplier of 0 stands for `normal`: the style has none.
    const float m = row.line_heights[mode == 0 ? 0 : 2];
    if (m == 0) return std::nullopt;
    return m;
  }
  const float at = std::clamp(size, 13.f, 53.f);
  const double font = style::interpolate_text_size(row.size_ladder, at);
  const double line = style::interpolate_text_size(row.line_ladder, at);
  if (!(font > 0)) return std::nullopt;
  return line / font;
}

const style::StyleBlock& svg_geometry_block_or_default(const style::StyleBlock* block) {
  return block ? *block : style::default_block(style::BlockId::Visual);
}

bool style_flag_query(std::uint64_t flags, const style::ComputedStyle&, std::uint8_t kind) {
  const auto bit = [&](unsigned i) { return ((flags >> i) & 1u) != 0; };
  switch (kind) {
    case 0: return bit(55) || bit(56);
    case 3: return bit(19) || bit(22);
    case 7: return bit(21);
    case 8: return bit(20);
    default: return false;
  }
}

}  // namespace kernel::svg
