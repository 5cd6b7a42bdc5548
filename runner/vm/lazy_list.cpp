#include "runner/vm/lazy_list.h"

#include <cmath>

#include <fmt/format.h>

#include "base/fault.h"

namespace runner {

namespace {
constexpr std::string_view kNeedBranch =
    "internal error: entered unreachable code: LazyList shift > 0 must be Branch";
constexpr std::string_view kNeedLeaf =
    "internal error: entered unreachable code: LazyList shift == 0 must be Leaf";
}  // namespace

LazyNodeRef::LazyNodeRef(const LazyNodeRef& other) : node_(other.node_) {
  if (node_ != nullptr) ++node_->count;
}

LazyNodeRef::~LazyNodeRef() {
  if (node_ != nullptr && --node_->count == 0) delete node_;
}

void LazyNodeRef::make_unique() {
  base::check(node_ != nullptr, "lazy list node missing");
  if (node_->count == 1) return;
  auto* copy = new LazyNode{};
  copy->branch = node_->branch;
  copy->values = node_->values;      // copies share their blocks
  copy->children = node_->children;  // each child gains a count
  *this = LazyNodeRef(copy);
}

LazyList LazyList::from_values(std::vector<plan::Value> values) {
  LazyList list;
  list.len = values.size();
  std::vector<LazyNodeRef> level;
  if (values.empty()) {
    list.root = LazyNodeRef(new LazyNode{});
    return list;
  }
  for (std::size_t start = 0; start < values.size(); start += 16) {
    auto* leaf = new LazyNode{};
    std::size_t end = std::min(values.size(), start + 16);
    leaf->values.reserve(end - start);
    for (std::size_t i = start; i < end; ++i)
      leaf->values.push_back(std::move(values[i]));
    level.emplace_back(leaf);
  }
  while (level.size() > 1) {
    std::vector<LazyNodeRef> up;
    for (std::size_t start = 0; start < level.size(); start += 16) {
      auto* branch = new LazyNode{};
      branch->branch = true;
      std::size_t end = std::min(level.size(), start + 16);
      for (std::size_t i = start; i < end; ++i)
        branch->children.push_back(std::move(level[i]));
      up.emplace_back(branch);
    }
    level = std::move(up);
    list.shift += 4;
  }
  base::check(!level.empty(), "non-empty");
  list.root = std::move(level.front());
  return list;
}

LazyList LazyList::patched(const std::vector<std::pair<std::uint64_t, plan::Value>>& writes) const {
  LazyList out = *this;
  for (const auto& [index, value] : writes) {
    if (index >= len) {
      base::internal_fault(
          fmt::format("LazyList::patched index {} out of bounds (len {})", index, len));
    }
    LazyNodeRef* at = &out.root;
    for (std::uint32_t s = shift;; s -= 4) {
      at->make_unique();
      LazyNode* node = at->get();
      if (s > 0) {
        base::check(node->branch, kNeedBranch);
        std::size_t child = (index >> s) & 15;
        base::check(child < node->children.size(), "lazy list child missing");
        at = &node->children[child];
        continue;
      }
      base::check(!node->branch, kNeedLeaf);
      std::size_t slot = index & 15;
      base::check(slot < node->values.size(), "lazy list entry missing");
      node->values[slot] = value;
      break;
    }
  }
  return out;
}

const plan::Value& LazyList::element(std::uint64_t i) const {
  base::check(i < len, "lazy list index out of range");
  const LazyNode* node = root.get();
  for (std::uint32_t s = shift; s > 0; s -= 4) {
    base::check(node->branch, kNeedBranch);
    std::size_t child = (i >> s) & 15;
    base::check(child < node->children.size(), "lazy list child missing");
    node = node->children[child].get();
  }
  base::check(!node->branch, kNeedLeaf);
  base::check((i & 15) < node->values.size(), "lazy list entry missing");
  return node->values[i & 15];
}

std::vector<plan::Value> LazyList::collect() const {
  std::vector<plan::Value> out;
  out.reserve(len);
  // Walk the leaves in order with an explicit stack of (node, next child).
  std::vector<std::pair<const LazyNode*, std::size_t>> stack;
  stack.emplace_back(root.get(), 0);
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (!node->branch) {
      for (const plan::Value& v : node->values)
        out.push_back(v);
      stack.pop_back();
      continue;
    }
    if (next == node->children.size()) {
      stack.pop_back();
      continue;
    }
    const LazyNode* child = node->children[next++].get();
    stack.emplace_back(child, 0);
  }
  base::check(out.size() == len, "lazy list length does not match its leaves");
  return out;
}

plan::Value lazy_at(const LazyList& list, double index) {
  double i = std::isnan(index) ? 0 : std::trunc(index);
  if (i < 0) i += static_cast<double>(list.len);
  if (!(i >= 0 && i < static_cast<double>(list.len))) return plan::Value::none();
  return plan::some_value(list.element(static_cast<std::uint64_t>(i)));
}

}  // namespace runner
