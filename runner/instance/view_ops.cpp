#include "runner/instance/view_ops.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/fault.h"

namespace runner {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

namespace {

std::vector<std::uint16_t> set_members(const plan_index::PropertySet& set) {
  std::vector<std::uint16_t> out;
  for (std::uint16_t p = 0; p < set.size() * 64; ++p) {
    if (property_set_has(set, p)) out.push_back(p);
  }
  return out;
}

}  // namespace

std::string view_op_text(const ViewOp& op) {
  return std::visit(
      Overloaded{
          [](const CreateView& o) { return fmt::format("CreateView {} kind {}", o.id, o.kind); },
          [](const DestroyView& o) { return fmt::format("DestroyView {}", o.id); },
          [](const SetProp& o) {
            return fmt::format("SetProp {} {} {}", o.id, o.key, prop_value_text(o.value));
          },
          [](const ClearProp& o) { return fmt::format("ClearProp {} {}", o.id, o.key); },
          [](const ClearStyle& o) {
            return fmt::format("ClearStyle {} flag {} [{}]", o.id, o.flag,
                               fmt::join(set_members(o.properties), ", "));
          },
          [](const SetChildren& o) {
            return fmt::format("SetChildren {} [{}]", o.id, fmt::join(o.children, ", "));
          },
      },
      op);
}

plan_index::PropertySet property_set_of(std::uint16_t property) {
  plan_index::PropertySet set{};
  base::check(property < set.size() * 64, "known to the bridge");
  set[property / 64] |= std::uint64_t{1} << (property % 64);
  return set;
}

bool property_set_has(const plan_index::PropertySet& set, std::uint16_t property) {
  return property < set.size() * 64 && ((set[property / 64] >> (property % 64)) & 1) != 0;
}

}  // namespace runner
