#include "runner/instance/registry.h"

#include <cstring>
#include <random>

#include "base/fault.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/schema.gen.h"
#include "plan/fns.h"

namespace runner {

namespace {

constexpr std::uint16_t kAccessibilityRole = kernel::attributes::key::accessibilityRole;
constexpr std::uint16_t kNavigationKey = kernel::attributes::key::navigationKey;
constexpr std::uint16_t kNavigationBack = kernel::attributes::key::navigationBack;

plan::NodeRow node_at(const plan::Plan& plan, std::uint32_t node) {
  base::check(node < plan.nodes.size(), "validated row id");
  return plan.nodes[node];
}

plan::BindingRow binding_at(const plan::Plan& plan, std::uint32_t b) {
  base::check(b < plan.bindings.size(), "validated row id");
  return plan.bindings[b];
}

// Whether the nearest ancestor with a navigationKey also has a navigationBack;
// none when no ancestor has one.
std::optional<bool> container_has_back(const plan::Plan& plan, std::uint32_t node) {
  std::uint32_t at = node;
  for (std::size_t guard = 0; guard <= plan.nodes.size(); ++guard) {
    auto owner = owner_node_of(plan, at);
    if (!owner) return std::nullopt;
    at = owner->first;
    if (node_has_prop(plan, at, kNavigationKey)) return node_has_prop(plan, at, kNavigationBack);
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::uint32_t, InstanceError> next_instance_id(InstanceRegistry& registry) {
  if (!registry.recycled.empty()) {
    std::optional<std::uint32_t> entry = registry.recycled.front();
    registry.recycled.pop_front();
    if (entry) return *entry;
  }
  if (registry.id_counter == 0xFFFFFFFF) {
    return std::unexpected(
        InstanceError{InstanceError::Kind::ViewIdsExhausted, std::string(kViewIdsExhausted), {}});
  }
  return ++registry.id_counter;
}

NodeCounters* node_counters_of(InstanceRegistry& registry, std::uint32_t node_row) {
  if (node_row >= registry.node_counters.size()) return nullptr;
  return &registry.node_counters[node_row];
}

void register_instance(InstanceRunner& runner, std::uint32_t id, std::uint32_t node_row) {
  InstanceRegistry& r = runner.registry;
  r.id_map[id] = node_row;
  if (runner.index->has_intersect_handler(node_row)) r.new_intersect.push_back(id);
  if (!runner.walk.from_scratch && runner.index->has_resize_handler(node_row)) {
    r.new_resize.push_back(id);
  }
  if (NodeCounters* counters = node_counters_of(r, node_row)) ++counters->created;
}

void unregister_instance(InstanceRunner& runner, std::uint32_t id) {
  InstanceRegistry& r = runner.registry;
  r.id_map.erase(id);
  r.faces.erase(id);
  remove_decoration_styles(runner, id);
  if (r.looks && r.looks->contains(id)) {
    if (r.looks.use_count() > 1) {
      r.looks = std::make_shared<std::unordered_map<std::uint32_t, LooksRecord>>(*r.looks);
    }
    r.looks->erase(id);
  }
}

void remove_decoration_styles(InstanceRunner& runner, std::uint32_t id) {
  auto& records = runner.registry.decoration_styles;
  auto it = records.find(id);
  if (it == records.end()) return;
  if (it->second.wide_colour_reader && runner.hooks.style) {
    runner.hooks.style->release_wide_colour_reader(*it->second.wide_colour_reader);
  }
  records.erase(it);
}

namespace {

constexpr std::uint16_t kStyleAnimation = kernel::style::prop::animation;
constexpr std::uint16_t kStyleExitAnimation = kernel::style::prop::exit_animation;
constexpr std::uint16_t kStyleViewTransitionNew = kernel::style::prop::view_transition_new;
constexpr std::uint16_t kStyleViewTransitionOld = kernel::style::prop::view_transition_old;

// Drawn once per process, so the bucket of a key cannot be predicted.
const std::array<std::uint64_t, 2>& process_hash_keys() {
  static const std::array<std::uint64_t, 2> keys = [] {
    std::random_device device;
    auto word = [&] { return (std::uint64_t{device()} << 32) ^ device(); };
    return std::array<std::uint64_t, 2>{word(), word()};
  }();
  return keys;
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return h;
}

}  // namespace

std::size_t StyleDescriptorHash::operator()(const std::vector<StyleDescriptor>& key) const {
  const auto& keys = process_hash_keys();
  std::uint64_t h = keys[0] ^ key.size();
  for (const StyleDescriptor& d : key) {
    h = mix(h, (std::uint64_t{d.code_start} << 32) | d.code_length);
    h = mix(h, (std::uint64_t{d.key} << 8) | d.written);
  }
  return static_cast<std::size_t>(mix(h, keys[1]));
}

std::optional<std::vector<StyleDescriptor>> static_style_key(const InstanceRunner& runner,
                                                             std::uint32_t node_row) {
  const plan::Plan& plan = runner.plan();
  const plan::RowRange range = node_at(plan, node_row).bindings;
  const auto entries = runner.index->entries_of(node_row);
  std::vector<StyleDescriptor> key;
  for (std::uint32_t i = 0; i < range.count; ++i) {
    const plan::BindingRow binding = binding_at(plan, range.first + i);
    if (binding.kind != 1) continue;
    switch (binding.property) {
      case kStyleAnimation:
      case kStyleExitAnimation:
      case kStyleViewTransitionNew:
      case kStyleViewTransitionOld:
        return std::nullopt;
      default:
        break;
    }
    if (entries[i].slot >= 0) return std::nullopt;
    key.push_back(StyleDescriptor{binding.expr.start, binding.expr.length, binding.property,
                                  static_cast<std::uint8_t>(binding.written ? 1 : 0)});
  }
  if (key.empty()) return std::nullopt;
  return key;
}

const StaticStyleEntry* lookup_static_style(const InstanceRunner& runner,
                                            const std::vector<StyleDescriptor>& key) {
  auto it = runner.caches.static_styles.find(key);
  return it == runner.caches.static_styles.end() ? nullptr : &it->second;
}

void insert_static_style(InstanceRunner& runner, std::vector<StyleDescriptor> key,
                         StaticStyleEntry entry) {
  runner.caches.static_styles.insert_or_assign(std::move(key), std::move(entry));
}

std::vector<std::uint32_t> tabpanel_nodes(const plan::Plan& plan) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t n = 0; n < plan.nodes.size(); ++n) {
    if (node_const_text_prop(plan, n, kAccessibilityRole) !=
        std::optional<std::string_view>("tabpanel")) {
      continue;
    }
    if (container_has_back(plan, n) == std::optional<bool>(true)) out.push_back(n);
  }
  return out;
}

std::vector<std::uint32_t> navigation_nodes(const plan::Plan& plan) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t n = 0; n < plan.nodes.size(); ++n) {
    if (!node_has_prop(plan, n, kNavigationKey) || node_has_prop(plan, n, kNavigationBack)) {
      continue;
    }
    if (container_has_back(plan, n) == std::optional<bool>(true)) out.push_back(n);
  }
  return out;
}

bool node_has_prop(const plan::Plan& plan, std::uint32_t node, std::uint16_t key) {
  const plan::NodeRow row = node_at(plan, node);
  for (std::uint32_t b = row.bindings.first; b < row.bindings.first + row.bindings.count; ++b) {
    const plan::BindingRow binding = binding_at(plan, b);
    if (binding.kind == 0 && binding.property == key) return true;
  }
  return false;
}

std::optional<std::pair<std::uint32_t, bool>> owner_node_of(const plan::Plan& plan,
                                                            std::uint32_t node) {
  const plan::NodeRow row = node_at(plan, node);
  if (row.parent) return std::pair{*row.parent, false};
  if (!row.arm) return std::nullopt;
  bool crossed = false;
  std::uint32_t arm = *row.arm;
  for (std::size_t guard = 0; guard <= plan.arms.size(); ++guard) {
    base::check(arm < plan.arms.size(), "validated row id");
    const std::uint32_t region_row = plan.arms[arm].region;
    base::check(region_row < plan.regions.size(), "validated row id");
    const plan::RegionRow& region = plan.regions[region_row];
    crossed |= region.kind == plan::RegionKind::Each;
    if (region.parent) return std::pair{*region.parent, crossed};
    if (!region.arm) return std::nullopt;
    arm = *region.arm;
  }
  return std::nullopt;
}

std::optional<std::string_view> node_const_text_prop(const plan::Plan& plan, std::uint32_t node,
                                                     std::uint16_t key) {
  const plan::NodeRow row = node_at(plan, node);
  const plan::Bytes blob = plan.code.bytes();
  for (std::uint32_t b = row.bindings.first; b < row.bindings.first + row.bindings.count; ++b) {
    const plan::BindingRow binding = binding_at(plan, b);
    if (binding.kind != 0 || binding.property != key) continue;
    const plan::Bytes code =
        plan::resolve_forwarding_body(plan, blob.subspan(binding.expr.start, binding.expr.length))
            .code;
    if (code.size() != 6 || code[0] != 2 || code[5] != 40) continue;
    std::uint32_t id;
    std::memcpy(&id, code.data() + 1, 4);
    if (auto text = plan::plan_string(plan.strings, id)) return text;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> find_style_binding(const plan::Plan& plan, plan::RowRange bindings,
                                                std::uint64_t presence,
                                                const std::vector<std::uint8_t>* presence_bytes,
                                                std::uint16_t key) {
  for (std::uint32_t i = bindings.count; i-- > 0;) {
    const plan::BindingRow binding = binding_at(plan, bindings.first + i);
    if (binding.kind != 1 || binding.property != key) continue;
    bool present;
    if (i < 64) {
      present = ((presence >> i) & 1) != 0;
    } else {
      present = presence_bytes != nullptr && i - 64 < presence_bytes->size() &&
                ((*presence_bytes)[i - 64] & 1) != 0;
    }
    if (present) return i;
  }
  return std::nullopt;
}

std::optional<plan::Value> binding_value(const Instance& element, const InstanceRunner& runner,
                                         std::uint32_t i) {
  const auto entries = runner.index->entries_of(element.node_row);
  base::check(i < entries.size(), "validated row id");
  const std::int32_t slot = entries[i].slot;
  if (slot < 0) {
    const std::uint32_t b = runner.plan().nodes[element.node_row].bindings.first + i;
    auto it = runner.caches.shared_binding_values.find(b);
    if (it == runner.caches.shared_binding_values.end()) return std::nullopt;
    return it->second;
  }
  base::check(element.slots != nullptr, "binding slots");
  base::check(static_cast<std::size_t>(slot) < element.slots->size(), "binding slots");
  const plan::Value& v = (*element.slots)[slot];
  if (v.is_absent()) return std::nullopt;
  return v;
}

std::optional<plan::Value> node_prop_value(const Instance& element, const InstanceRunner& runner,
                                           bool style, std::uint16_t key) {
  const plan::Plan& plan = runner.plan();
  const plan::RowRange range = node_at(plan, element.node_row).bindings;
  std::optional<plan::Value> empty_option;
  for (std::uint32_t i = range.count; i-- > 0;) {
    const plan::BindingRow binding = binding_at(plan, range.first + i);
    if (binding.kind != (style ? 1 : 0) || binding.property != key) continue;
    std::optional<plan::Value> v = binding_value(element, runner, i);
    if (!v) continue;
    if (v->is_none()) {
      if (!empty_option) empty_option = std::move(v);
      continue;
    }
    return v;
  }
  return empty_option;
}

}  // namespace runner
