#include "plan/testing/builder.h"

#include "plan/writer.h"

namespace plan::testing {

namespace {
std::uint32_t index_of(std::size_t size) {
  base::check(size < kNoIndex, "plan table full");
  return static_cast<std::uint32_t>(size);
}
}  // namespace

PlanBuilder::PlanBuilder(std::string app_id) {
  plan_.app_id = std::move(app_id);
  str("");  // string 0: the default of every string field
  for (std::uint8_t i = 0; i < 8; ++i) {
    const auto member = add(StackMemberRow{.kind = StackMemberKind(i + 1)});
    add(StackRow{.members = {member, 1}});
  }
}

PlanBuilder& PlanBuilder::set_app_id(std::string v) {
  plan_.app_id = std::move(v);
  return *this;
}
PlanBuilder& PlanBuilder::set_surface(std::string v) {
  plan_.surface = std::move(v);
  return *this;
}
PlanBuilder& PlanBuilder::set_lang(std::string v) {
  plan_.lang = std::move(v);
  return *this;
}
PlanBuilder& PlanBuilder::set_snapshot_entry(std::string v) {
  plan_.snapshot_entry = std::move(v);
  return *this;
}
PlanBuilder& PlanBuilder::set_routes_external(std::string v) {
  plan_.routes_external = std::move(v);
  return *this;
}
PlanBuilder& PlanBuilder::set_kernel_schema(std::uint64_t v) {
  plan_.kernel_schema = v;
  return *this;
}
PlanBuilder& PlanBuilder::set_plan_stamp(std::uint64_t v) {
  plan_.plan_stamp = v;
  return *this;
}
PlanBuilder& PlanBuilder::set_router(OptIndex slot) {
  plan_.router = slot;
  return *this;
}
PlanBuilder& PlanBuilder::set_locale(OptIndex slot) {
  plan_.locale = slot;
  return *this;
}
PlanBuilder& PlanBuilder::set_format(OptIndex slot) {
  plan_.format = slot;
  return *this;
}
PlanBuilder& PlanBuilder::set_snapshot_refresh(OptIndex source) {
  plan_.snapshot_refresh = source;
  return *this;
}
PlanBuilder& PlanBuilder::set_routes_external_fallback(OptIndex route) {
  plan_.routes_external_fallback = route;
  return *this;
}

StrId PlanBuilder::str(std::string_view text) {
  auto [it, inserted] = strings_.try_emplace(std::string(text), 0);
  if (inserted) it->second = plan_.strings.append(std::string(text));
  return it->second;
}

CodeRange PlanBuilder::code(std::vector<std::uint8_t> bytes) {
  auto found = code_runs_.find(bytes);
  if (found != code_runs_.end()) return found->second;
  auto& blob = plan_.code.owned();
  const CodeRange range{index_of(blob.size()), index_of(bytes.size())};
  blob.insert(blob.end(), bytes.begin(), bytes.end());
  code_runs_.emplace(std::move(bytes), range);
  return range;
}

DataRange PlanBuilder::data(std::vector<std::uint8_t> bytes) {
  auto& blob = plan_.data.owned();
  const DataRange range{index_of(blob.size()), index_of(bytes.size())};
  blob.insert(blob.end(), bytes.begin(), bytes.end());
  return range;
}

std::uint32_t PlanBuilder::simple_type(std::optional<std::uint32_t>& cache, TypeKind kind,
                                       std::string_view name) {
  if (!cache) cache = add(TypeRow{.kind = kind, .name = str(name)});
  return *cache;
}

std::uint32_t PlanBuilder::number_type() {
  return simple_type(number_, TypeKind::Number, "number");
}
std::uint32_t PlanBuilder::bool_type() {
  return simple_type(bool_, TypeKind::Bool, "bool");
}
std::uint32_t PlanBuilder::text_type() {
  return simple_type(text_, TypeKind::Text, "string");
}
std::uint32_t PlanBuilder::unit_type() {
  return simple_type(unit_, TypeKind::Unit, "unit");
}

std::uint32_t PlanBuilder::option_type(std::uint32_t elem) {
  return add(TypeRow{.kind = TypeKind::Option, .elem = elem, .name = str("option")});
}

std::uint32_t PlanBuilder::list_type(std::uint32_t elem) {
  return add(TypeRow{.kind = TypeKind::List, .elem = elem, .name = str("list")});
}

std::uint32_t PlanBuilder::record_type(std::string_view name,
                                       std::vector<std::pair<std::string, std::uint32_t>> fields) {
  const auto first = index_of(plan_.fields.size());
  for (auto& [field_name, ty] : fields)
    add(FieldRow{.name = str(field_name), .ty = ty});
  return add(TypeRow{
      .kind = TypeKind::Record, .fields = {first, index_of(fields.size())}, .name = str(name)});
}

std::uint32_t PlanBuilder::literal_type(std::string_view name, std::vector<std::string> literals) {
  const auto text = text_type();
  const auto first = index_of(plan_.fields.size());
  for (auto& literal : literals)
    add(FieldRow{.name = str(literal), .ty = text});
  return add(TypeRow{
      .kind = TypeKind::Text, .fields = {first, index_of(literals.size())}, .name = str(name)});
}

std::uint32_t PlanBuilder::slot(std::string_view name, std::uint32_t ty, CodeRange init,
                                OptIndex owner) {
  return add(SlotRow{.name = str(name), .ty = ty, .init = init, .owner = owner});
}

std::uint32_t PlanBuilder::derive(std::string_view name, std::uint32_t ty, CodeRange body,
                                  bool unsettled) {
  return add(DeriveRow{.name = str(name), .ty = ty, .body = body, .unsettled = unsettled});
}

std::uint32_t PlanBuilder::fn(std::uint16_t arity, CodeRange body) {
  return add(FnRow{.arity = arity, .value = true, .body = body});
}

std::uint32_t PlanBuilder::action(std::string_view name,
                                  std::vector<std::pair<std::string, std::uint32_t>> params,
                                  std::vector<std::uint32_t> writes, CodeRange body) {
  const auto first_param = index_of(plan_.params.size());
  for (auto& [param, ty] : params)
    add(ParamRow{.name = str(param), .ty = ty});
  const auto first_write = index_of(plan_.writes.size());
  for (auto slot : writes)
    add(WriteRow{.slot = slot});
  return add(ActionRow{.name = str(name),
                       .params = {first_param, index_of(params.size())},
                       .writes = {first_write, index_of(writes.size())},
                       .body = body});
}

std::uint32_t PlanBuilder::source(std::string_view name, std::vector<std::uint32_t> param_types,
                                  std::uint32_t ty) {
  const auto first = index_of(plan_.source_params.size());
  for (auto t : param_types)
    add(SourceParamRow{.ty = t});
  return add(
      SourceRow{.name = str(name), .params = {first, index_of(param_types.size())}, .ty = ty});
}

std::uint32_t PlanBuilder::next_position(OptIndex parent, OptIndex arm) const {
  std::uint32_t n = 0;
  for (const NodeRow& node : plan_.nodes) {
    if (node.parent == parent && node.arm == arm) ++n;
  }
  for (const RegionRow& region : plan_.regions) {
    if (region.parent == parent && region.arm == arm) ++n;
  }
  return n;
}

std::uint32_t PlanBuilder::node(NodeKind kind, OptIndex parent, std::vector<BindingRow> bindings,
                                std::vector<HandlerRow> handlers) {
  const auto first_binding = index_of(plan_.bindings.size());
  for (const auto& b : bindings)
    add(b);
  const auto first_handler = index_of(plan_.handlers.size());
  for (const auto& h : handlers)
    add(h);
  return add(NodeRow{.kind = static_cast<std::uint8_t>(kind),
                     .parent = parent,
                     .position = next_position(parent, std::nullopt),
                     .bindings = {first_binding, index_of(bindings.size())},
                     .handlers = {first_handler, index_of(handlers.size())}});
}

#define ORV_X(name, Row, wire_bytes)                \
  std::uint32_t PlanBuilder::add(const Row& row) {  \
    const auto index = index_of(plan_.name.size()); \
    plan_.name.push_back(row);                      \
    return index;                                   \
  }
ORV_PLAN_TABLES(ORV_X)
#undef ORV_X

std::vector<std::uint8_t> PlanBuilder::image() const {
  return write_plan(plan_);
}

Plan PlanBuilder::build() {
  Plan out = std::move(plan_);
  plan_ = Plan();
  strings_.clear();
  code_runs_.clear();
  number_ = bool_ = text_ = unit_ = std::nullopt;
  return out;
}

}  // namespace plan::testing
