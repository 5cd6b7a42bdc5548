#include "runner/conform/conform_cache.h"

#include <algorithm>
#include <vector>

#include "base/fault.h"
#include "js/value/conform.h"
#include "plan/plan.h"

namespace runner {

bool ConformCache::conform_value(const plan::Plan& plan, const plan::Value& value, std::uint32_t type) {
  base::check(!borrowed_, "conform cache borrowed");
  borrowed_ = true;
  bool ok = false;
  try {
    ok = conform(plan, value, type);
  } catch (...) {
    borrowed_ = false;
    throw;
  }
  borrowed_ = false;
  return ok;
}

bool ConformCache::conform(const plan::Plan& plan, const plan::Value& value, std::uint32_t type) {
  base::check(type < plan.types.size(), "conform: type index out of range");
  const plan::TypeRow& row = plan.types[type];
  if (row.kind == plan::TypeKind::Record && value.is_record()) {
    auto fields = value.elements();
    if (fields.size() != row.fields.count) return false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::uint64_t field_row = std::uint64_t{row.fields.first} + i;
      base::check(field_row < plan.fields.size(), "conform: field row out of range");
      if (!conform(plan, fields[i], plan.fields[field_row].ty)) return false;
    }
    return true;
  }
  if (row.kind == plan::TypeKind::List && value.is_list()) {
    if (!row.elem) return false;
    return conform_list(plan, value, type, *row.elem);
  }
  if (row.kind == plan::TypeKind::Option && value.is_option() && value.option_value()) {
    if (!row.elem) return false;
    return conform(plan, *value.option_value(), *row.elem);
  }
  return js_value::value_conforms(value, plan, type, true);
}

bool ConformCache::conform_list(const plan::Plan& plan, const plan::Value& value, std::uint32_t type,
                                std::uint32_t elem) {
  auto items = value.elements();
  auto it = lists_.find(type);
  if (it != lists_.end()) {
    if (it->second.list_block() == value.list_block()) return true;
    auto old = it->second.elements();
    std::size_t prefix = 0;
    while (prefix < old.size() && prefix < items.size() && old[prefix].identical(items[prefix])) ++prefix;
    std::size_t suffix = 0;
    while (suffix < old.size() - prefix && suffix < items.size() - prefix &&
           old[old.size() - 1 - suffix].identical(items[items.size() - 1 - suffix]))
      ++suffix;
    auto old_middle = old.subspan(prefix, old.size() - prefix - suffix);
    std::uint64_t checks = 0;
    bool ok = true;
    for (std::size_t i = prefix; i < items.size() - suffix; ++i) {
      bool known = std::any_of(old_middle.begin(), old_middle.end(),
                               [&](const plan::Value& o) { return o.identical(items[i]); });
      if (known) continue;
      ++checks;
      if (!js_value::value_conforms(items[i], plan, elem, true)) {
        ok = false;
        break;
      }
    }
    elements_checked_ += checks;
    if (ok) it->second = value;
    return ok;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!js_value::value_conforms(items[i], plan, elem, true)) {
      elements_checked_ += i + 1;
      return false;
    }
  }
  elements_checked_ += items.size();
  lists_.emplace(type, value);
  return true;
}

}  // namespace runner
