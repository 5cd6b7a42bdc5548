#include "runner/declared/shape_descriptor.h"

#include <algorithm>
#include <cmath>
#include <compare>

#include "base/fault.h"
#include "plan/fns.h"
#include "plan/opcodes.h"
#include "plan/plan.h"

namespace runner {
namespace {

bool push_type(const plan::Plan& plan, std::uint32_t type, int depth, std::vector<plan::Value>& items) {
  if (depth > kMaxShapeDepth) return false;
  base::check(type < plan.types.size(), "a type outside the type table");
  const plan::TypeRow& row = plan.types[type];
  items.push_back(plan::Value::number(static_cast<double>(row.kind)));
  items.push_back(plan::text_value(plan::expect_plan_string(plan, row.name)));
  items.push_back(plan::Value::boolean(row.elem.has_value()));
  if (row.elem && !push_type(plan, *row.elem, depth + 1, items)) return false;
  items.push_back(plan::Value::number(row.fields.count));
  std::vector<std::uint32_t> order(row.fields.count);
  for (std::uint32_t i = 0; i < row.fields.count; ++i)
    order[i] = row.fields.first + i;
  if (row.kind == plan::TypeKind::Text && order.size() >= 2) {
    std::ranges::stable_sort(order, [&](std::uint32_t a, std::uint32_t b) {
      return plan::expect_plan_string(plan, plan.fields[a].name) < plan::expect_plan_string(plan, plan.fields[b].name);
    });
  }
  for (std::uint32_t f : order) {
    items.push_back(plan::text_value(plan::expect_plan_string(plan, plan.fields[f].name)));
    if (!push_type(plan, plan.fields[f].ty, depth + 1, items)) return false;
  }
  return true;
}

std::strong_ordering compare(const ShapeNode& a, const ShapeNode& b);

std::strong_ordering compare_entries(const std::pair<std::string, ShapeNode>& a,
                                     const std::pair<std::string, ShapeNode>& b) {
  if (auto c = a.first <=> b.first; c != 0) return c;
  return compare(a.second, b.second);
}

std::strong_ordering compare(const ShapeNode& a, const ShapeNode& b) {
  if (auto c = a.kind <=> b.kind; c != 0) return c;
  if (auto c = a.name <=> b.name; c != 0) return c;
  if (!a.element != !b.element) return a.element ? std::strong_ordering::greater : std::strong_ordering::less;
  if (a.element) {
    if (auto c = compare(*a.element, *b.element); c != 0) return c;
  }
  std::size_t n = std::min(a.entries.size(), b.entries.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_entries(a.entries[i], b.entries[i]); c != 0) return c;
  }
  return a.entries.size() <=> b.entries.size();
}

bool whole_number(const plan::Value& v, double max, double& out) {
  if (!v.is_number()) return false;
  double d = v.as_number();
  if (!std::isfinite(d) || d != std::trunc(d) || d < 0 || d > max) return false;
  out = d;
  return true;
}

std::optional<ShapeNode> parse_node(std::span<const plan::Value> items, std::size_t& pos, int depth) {
  if (depth > kMaxShapeDepth) return std::nullopt;
  ShapeNode node;
  double kind = 0;
  if (pos >= items.size() || !whole_number(items[pos], 255, kind) || kind >= 7) return std::nullopt;
  node.kind = static_cast<std::uint8_t>(kind);
  ++pos;
  if (pos >= items.size() || !items[pos].is_text()) return std::nullopt;
  node.name = std::string(items[pos].as_text());
  ++pos;
  if (pos >= items.size() || !items[pos].is_bool()) return std::nullopt;
  bool has_element = items[pos].as_bool();
  ++pos;
  if (has_element) {
    auto element = parse_node(items, pos, depth + 1);
    if (!element) return std::nullopt;
    node.element = std::make_shared<const ShapeNode>(std::move(*element));
  }
  double count = 0;
  if (pos >= items.size() || !whole_number(items[pos], 1e300, count)) return std::nullopt;
  ++pos;
  if (count > static_cast<double>((items.size() - pos) / 5)) return std::nullopt;
  for (double i = 0; i < count; ++i) {
    if (pos >= items.size() || !items[pos].is_text()) return std::nullopt;
    std::string name(items[pos].as_text());
    ++pos;
    auto entry = parse_node(items, pos, depth + 1);
    if (!entry) return std::nullopt;
    node.entries.emplace_back(std::move(name), std::move(*entry));
  }
  if (node.kind == 2) {
    std::ranges::stable_sort(node.entries, [](const auto& a, const auto& b) { return compare_entries(a, b) < 0; });
    auto last = std::unique(node.entries.begin(), node.entries.end(),
                            [](const auto& a, const auto& b) { return compare_entries(a, b) == 0; });
    node.entries.erase(last, node.entries.end());
  }
  return node;
}

}  // namespace

std::optional<std::string> constant_text_of_source(const plan::Plan& plan, std::uint8_t source_kind,
                                                   std::uint32_t index) {
  if (source_kind != 1 || index == 0xFFFFFFFF) return std::nullopt;
  base::check(index < plan.fns.size(), "a function outside the function table");
  const plan::CodeRange body = plan.fns[index].body;
  auto code = plan.code.bytes();
  base::check(std::uint64_t{body.start} + body.length <= code.size(), "a function body outside the code bytes");
  plan::ForwardedBody resolved = plan::resolve_forwarding_body(plan, code.subspan(body.start, body.length));
  const auto& bytes = resolved.code;
  if (bytes.size() != 6 || bytes[0] != static_cast<std::uint8_t>(plan::Opcode::Str) ||
      bytes[5] != static_cast<std::uint8_t>(plan::Opcode::Return))
    return std::nullopt;
  std::uint32_t id = static_cast<std::uint32_t>(bytes[1]) | static_cast<std::uint32_t>(bytes[2]) << 8 |
                     static_cast<std::uint32_t>(bytes[3]) << 16 | static_cast<std::uint32_t>(bytes[4]) << 24;
  return std::string(plan::expect_plan_string(plan, id));
}

bool operator==(const ShapeNode& a, const ShapeNode& b) { return compare(a, b) == 0; }

std::optional<plan::Value> shape_descriptor(const plan::Plan& plan, std::uint32_t type) {
  std::vector<plan::Value> items;
  if (!push_type(plan, type, 0, items)) return std::nullopt;
  return plan::list_value(std::move(items));
}

std::optional<ShapeNode> parse_shape_descriptor(const plan::Value& value) {
  if (!value.is_list()) return std::nullopt;
  auto items = value.elements();
  std::size_t pos = 0;
  auto node = parse_node(items, pos, 0);
  if (!node || pos != items.size()) return std::nullopt;
  return node;
}

bool shapes_fit(const plan::Value& kept, const plan::Value& current) {
  if (plan::values_equal(kept, current)) return true;
  auto a = parse_shape_descriptor(kept);
  auto b = parse_shape_descriptor(current);
  return a && b && *a == *b;
}

}  // namespace runner
