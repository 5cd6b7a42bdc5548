#include "runner/plan_index/plan_index.h"

#include <atomic>
#include <string>
#include <unordered_map>

#include "base/fault.h"
#include "kernel/style/schema.gen.h"

namespace runner::plan_index {

namespace {

// Style property ids the binding layout looks at.
constexpr std::uint16_t kStyleTranslate = kernel::style::prop::translate;
constexpr std::uint16_t kStyleTranslateZ = kernel::style::prop::translate_z;
constexpr std::uint16_t kStyleTranslatePercent = kernel::style::prop::translate_percent;
constexpr std::uint16_t kStyleMode = kernel::style::prop::mode;
constexpr std::size_t kStylePropertyCount = kernel::style::kPropertyCount;

constexpr std::uint8_t kStyleBinding = 1;

void set_bit(PropertySet& set, std::uint16_t p) {
  set[p / 64] |= std::uint64_t{1} << (p % 64);
}
bool has_bit(const PropertySet& set, std::uint16_t p) {
  return ((set[p / 64] >> (p % 64)) & 1) != 0;
}

std::atomic<std::uint64_t> next_serial{1};

}  // namespace

std::span<const BindingEntry> PlanIndex::entries_of(std::uint32_t node) const {
  const Range64& r = node_entry_ranges.at(node);
  return std::span<const BindingEntry>(binding_entries).subspan(r.start, r.end - r.start);
}

std::span<const std::uint32_t> PlanIndex::dynamic_of(std::uint32_t node) const {
  const Range64& r = node_dynamic_ranges.at(node);
  return std::span<const std::uint32_t>(dynamic_positions).subspan(r.start, r.end - r.start);
}

namespace {

void build_binding_layout(const plan::Plan& plan, PlanIndex& index) {
  const DependencyTables& deps = index.dependencies;
  const plan::Bytes blob = plan.code.bytes();
  std::unordered_map<std::string_view, std::pair<std::uint32_t, std::uint16_t>> code_map;
  index.binding_entries.clear();
  index.dynamic_positions.clear();
  index.node_entry_ranges.clear();
  index.node_dynamic_ranges.clear();
  index.duplicate_style_properties.clear();
  for (std::uint32_t n = 0; n < plan.nodes.size(); ++n) {
    plan::NodeRow row = plan.nodes[n];
    code_map.clear();
    PropertySet seen{}, repeated{};
    const std::uint64_t entries_start = index.binding_entries.size();
    const std::uint64_t dynamic_start = index.dynamic_positions.size();
    std::int32_t next_slot = 0;
    for (std::uint32_t pos = 0; pos < row.bindings.count; ++pos) {
      const std::uint32_t b = row.bindings.first + pos;
      base::check(b < plan.bindings.size(), "validated row id");
      plan::BindingRow binding = plan.bindings[b];
      const bool style = binding.kind == kStyleBinding;
      if (style && binding.property < kStylePropertyCount) {
        if (has_bit(seen, binding.property)) {
          set_bit(repeated, binding.property);
        } else {
          set_bit(seen, binding.property);
        }
      }
      BindingEntry entry;
      const DepRecord& rec = deps.bindings.of(b);
      if (!rec.empty()) {
        index.dynamic_positions.push_back(pos);
        entry.slot = next_slot++;
        if (style && binding.property != kStyleMode && !rec.opaque) {
          const std::string_view code(
              reinterpret_cast<const char*>(blob.data()) + binding.expr.start, binding.expr.length);
          auto [it, inserted] = code_map.try_emplace(code, pos, binding.property);
          if (!inserted) {
            entry.same_code_as = static_cast<std::int32_t>(it->second.first);
            index.binding_entries[entries_start + it->second.first].shared = 1;
            entry.translate_part = it->second.second == kStyleTranslate &&
                                   (binding.property == kStyleTranslatePercent ||
                                    binding.property == kStyleTranslateZ);
          }
        }
      }
      index.binding_entries.push_back(entry);
    }
    index.duplicate_style_properties.push_back(repeated);
    index.node_entry_ranges.push_back({entries_start, index.binding_entries.size()});
    index.node_dynamic_ranges.push_back({dynamic_start, index.dynamic_positions.size()});
  }
}

}  // namespace

std::shared_ptr<const PlanIndex> build_plan_index(const plan::Plan& plan) {
  auto index = std::make_shared<PlanIndex>();
  build_site_tables(plan, *index);
  compile_binding_programs(plan, *index);
  build_handler_flags(plan, *index);
  // The dependency analysis walks the site tables built so far; the layout
  // then reads its binding records.
  index->dependencies = build_dependencies(plan, *index);
  build_binding_layout(plan, *index);
  base::check(index.use_count() == 1, "plan index referenced only by its builder");
  return index;
}

PlanHolder::PlanHolder(plan::Plan plan)
    : plan_(std::move(plan)), serial_(next_serial.fetch_add(1)) {}

std::shared_ptr<const PlanIndex> PlanHolder::shared_plan_index() const {
  std::call_once(index_once_, [this] {
    index_ = build_plan_index(plan_);
    ++index_builds_;
  });
  return index_;
}

const DecodedCode& PlanHolder::decoded_code() const {
  std::call_once(code_once_, [this] { code_ = predecode_code_blob(plan_); });
  return code_;
}

}  // namespace runner::plan_index
