#include "runner/session/viewport_value.h"

#include "base/fault.h"
#include "plan/plan.h"

namespace runner {
namespace {

std::expected<plan::Value, std::string> segments_value(const plan::Plan& plan, std::uint32_t type,
                                                       const std::vector<SegmentRect>& segments) {
  const plan::TypeRow& list = plan.types[type];
  const plan::TypeRow* record = list.kind == plan::TypeKind::List && list.elem ? &plan.types[*list.elem] : nullptr;
  if (!record || record->kind != plan::TypeKind::Record)
    return std::unexpected(std::string("loramViewport.segments needs a list of rectangle records"));
  std::vector<int> order;
  for (std::uint32_t i = 0; i < record->fields.count; ++i) {
    const plan::FieldRow& f = plan.fields[record->fields.first + i];
    std::string_view name = plan::expect_plan_string(plan, f.name);
    int component = name == "x" ? 0 : name == "y" ? 1 : name == "width" ? 2 : name == "height" ? 3 : -1;
    if (component < 0 || plan.types[f.ty].kind != plan::TypeKind::Number)
      return std::unexpected("loramViewport.segments has no numeric field `" + std::string(name) + "`");
    order.push_back(component);
  }
  std::vector<plan::Value> items;
  for (const SegmentRect& s : segments) {
    const double parts[4] = {s.x, s.y, s.width, s.height};
    std::vector<plan::Value> fields;
    for (int c : order)
      fields.push_back(plan::Value::number(parts[c]));
    items.push_back(plan::record_value(std::move(fields)));
  }
  return plan::list_value(std::move(items));
}

}  // namespace

std::expected<plan::Value, std::string> viewport_fields(const plan::Plan& plan, std::uint32_t record_type,
                                                        const ViewportFacts& facts, const ViewportExtras& extras) {
  base::check(record_type < plan.types.size(), "a type outside the type table");
  const plan::TypeRow& row = plan.types[record_type];
  std::vector<plan::Value> out;
  for (std::uint32_t i = 0; i < row.fields.count; ++i) {
    const plan::FieldRow& f = plan.fields[row.fields.first + i];
    std::string_view name = plan::expect_plan_string(plan, f.name);
    if (name == "gpuTier") {
      out.push_back(plan::text_value(extras.gpu_tier));
    } else if (name == "accessibilityTextSize") {
      out.push_back(plan::Value::boolean(extras.accessibility_text_size));
    } else if (name == "safeAreaTop" || name == "safeAreaRight" || name == "safeAreaBottom" || name == "safeAreaLeft") {
      std::size_t side = name == "safeAreaTop" ? 0 : name == "safeAreaRight" ? 1 : name == "safeAreaBottom" ? 2 : 3;
      out.push_back(plan::Value::number(extras.safe_area[side]));
    } else if (name == "segments") {
      auto segments = segments_value(plan, f.ty, extras.segments);
      if (!segments) return segments;
      out.push_back(std::move(*segments));
    } else if (auto v = media_feature_value(facts, name)) {
      out.push_back(std::move(*v));
    } else {
      return std::unexpected("loramViewport has no field `" + std::string(name) + "`");
    }
  }
  return plan::record_value(std::move(out));
}

}  // namespace runner
