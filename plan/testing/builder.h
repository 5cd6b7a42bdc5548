#pragma once
// Builds plans in memory, row by row, for tests and fixtures:
//
//   plan::testing::PlanBuilder b("app");
//   auto num = b.number_type();
//   auto count = b.slot("count", b.option_type(num), b.code({40}));
//   auto root = b.node(plan::NodeKind::View);
//   auto image = b.image();          // write_plan of the plan built so far
//   plan::Plan p = b.build();        // or take the plan itself
//
// Strings are interned (string 0 is always the empty text, so a row's string
// fields default to it), code and data bytes are appended to their blobs with
// identical byte runs shared, and the eight generic font stacks that every plan
// needs are present from the start. Every table can also be filled directly
// with `add(Row{...})`, which answers the new row's index.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plan/node_kind.h"
#include "plan/plan.h"

namespace plan::testing {

class PlanBuilder {
 public:
  explicit PlanBuilder(std::string app_id = "");

  // ---- Header ----
  PlanBuilder& set_app_id(std::string v);
  PlanBuilder& set_surface(std::string v);
  PlanBuilder& set_lang(std::string v);
  PlanBuilder& set_snapshot_entry(std::string v);
  PlanBuilder& set_routes_external(std::string v);
  PlanBuilder& set_kernel_schema(std::uint64_t v);
  PlanBuilder& set_plan_stamp(std::uint64_t v);
  PlanBuilder& set_router(OptIndex slot);
  PlanBuilder& set_locale(OptIndex slot);
  PlanBuilder& set_format(OptIndex slot);
  PlanBuilder& set_snapshot_refresh(OptIndex source);
  PlanBuilder& set_routes_external_fallback(OptIndex route);

  // ---- Strings, code and data ----
  // The index of `text`, appending it the first time.
  StrId str(std::string_view text);
  // Appends code bytes (or finds the same bytes appended before).
  CodeRange code(std::vector<std::uint8_t> bytes);
  CodeRange code(std::initializer_list<std::uint8_t> bytes) {
    return code(std::vector<std::uint8_t>(bytes));
  }
  // Appends encoded value bytes to the data blob.
  DataRange data(std::vector<std::uint8_t> bytes);

  // ---- Types (primitive types are made once and reused) ----
  std::uint32_t number_type();
  std::uint32_t bool_type();
  std::uint32_t text_type();
  std::uint32_t unit_type();
  std::uint32_t option_type(std::uint32_t elem);
  std::uint32_t list_type(std::uint32_t elem);
  std::uint32_t record_type(std::string_view name,
                            std::vector<std::pair<std::string, std::uint32_t>> fields);
  // A text type that admits only the listed literals.
  std::uint32_t literal_type(std::string_view name, std::vector<std::string> literals);

  // ---- Common rows ----
  std::uint32_t slot(std::string_view name, std::uint32_t ty, CodeRange init,
                     OptIndex owner = std::nullopt);
  std::uint32_t derive(std::string_view name, std::uint32_t ty, CodeRange body,
                       bool unsettled = false);
  std::uint32_t fn(std::uint16_t arity, CodeRange body);
  std::uint32_t action(std::string_view name,
                       std::vector<std::pair<std::string, std::uint32_t>> params,
                       std::vector<std::uint32_t> writes, CodeRange body);
  std::uint32_t source(std::string_view name, std::vector<std::uint32_t> param_types,
                       std::uint32_t ty);
  // A node under `parent` (or a root), placed after the sites already there,
  // with its bindings and handlers appended as contiguous ranges.
  std::uint32_t node(NodeKind kind, OptIndex parent = std::nullopt,
                     std::vector<BindingRow> bindings = {}, std::vector<HandlerRow> handlers = {});

  // Any row of any table; answers its index.
#define ORV_X(name, Row, wire_bytes) std::uint32_t add(const Row& row);
  ORV_PLAN_TABLES(ORV_X)
#undef ORV_X

  // The plan built so far, for anything the helpers above do not cover.
  Plan& plan() {
    return plan_;
  }
  const Plan& plan() const {
    return plan_;
  }

  // `write_plan` of the plan built so far.
  std::vector<std::uint8_t> image() const;
  // Runs the plan validation over the plan built so far.
  LoadResult<void> validate() const {
    return validate_plan_references(plan_);
  }
  // Hands the plan over; the builder is empty afterwards.
  Plan build();

 private:
  std::uint32_t simple_type(std::optional<std::uint32_t>& cache, TypeKind kind,
                            std::string_view name);
  std::uint32_t next_position(OptIndex parent, OptIndex arm) const;

  Plan plan_;
  std::unordered_map<std::string, StrId> strings_;
  std::map<std::vector<std::uint8_t>, CodeRange> code_runs_;
  std::optional<std::uint32_t> number_, bool_, text_, unit_;
};

}  // namespace plan::testing
