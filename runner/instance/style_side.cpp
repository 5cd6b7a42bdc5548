#include "runner/instance/style_side.h"

#include <algorithm>

#include <fmt/format.h>

#include "runner/instance/instance.h"

namespace runner {

std::expected<StyleApplyOutcome, InstanceError> RecordingStyleSide::apply_style_binding(
    InstanceRunner&, Instance& instance, std::uint32_t position, const plan::BindingRow& binding,
    const plan::Value& value, bool track, std::shared_ptr<PendingStyleBlock>& block) {
  log.push_back(fmt::format("apply {} @{} style {} {}{}", instance.id, position, binding.property,
                            plan::value_debug_string(value), track ? " tracked" : ""));
  auto it = replies.find(binding.property);
  if (it == replies.end()) return StyleApplyOutcome{};
  if (it->second.fault) return std::unexpected(*it->second.fault);
  if (it->second.declares) {
    if (!block) block = std::make_shared<PendingStyleBlock>();
    block->declared[binding.property / 64] |= std::uint64_t{1} << (binding.property % 64);
  }
  return it->second.outcome;
}

void RecordingStyleSide::retract_binding(InstanceRunner&, Instance& instance,
                                         std::uint32_t position, const plan::BindingRow& binding) {
  log.push_back(fmt::format("retract {} @{} style {}", instance.id, position, binding.property));
}

void RecordingStyleSide::forget_style_binding(InstanceRunner&, Instance& instance,
                                              std::uint32_t position, std::uint16_t property) {
  log.push_back(fmt::format("forget {} @{} style {}", instance.id, position, property));
}

std::uint32_t RecordingStyleSide::mode_variant(const plan::Plan&,
                                               const std::optional<plan::Value>& value,
                                               std::uint32_t fallback) {
  log.push_back(fmt::format("mode_variant {} {}",
                            value ? plan::value_debug_string(*value) : std::string("none"),
                            fallback));
  if (value && value->is_text()) {
    if (auto it = mode_variants.find(value->as_text()); it != mode_variants.end()) {
      return it->second;
    }
  }
  return fallback;
}

bool RecordingStyleSide::is_plain_offset_text(std::string_view text) {
  return std::find(plain_offsets.begin(), plain_offsets.end(), text) != plain_offsets.end();
}

DecorationStylesRecord RecordingStyleSide::resolve_decoration_styles(
    InstanceRunner&, const Instance& instance, const PropValue& value,
    const DecorationStylesRecord* previous) {
  log.push_back(fmt::format("decoration styles {} variant {}{}", instance.id,
                            instance.theme_variant, previous ? " with previous" : ""));
  DecorationStylesRecord record{.value = value, .token_mask = decoration_mask};
  if (previous) record.token_mask |= previous->token_mask;
  return record;
}

void RecordingStyleSide::release_wide_colour_reader(std::uint32_t reader) {
  log.push_back(fmt::format("release reader {}", reader));
}

std::pair<PropValue, std::uint64_t> RecordingStyleSide::resolve_face_colours(
    InstanceRunner&, const PropValue& value, std::vector<std::string>& invalid) {
  log.push_back("face colours");
  invalid.insert(invalid.end(), invalid_face_colours.begin(), invalid_face_colours.end());
  return {value, face_mask};
}

std::expected<void, InstanceError> RecordingStyleSide::finish_pass(
    InstanceRunner&, Instance& instance, const PassEnd& end,
    std::shared_ptr<PendingStyleBlock> block) {
  log.push_back(fmt::format("finish {}{} variant {} -> {}{}{}", instance.id,
                            end.first ? " first" : "", end.variant_at_start, instance.theme_variant,
                            end.binds_scheme ? " scheme" : "", block ? " block" : ""));
  return {};
}

}  // namespace runner
