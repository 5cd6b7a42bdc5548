// The pass that earns the runtime's trust in a plan: every size within the
// format's limits, every reference inside its target, every code slice checked
// once, then the cross-table rules. The first failure is the answer.

#include <algorithm>
#include <array>
#include <cmath>

#include "plan/code.h"
#include "plan/code_slices.h"
#include "plan/fns.h"
#include "plan/plan.h"
#include "plan/semantic.h"

namespace plan {
namespace {

using E = PlanLoadError;

bool has_member_form(std::string_view s) {
  if (s.size() >= 65 && s[s.size() - 65] == '#') {
    bool hex = true;
    for (char ch : s.substr(s.size() - 64)) {
      if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) hex = false;
    }
    if (hex) return true;
  }
  return s.starts_with("@arguments") || s.ends_with("#else") || s.find('@') != s.npos;
}

template <typename Table>
bool names_string(const Table& table, StrId v) {
  for (const auto& row : table) {
    if (row.name == v) return true;
  }
  return false;
}

// The label under which an oversized appended string is reported.
std::string_view appended_string_label(const Plan& plan, StrId v, std::string_view text) {
  if (names_string(plan.resources, v)) {
    return has_member_form(text) ? "member_name" : "declaration_name";
  }
  const bool declared = names_string(plan.slots, v) || names_string(plan.derives, v) ||
                        names_string(plan.actions, v) || names_string(plan.mutations, v) ||
                        names_string(plan.timers, v) || names_string(plan.types, v) ||
                        names_string(plan.fields, v) || names_string(plan.params, v) ||
                        names_string(plan.sources, v) || names_string(plan.routes, v) ||
                        names_string(plan.sequences, v) || names_string(plan.place_steps, v) ||
                        names_string(plan.surfaces, v) || names_string(plan.surface_args, v) ||
                        names_string(plan.tools, v) || names_string(plan.families, v) ||
                        names_string(plan.keyframes, v) || names_string(plan.profiles, v) ||
                        names_string(plan.axes, v) || names_string(plan.icons, v) ||
                        names_string(plan.theme, v) || names_string(plan.locales, v) ||
                        std::any_of(plan.hatches.begin(), plan.hatches.end(),
                                    [&](const HatchRow& h) { return h.word == v; });
  return declared ? "declaration_name" : "string";
}

LoadResult<void> check_sizes(const Plan& plan) {
  auto over = [](std::size_t n) { return n > kMaxLength; };
  const std::pair<std::string_view, const std::string*> header[] = {
      {"header.app_id", &plan.app_id},   {"header.snapshot_entry", &plan.snapshot_entry},
      {"header.surface", &plan.surface}, {"header.routes_external", &plan.routes_external},
      {"header.lang", &plan.lang},
  };
  for (const auto& [label, text] : header) {
    if (over(text->size())) return std::unexpected(E::BadCount{std::string(label), text->size()});
  }
  const std::size_t strings = plan.strings.size();
  if (over(strings)) return std::unexpected(E::BadCount{"strings", strings});
  for (std::size_t i = plan.strings.image_entry_count(); i < strings; ++i) {
    const auto text = plan_string(plan.strings, i);
    if (!text) string_index_panic(i, strings);
    if (over(text->size())) {
      const auto label = appended_string_label(plan, static_cast<StrId>(i), *text);
      return std::unexpected(E::BadCount{std::string(label), text->size()});
    }
  }
  if (over(plan.code.size())) return std::unexpected(E::BadCount{"code", plan.code.size()});
  if (over(plan.data.size())) return std::unexpected(E::BadCount{"data", plan.data.size()});
  for (std::size_t t = 0; t < kTableCount; ++t) {
    const std::size_t rows = row_count(plan, static_cast<TableId>(t));
    if (over(rows)) return std::unexpected(E::BadCount{std::string(kTableNames[t]), rows});
  }
  return {};
}

// Checks the reference fields of rows by their descriptions.
class ReferenceChecker {
 public:
  explicit ReferenceChecker(const Plan& plan)
      : plan_(plan),
        strings_(plan.strings.size()),
        code_(plan.code.size()),
        data_(plan.data.size()),
        code_limits_(code_limits(plan)),
        // At most one entry per code field.
        checked_slices_(code_field_count(plan) + plan.fns.size()) {
    for (std::size_t t = 0; t < kTableCount; ++t)
      rows_[t] = row_count(plan, TableId(t));
  }

  LoadResult<void> header() {
    table_name_ = "header";
    row_ = 0;
    const std::pair<std::string_view, std::pair<const OptIndex*, TableId>> fields[] = {
        {"router", {&plan_.router, TableId::slots}},
        {"locale", {&plan_.locale, TableId::slots}},
        {"format", {&plan_.format, TableId::slots}},
        {"snapshot_refresh", {&plan_.snapshot_refresh, TableId::sources}},
        {"routes_external_fallback", {&plan_.routes_external_fallback, TableId::routes}},
    };
    for (const auto& [label, target] : fields) {
      const OptIndex& v = *target.first;
      if (v && *v >= rows(target.second)) return fail(label);
    }
    return {};
  }

  template <typename Table>
  LoadResult<void> table(TableId id, const Table& rows) {
    table_name_ = table_name(id);
    std::uint32_t i = 0;
    for (const auto& row : rows) {
      row_ = i++;
      const bool ok = std::apply([&](const auto&... f) { return (check(row, f) && ...); },
                                 RowSchema<std::remove_cvref_t<decltype(row)>>::fields);
      if (!ok) return std::unexpected(std::move(*failure_));
    }
    return {};
  }

 private:
  std::size_t rows(TableId t) const { return rows_[static_cast<std::size_t>(t)]; }

  std::unexpected<PlanLoadError> fail(std::string_view label) {
    return std::unexpected(
        PlanLoadError(E::BadReference{std::string(table_name_), row_, std::string(label)}));
  }
  bool bad(std::string_view label) {
    failure_ = E::BadReference{std::string(table_name_), row_, std::string(label)};
    return false;
  }
  static bool fits(std::uint64_t start, std::uint64_t length, std::uint64_t size) {
    return start + length <= size;  // 32-bit parts: the sum cannot overflow 64 bits
  }

  template <typename R>
  bool check(const R& row, const field::Str<R>& f) {
    return row.*f.member < strings_ || bad(f.label);
  }
  template <typename R>
  bool check(const R& row, const field::Index<R>& f) {
    return row.*f.member < rows(f.target) || bad(f.label);
  }
  template <typename R>
  bool check(const R& row, const field::Opt<R>& f) {
    const OptIndex& v = row.*f.member;
    return !v || *v < rows(f.target) || bad(f.label);
  }
  template <typename R>
  bool check(const R& row, const field::Range<R>& f) {
    const RowRange& r = row.*f.member;
    return fits(r.first, r.count, rows(f.target)) || bad(f.label);
  }
  template <typename R>
  bool check(const R& row, const field::Data<R>& f) {
    const DataRange& r = row.*f.member;
    return fits(r.start, r.length, data_) || bad(f.label);
  }
  template <typename R>
  bool check(const R& row, const field::Finite<R>& f) {
    return std::isfinite(row.*f.member) || bad(f.label);
  }
  template <typename R>
  bool check(const R& row, const field::Code<R>& f) {
    const CodeRange& r = row.*f.member;
    if (!fits(r.start, r.length, code_)) return bad(f.label);
    if (!checked_slices_.insert(r)) return true;
    auto ok = validate_code_slice(plan_.code.bytes().subspan(r.start, r.length), code_limits_);
    if (ok) return true;
    failure_ =
        E::BadCode{std::string(table_name_), row_, std::string(f.label), std::move(ok.error())};
    return false;
  }
  template <typename R, typename F>
  bool check(const R&, const F&) {  // flags, enums and plain numbers hold no reference
    return true;
  }

  const Plan& plan_;
  std::size_t strings_;
  std::size_t code_;
  std::size_t data_;
  std::array<std::size_t, kTableCount> rows_{};
  CodeLimits code_limits_;
  CodeSliceSet checked_slices_;
  std::string_view table_name_;
  std::uint32_t row_ = 0;
  std::optional<PlanLoadError> failure_;
};

}  // namespace

LoadResult<void> validate_plan_references(const Plan& plan) {
  if (auto r = check_sizes(plan); !r) return r;
  ReferenceChecker checker(plan);
  if (auto r = checker.header(); !r) return r;
  LoadResult<void> result;
  for_each_table(plan, [&](TableId id, const auto& table) {
    if (result) result = checker.table(id, table);
  });
  if (!result) return result;
  return validate_plan_semantics(plan);
}

}  // namespace plan
