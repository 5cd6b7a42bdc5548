#include "runner/bookkeeping/shared_handles.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(SharedHandles, InactiveRegistryNeverLocksOrLists) {
  SharedHandleRegistry registry;
  registry.add(5);
  EXPECT_FALSE(registry.shared_registry_lookup(5));
  EXPECT_FALSE(registry.locked_last_lookup());
  registry.activate();
  EXPECT_TRUE(registry.shared_registry_lookup(5));
  EXPECT_TRUE(registry.locked_last_lookup());
  EXPECT_FALSE(registry.shared_registry_lookup(6));
}

TEST(SharedHandles, NextAnswerableSkipsDoneListedGoneAndClosed) {
  SharedHandleRegistry registry;
  registry.activate();
  registry.add(2);
  std::map<std::uint64_t, HeldEntry> held{{1, {true}}, {2, {}}, {3, {}}, {4, {}}, {5, {}}};
  auto open = [](std::uint64_t h) -> std::optional<bool> {
    if (h == 3) return std::nullopt;  // no slot
    if (h == 4) return false;         // answered already
    return true;
  };
  auto cursor = held.cbegin();
  EXPECT_EQ(next_answerable_held(held, cursor, registry, open), 5u);
  EXPECT_EQ(next_answerable_held(held, cursor, registry, open), std::nullopt);
}

}  // namespace
}  // namespace runner
