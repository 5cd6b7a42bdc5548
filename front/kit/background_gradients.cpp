#include "front/kit/background_gradients.h"

#include <algorithm>
#include <cmath>

namespace front::kit::background {
namespace {

std::optional<double> length_of(const core::ValueMap& style, std::string_view key) {
  const core::BatchValue* v = style.find(key);
  if (!v) return std::nullopt;
  return v->length(0);
}

}  // namespace

Gradients gradients(const core::ValueMap& style, const GradientPainter& painter, const AccentColor& accent) {
  Gradients out;
  const core::BatchValue* image = style.find("background_image");
  if (!painter || !image) return out;
  if (const core::ValueList* list = image->array()) {
    for (const auto& element : *list)
      if (auto g = painter(element, accent)) out.push_back(std::move(g));
  } else if (auto g = painter(*image, accent)) {
    out.push_back(std::move(g));
  }
  return out;
}

bool is_fixed(const core::ValueMap& style) {
  const core::BatchValue* v = style.find("background_attachment");
  return v && v->string() && *v->string() == "fixed";
}

core::Rect positioning_area(const core::ValueMap& style, const core::Rect& paint_bounds,
                            const std::optional<core::Rect>& window_content) {
  if (is_fixed(style) && window_content) return *window_content;
  double border = length_of(style, "border_width").value_or(0);
  double left = length_of(style, "border_width_left").value_or(border);
  double top = length_of(style, "border_width_top").value_or(border);
  double right = length_of(style, "border_width_right").value_or(border);
  double bottom = length_of(style, "border_width_bottom").value_or(border);
  return {paint_bounds.x + left, paint_bounds.y + top, std::max(paint_bounds.width - left - right, 0.0),
          std::max(paint_bounds.height - top - bottom, 0.0)};
}

bool must_draw(bool fixed, const Gradients& gradients) {
  if (!fixed && !gradients.empty() &&
      std::all_of(gradients.begin(), gradients.end(), [](const auto& g) { return g->layerable(); }))
    return false;
  if (gradients.size() >= 2) return true;
  if (gradients.size() == 1) return gradients.front()->rasterisedMask();
  return false;
}

void draw(const Gradients& gradients, void* context, bool hosts_surface, bool visible, bool dark,
          const core::Rect& area) {
  if (hosts_surface || !visible) return;
  for (auto it = gradients.rbegin(); it != gradients.rend(); ++it) (*it)->draw(context, dark, area);
}

bool changes_with_appearance(const core::BatchValue& value) {
  if (value.is_dynamic_color()) return true;
  if (const core::ValueMap* m = value.object()) {
    if (m->contains("css") || m->contains("dark") || m->contains("pd")) return true;
    return std::any_of(m->begin(), m->end(), [](const auto& e) { return changes_with_appearance(e.second); });
  }
  if (const core::ValueList* l = value.array())
    return std::any_of(l->begin(), l->end(), [](const auto& v) { return changes_with_appearance(v); });
  return false;
}

double backing_scale(const std::optional<std::pair<double, double>>& one_point) {
  if (!one_point) return 2;
  return std::max(std::fabs(one_point->first), std::fabs(one_point->second));
}

MaskPlan mask_plan(const BoxGradient& gradient, const core::Rect& layer_bounds,
                   const std::optional<std::pair<double, double>>& one_point, bool dark) {
  MaskPlan plan;
  plan.frame = layer_bounds;
  plan.dark = dark;
  if (gradient.rasterisedMask()) {
    plan.kind = MaskPlan::Kind::image;
    plan.scale = backing_scale(one_point);
  }
  return plan;
}

}  // namespace front::kit::background
