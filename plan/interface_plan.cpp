#include "plan/interface_plan.h"

#include <unordered_map>
#include <vector>

#include "base/fault.h"

namespace plan {

namespace {

// Appends texts to a new table, each distinct text once.
class Interner {
 public:
  explicit Interner(StringTable& table) : table_(table) {}
  StrId operator()(std::string_view text) {
    auto [it, inserted] = map_.try_emplace(std::string(text), 0);
    if (inserted) it->second = table_.append(std::string(text));
    return it->second;
  }

 private:
  StringTable& table_;
  std::unordered_map<std::string, StrId> map_;
};

}  // namespace

Plan build_interface_plan(const Plan& source) {
  // 1. Mark the types reachable from the sources.
  std::vector<bool> reachable(source.types.size(), false);
  std::vector<std::uint32_t> work;
  for (const SourceRow& s : source.sources) {
    work.push_back(s.ty);
    for (std::uint32_t p = 0; p < s.params.count; ++p) {
      work.push_back(source.source_params[s.params.first + p].ty);
    }
  }
  while (!work.empty()) {
    const std::uint32_t t = work.back();
    work.pop_back();
    if (reachable[t]) continue;
    reachable[t] = true;
    const TypeRow& row = source.types[t];
    if (row.elem) work.push_back(*row.elem);
    for (std::uint32_t f = 0; f < row.fields.count; ++f) {
      work.push_back(source.fields[row.fields.first + f].ty);
    }
  }
  // 2. New numbers in the source plan's order.
  std::vector<std::optional<std::uint32_t>> renumbered(source.types.size());
  std::uint32_t next = 0;
  for (std::size_t t = 0; t < source.types.size(); ++t) {
    if (reachable[t]) renumbered[t] = next++;
  }
  auto new_type = [&](std::uint32_t t) {
    base::check(renumbered[t].has_value(), "reachable type");
    return *renumbered[t];
  };

  // 3. The new plan: generic stacks, header stamps.
  Plan out;
  Interner intern(out.strings);
  out.kernel_schema = source.kernel_schema;
  out.plan_stamp = source.plan_stamp;
  out.snapshot_refresh = source.snapshot_refresh;
  for (std::uint32_t i = 0; i < 8; ++i) {
    out.stacks.push_back(StackRow{.members = {i, 1}});
    out.stack_members.push_back(StackMemberRow{.kind = StackMemberKind(i + 1)});
  }
  // 4. Types with their fields.
  for (std::size_t t = 0; t < source.types.size(); ++t) {
    if (!reachable[t]) continue;
    const TypeRow& row = source.types[t];
    const auto first = static_cast<std::uint32_t>(out.fields.size());
    for (std::uint32_t f = 0; f < row.fields.count; ++f) {
      const FieldRow& field = source.fields[row.fields.first + f];
      out.fields.push_back(FieldRow{.name = intern(expect_plan_string(source, field.name)),
                                    .ty = new_type(field.ty)});
    }
    TypeRow copy{.kind = row.kind,
                 .elem = row.elem ? OptIndex{new_type(*row.elem)} : OptIndex{},
                 .fields = row.fields.count ? RowRange{first, row.fields.count} : RowRange{},
                 .name = intern(expect_plan_string(source, row.name))};
    out.types.push_back(copy);
  }
  // 5. Sources with their parameter types.
  for (const SourceRow& s : source.sources) {
    const auto first = static_cast<std::uint32_t>(out.source_params.size());
    for (std::uint32_t p = 0; p < s.params.count; ++p) {
      out.source_params.push_back(
          SourceParamRow{.ty = new_type(source.source_params[s.params.first + p].ty)});
    }
    const StrId name = intern(expect_plan_string(source, s.name));
    out.sources.push_back(
        SourceRow{.name = name,
                  .params = s.params.count ? RowRange{first, s.params.count} : RowRange{},
                  .ty = new_type(s.ty)});
  }
  // 6. Identity texts, then the same validation as any plan.
  out.app_id = source.app_id;
  out.snapshot_entry = source.snapshot_entry;
  out.surface = source.surface;
  if (!validate_plan_references(out)) base::internal_fault("valid plan with interned names");
  return out;
}

namespace {
template <typename Table>
std::optional<std::uint32_t> first_for_source(const Plan& plan, const Table& table,
                                              std::string_view name) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (expect_plan_string(plan, plan.sources[table[i].source].name) == name) {
      return static_cast<std::uint32_t>(i);
    }
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::uint32_t> fetch_for_source(const Plan& plan, std::string_view name) {
  return first_for_source(plan, plan.fetches, name);
}

std::optional<std::uint32_t> module_for_source(const Plan& plan, std::string_view name) {
  return first_for_source(plan, plan.modules, name);
}

EventRecordParameter event_record_parameter(const Plan& plan, std::uint32_t action,
                                            std::uint32_t position, EventKind kind) {
  std::string_view record;
  std::uint32_t fields = 0;
  switch (static_cast<std::uint8_t>(kind)) {
    case 0:
      record = "MouseEvent";
      fields = 6;
      break;
    case 9:
    case 40:
    case 41:
    case 42:
    case 86:
      record = "PointerEvent";
      fields = 13;
      break;
    default:
      return {false, 0};
  }
  const ActionRow& a = plan.actions[action];
  if (position >= a.params.count) return {false, fields};
  const TypeRow& ty = plan.types[plan.params[a.params.first + position].ty];
  const bool match = ty.fields.count == fields && expect_plan_string(plan, ty.name) == record;
  return {match, fields};
}

void for_each_code_range(const Plan& plan,
                         const std::function<void(std::uint32_t, std::uint32_t)>& visit) {
  auto v = [&](const CodeRange& r) { visit(r.start, r.length); };
  for (const auto& row : plan.slots)
    v(row.init);
  for (const auto& row : plan.derives)
    v(row.body);
  for (const auto& row : plan.args)
    v(row.expr);
  for (const auto& row : plan.actions)
    v(row.body);
  for (const auto& row : plan.timers) {
    v(row.gate);
    v(row.key);
    v(row.delay);
  }
  for (const auto& row : plan.sequences) {
    for (const CodeRange* r : {&row.gate, &row.key, &row.tracks, &row.bpm, &row.from, &row.count_in,
                               &row.clock, &row.clock_out}) {
      v(*r);
    }
  }
  for (const auto& row : plan.regions) {
    v(row.subject);
    v(row.key);
  }
  for (const auto& row : plan.surface_args)
    v(row.expr);
  for (const BindingRow row : plan.bindings)
    v(row.expr);
}

}  // namespace plan
