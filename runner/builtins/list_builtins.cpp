#include "runner/builtins/list_builtins.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "base/scope.h"
#include "base/utf.h"
#include "plan/opcodes.h"
#include "runner/builtins/text_ops.h"
#include "runner/vm/lazy_list.h"

namespace runner {

using plan::Value;

namespace {

std::unexpected<VmFault> mismatch(const ListBudget& b) {
  return std::unexpected(
      VmFault::at(VmFaultKind::TypeMismatch, b.pc, static_cast<std::uint64_t>(plan::Opcode::Call)));
}

std::unexpected<VmFault> fault(const ListBudget& b, VmFaultKind kind, std::uint64_t detail = 0) {
  return std::unexpected(VmFault::at(kind, b.pc, detail));
}

bool charge(ListBudget& b, std::uint64_t amount) {
  return charge_steps(b.steps, amount);
}

// Both numbers and equal, both bools and equal, or both texts with the same
// bytes; NaN matches NaN only when `nan_matches`.
bool element_matches(const Value& needle, const Value& e, bool nan_matches) {
  if (needle.is_number() && e.is_number()) {
    double x = needle.as_number(), y = e.as_number();
    return x == y || (nan_matches && std::isnan(x) && std::isnan(y));
  }
  if (needle.is_bool() && e.is_bool()) return needle.as_bool() == e.as_bool();
  if (needle.is_text() && e.is_text()) return needle.as_text() == e.as_text();
  return false;
}

// Scans for the needle; the examined count is charged after the scan.
std::expected<std::optional<std::size_t>, VmFault> find_element(ListArgs a, ListBudget& b,
                                                                bool nan_matches) {
  auto elements = a[0].elements();
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (element_matches(a[1], elements[i], nan_matches)) {
      found = i;
      break;
    }
  }
  std::uint64_t examined = found ? *found + 1 : elements.size();
  if (!charge(b, examined)) return fault(b, VmFaultKind::IterationLimit);
  return found;
}

// The per-thread buffer `join` writes into; a nested use takes a fresh one.
struct JoinScratch {
  std::string buffer;
  bool in_use = false;
};
thread_local JoinScratch join_scratch;

constexpr std::size_t kScratchKeep = 4096;

}  // namespace

bool charge_steps(std::uint32_t& steps, std::uint64_t amount) {
  std::uint64_t total = std::uint64_t{steps} + amount;
  steps = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
  return total <= kMaxListSteps;
}

BuiltinResult make_measured_list(std::vector<Value> elements, ListBudget& b) {
  ContainerMeasure measure;
  for (const Value& e : elements) {
    if (auto kind = measure.add(e, b.measures)) return fault(b, *kind);
  }
  Value list = plan::list_value(std::move(elements));
  remember_measure(list, measure.total(), b.measures);
  return list;
}

BuiltinOutcome list_length(ListArgs a) {
  if (!a[0].is_list()) return not_handled();
  return Value::number(static_cast<double>(a[0].elements().size()));
}

BuiltinOutcome list_is_empty(ListArgs a) {
  if (!a[0].is_list()) return not_handled();
  return Value::boolean(a[0].elements().empty());
}

BuiltinOutcome list_first(ListArgs a) {
  if (!a[0].is_list()) return not_handled();
  auto e = a[0].elements();
  return e.empty() ? Value::none() : plan::some_value(e[0]);
}

BuiltinOutcome list_at(ListArgs a) {
  if (!a[0].is_list() || !a[1].is_number()) return not_handled();
  auto e = a[0].elements();
  double i = a[1].as_number();
  i = std::isnan(i) ? 0 : std::trunc(i);
  if (i < 0) i += static_cast<double>(e.size());
  if (!(i >= 0 && i < static_cast<double>(e.size()))) return Value::none();
  return plan::some_value(e[static_cast<std::size_t>(i)]);
}

BuiltinResult list_includes(ListArgs a, ListBudget& b) {
  if (!a[0].is_list()) return mismatch(b);
  auto found = find_element(a, b, true);
  if (!found) return std::unexpected(found.error());
  return Value::boolean(found->has_value());
}

BuiltinResult list_index_of(ListArgs a, ListBudget& b) {
  if (!a[0].is_list()) return mismatch(b);
  auto found = find_element(a, b, false);
  if (!found) return std::unexpected(found.error());
  return Value::number(*found ? static_cast<double>(**found) : -1.0);
}

BuiltinResult list_slice(ListArgs a, ListBudget& b) {
  if (!a[0].is_list() || !a[1].is_number() || !a[2].is_number()) return mismatch(b);
  auto e = a[0].elements();
  std::uint64_t start = clamp_position(a[1].as_number(), e.size());
  std::uint64_t end = clamp_position(a[2].as_number(), e.size());
  if (end < start) end = start;
  if (!charge(b, end - start)) return fault(b, VmFaultKind::IterationLimit);
  return make_measured_list(std::vector<Value>(e.begin() + start, e.begin() + end), b);
}

BuiltinResult list_concat(ListArgs a, ListBudget& b) {
  if (!a[0].is_list() || !a[1].is_list()) return mismatch(b);
  auto x = a[0].elements(), y = a[1].elements();
  if (!charge(b, x.size() + y.size())) return fault(b, VmFaultKind::IterationLimit);
  std::vector<Value> out;
  out.reserve(x.size() + y.size());
  out.insert(out.end(), x.begin(), x.end());
  out.insert(out.end(), y.begin(), y.end());
  return make_measured_list(std::move(out), b);
}

BuiltinResult list_sum(ListArgs a, ListBudget& b) {
  if (!a[0].is_list()) return mismatch(b);
  auto e = a[0].elements();
  if (!charge(b, e.size())) return fault(b, VmFaultKind::IterationLimit);
  double total = 0.0;
  for (const Value& v : e) {
    if (!v.is_number()) return mismatch(b);
    total += v.as_number();
  }
  return Value::number(total);
}

BuiltinResult list_flat(ListArgs a, ListBudget& b) {
  if (!a[0].is_list()) return mismatch(b);
  auto outer = a[0].elements();
  std::uint64_t inner_total = 0;
  for (const Value& v : outer) {
    if (!v.is_list()) return mismatch(b);
    inner_total += v.elements().size();
  }
  if (!charge(b, outer.size() + inner_total)) return fault(b, VmFaultKind::IterationLimit);
  std::vector<Value> out;
  out.reserve(inner_total);
  for (const Value& v : outer) {
    auto inner = v.elements();
    out.insert(out.end(), inner.begin(), inner.end());
  }
  return make_measured_list(std::move(out), b);
}

BuiltinResult list_join(ListArgs a, ListBudget& b) {
  if (!a[0].is_list() || !a[1].is_text()) return mismatch(b);
  auto e = a[0].elements();
  if (!charge(b, e.size())) return fault(b, VmFaultKind::IterationLimit);
  if (e.size() == 1 && e[0].is_text()) return e[0];
  std::string fresh;
  bool nested = join_scratch.in_use;
  std::string& out = nested ? fresh : join_scratch.buffer;
  base::ScopedSet<bool> busy(join_scratch.in_use, true);
  base::ScopeExit reset([&] {
    out.clear();
    if (out.capacity() > kScratchKeep) std::string().swap(out);
  });
  std::string_view separator = a[1].as_text();
  for (std::size_t i = 0; i < e.size(); ++i) {
    if (i > 0) out.append(separator);
    if (!append_plain_text(e[i], out)) return mismatch(b);
    if (out.size() > kTextLimit) return fault(b, VmFaultKind::StringTooLong);
  }
  return plan::text_value(out);
}

BuiltinResult text_split(ListArgs a, ListBudget& b) {
  if (!a[0].is_text() || !a[1].is_text()) return mismatch(b);
  std::string_view s = a[0].as_text(), sep = a[1].as_text();
  std::vector<Value> out;
  if (sep.empty()) {
    if (!charge(b, base::utf16_length(s))) return fault(b, VmFaultKind::IterationLimit);
    for (const std::string& piece : split_utf16_units(s))
      out.push_back(plan::text_value(piece));
  } else {
    std::vector<std::string_view> pieces = split_on(s, sep);
    if (!charge(b, pieces.size())) return fault(b, VmFaultKind::IterationLimit);
    out.reserve(pieces.size());
    for (std::string_view piece : pieces)
      out.push_back(plan::text_value(piece));
  }
  return make_measured_list(std::move(out), b);
}

BuiltinResult list_range(ListArgs a, ListBudget& b) {
  if (!a[0].is_number()) return mismatch(b);
  double n = a[0].as_number();
  if (!std::isfinite(n)) return fault(b, VmFaultKind::RangeCount, 1);
  if (n < 0 || n != std::trunc(n)) return fault(b, VmFaultKind::RangeCount, 0);
  if (n > kMaxListSteps || !charge(b, static_cast<std::uint64_t>(n))) {
    charge(b, kMaxListSteps + 1);
    return fault(b, VmFaultKind::IterationLimit);
  }
  auto count = static_cast<std::uint64_t>(n);
  std::vector<Value> out;
  out.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i)
    out.push_back(Value::number(static_cast<double>(i)));
  return make_measured_list(std::move(out), b);
}

BuiltinResult list_sort_by(ListArgs a, ListBudget& b) {
  if (!a[0].is_list() || !a[1].is_list() || !a[2].is_bool()) return mismatch(b);
  auto items = a[0].elements(), keys = a[1].elements();
  if (items.size() != keys.size()) return mismatch(b);
  bool numbers = !keys.empty() && keys[0].is_number();
  for (const Value& k : keys) {
    if (numbers ? !k.is_number() : !k.is_text()) return mismatch(b);
  }
  const bool descending = a[2].as_bool();
  auto number_key = [&](std::size_t i) {
    double d = keys[i].as_number();
    return std::isnan(d) ? 0.0 : d;
  };
  auto less = [&](std::size_t x, std::size_t y) {
    if (numbers) return number_key(x) < number_key(y);
    return base::compare_utf16(keys[x].as_text(), keys[y].as_text()) < 0;
  };
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stable in both directions: equal keys keep their order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return descending ? less(y, x) : less(x, y);
  });
  std::vector<Value> out;
  out.reserve(items.size());
  for (std::size_t i : order)
    out.push_back(items[i]);
  return make_measured_list(std::move(out), b);
}

}  // namespace runner
