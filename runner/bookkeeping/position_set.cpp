#include "runner/bookkeeping/position_set.h"

#include <bit>

#include <fmt/format.h>

#include "base/fault.h"

namespace runner {

namespace {

constexpr const char* kBranchAtLeaf =
    "internal error: entered unreachable code: PositionSet shift == 0 cannot be Branch";
constexpr const char* kLeafAtBranch =
    "internal error: entered unreachable code: PositionSet shift > 0 must be Branch or Empty";

std::uint32_t child_index(std::uint64_t pos, std::uint32_t height) {
  return static_cast<std::uint32_t>((pos >> (height + 2)) & 15);
}

}  // namespace

PositionSet::PositionSet(std::uint64_t len) : len_(len) {
  std::uint64_t groups = (len + 63) / 64;
  if (len > 64) {
    std::uint64_t capacity = 1;
    while (capacity < groups) {
      capacity *= 16;
      shift_ += 4;
    }
  }
}

bool PositionSet::update(Node& node, std::uint32_t height, std::uint64_t pos, bool value) {
  if (height == 0) {
    base::check(node.kind != Kind::Branch, kBranchAtLeaf);
    std::uint64_t mask = node.kind == Kind::Leaf ? node.mask : 0;
    std::uint64_t bit = std::uint64_t{1} << (pos & 63);
    std::uint64_t next = value ? (mask | bit) : (mask & ~bit);
    if (next == mask) return false;
    node.mask = next;
    node.kind = next == 0 ? Kind::Empty : Kind::Leaf;
    return true;
  }
  std::uint32_t i = child_index(pos, height);
  if (node.kind == Kind::Leaf) base::internal_fault(kLeafAtBranch);
  if (node.kind == Kind::Empty) {
    if (!value) return false;
    auto block = std::make_shared<Block>();
    update((*block)[i], height - 4, pos, value);
    node.kind = Kind::Branch;
    node.presence = static_cast<std::uint16_t>(1u << i);
    node.children = std::move(block);
    return true;
  }
  if (!value && !(node.presence & (1u << i))) return false;
  if (node.children.use_count() > 1) node.children = std::make_shared<Block>(*node.children);
  Node& child = (*node.children)[i];
  if (!update(child, height - 4, pos, value)) return false;
  if (child.kind != Kind::Empty) {
    node.presence = static_cast<std::uint16_t>(node.presence | (1u << i));
  } else {
    node.presence = static_cast<std::uint16_t>(node.presence & ~(1u << i));
    if (node.presence == 0) {
      node.children.reset();
      node.kind = Kind::Empty;
    }
  }
  return true;
}

void PositionSet::set(std::uint64_t pos, bool value) {
  if (pos >= len_)
    base::internal_fault(fmt::format("PositionSet::set pos {} out of bounds (len {})", pos, len_));
  // A read-only walk first, so that a change that changes nothing copies
  // no shared block.
  if (count_ > 0) {
    const Node* node = &root_;
    for (std::uint32_t h = shift_; h > 0 && node; h -= 4) {
      if (node->kind != Kind::Branch || !(node->presence & (1u << child_index(pos, h))))
        node = nullptr;
      else
        node = &(*node->children)[child_index(pos, h)];
    }
    if (node && node->kind == Kind::Leaf) {
      bool present = (node->mask >> (pos & 63)) & 1;
      if (present == value) return;
    } else if (!value) {
      return;
    }
  } else if (!value) {
    return;
  }
  if (update(root_, shift_, pos, value)) {
    if (value) {
      ++count_;
    } else {
      base::check(count_ > 0, "PositionSet count underflow");
      --count_;
    }
  }
}

bool PositionSet::contains(std::uint64_t pos) const {
  if (pos >= len_ || count_ == 0) return false;
  const Node* node = &root_;
  for (std::uint32_t h = shift_; h > 0; h -= 4) {
    std::uint32_t i = child_index(pos, h);
    if (node->kind != Kind::Branch || !(node->presence & (1u << i))) return false;
    node = &(*node->children)[i];
  }
  base::check(node->kind != Kind::Branch, kBranchAtLeaf);
  return node->kind == Kind::Leaf && ((node->mask >> (pos & 63)) & 1);
}

std::optional<std::uint64_t> PositionSet::first() const {
  if (count_ == 0) return std::nullopt;
  const Node* node = &root_;
  std::uint64_t pos = 0;
  for (std::uint32_t h = shift_; h > 0; h -= 4) {
    base::check(node->kind == Kind::Branch,
                "internal error: entered unreachable code: non-empty PositionSet must have Branch at shift > 0");
    auto i = static_cast<std::uint32_t>(std::countr_zero(node->presence));
    pos += std::uint64_t{i} << (h + 2);
    node = &(*node->children)[i];
  }
  base::check(node->kind == Kind::Leaf,
              "internal error: entered unreachable code: non-empty PositionSet must have Leaf at shift == 0");
  return pos + static_cast<std::uint64_t>(std::countr_zero(node->mask));
}

// Only branches above shift 0 and leaves at shift 0 are walked; a node of
// the other kind at a level is passed over (the set never builds one).
bool PositionSet::walk(const Node& node, std::uint32_t shift, std::uint64_t prefix,
                       const std::function<bool(std::uint64_t)>& visit) {
  if (shift == 0) {
    if (node.kind != Kind::Leaf) return true;
    for (std::uint64_t bits = node.mask; bits != 0; bits &= bits - 1)
      if (!visit(prefix | static_cast<std::uint64_t>(std::countr_zero(bits)))) return false;
    return true;
  }
  if (node.kind != Kind::Branch) return true;
  for (std::uint32_t c = 0; c < 16; ++c) {
    if (!(node.presence & (1u << c))) continue;
    if (!walk((*node.children)[c], shift - 4, prefix | (std::uint64_t{c} << (shift + 2)), visit)) return false;
  }
  return true;
}

bool PositionSet::for_each(const std::function<bool(std::uint64_t)>& visit) const {
  if (count_ == 0) return true;
  return walk(root_, shift_, 0, visit);
}

}  // namespace runner
