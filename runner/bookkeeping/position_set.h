#pragma once
// A set of positions below a bound fixed at creation, kept as a persistent
// 16-way trie of 64-bit leaves: a copy shares every inner block with the set
// it came from, and a change copies only the blocks on its path that another
// holder can see. Settlement keeps such sets over the members of a resource
// family; a checkpoint keeps an old copy for the price of one reference.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace runner {

class PositionSet {
 public:
  explicit PositionSet(std::uint64_t len = 0);

  void set(std::uint64_t pos, bool value);
  bool contains(std::uint64_t pos) const;
  std::optional<std::uint64_t> first() const;
  std::uint64_t len() const { return len_; }
  std::uint64_t count() const { return count_; }
  std::uint32_t shift() const { return shift_; }
  bool root_is_empty() const { return root_.kind == Kind::Empty; }
  // Visits the positions in ascending order while `visit` answers true;
  // answers false when a visit stopped the walk.
  bool for_each(const std::function<bool(std::uint64_t)>& visit) const;

 private:
  enum class Kind : std::uint16_t { Empty = 0, Leaf = 1, Branch = 2 };
  struct Node;
  using Block = std::array<Node, 16>;
  struct Node {
    Kind kind = Kind::Empty;
    std::uint16_t presence = 0;
    std::uint64_t mask = 0;
    std::shared_ptr<Block> children;
  };

  static bool walk(const Node& node, std::uint32_t shift, std::uint64_t prefix,
                   const std::function<bool(std::uint64_t)>& visit);
  static bool update(Node& node, std::uint32_t height, std::uint64_t pos, bool value);

  Node root_;
  std::uint64_t len_ = 0;
  std::uint64_t count_ = 0;
  std::uint32_t shift_ = 0;
};

}  // namespace runner
