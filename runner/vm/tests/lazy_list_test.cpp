#include "runner/vm/lazy_list.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/fault.h"

namespace runner {
namespace {

using plan::Value;

std::vector<Value> numbers(int n) {
  std::vector<Value> v;
  for (int i = 0; i < n; ++i)
    v.push_back(Value::number(i));
  return v;
}

TEST(LazyList, ShapesByLength) {
  struct Case {
    int n;
    std::uint32_t shift;
    bool root_branch;
    std::size_t root_entries;
  } cases[] = {
      {0, 0, false, 0}, {16, 0, false, 16}, {17, 4, true, 2}, {256, 4, true, 16}, {257, 8, true, 2},
  };
  for (const Case& c : cases) {
    LazyList list = LazyList::from_values(numbers(c.n));
    EXPECT_EQ(list.len, static_cast<std::uint64_t>(c.n));
    EXPECT_EQ(list.shift, c.shift);
    EXPECT_EQ(list.root->branch, c.root_branch);
    EXPECT_EQ(c.root_branch ? list.root->children.size() : list.root->values.size(),
              c.root_entries);
    for (int i = 0; i < c.n; ++i)
      ASSERT_EQ(list.element(i).as_number(), i);
    EXPECT_EQ(list.collect().size(), static_cast<std::size_t>(c.n));
  }
  EXPECT_EQ(LazyList::from_values(numbers(17)).root->children[1]->values.size(), 1u);
}

TEST(LazyList, PatchCopiesOnlyThePath) {
  LazyList old = LazyList::from_values(numbers(17));
  LazyList next = old.patched({{16, Value::number(99)}});
  EXPECT_NE(next.root.get(), old.root.get());
  EXPECT_EQ(next.root->children[0].get(), old.root->children[0].get());
  EXPECT_NE(next.root->children[1].get(), old.root->children[1].get());
  EXPECT_EQ(old.element(16).as_number(), 16);
  EXPECT_EQ(next.element(16).as_number(), 99);
  EXPECT_EQ(old.patched({}).root.get(), old.root.get());
  LazyList twice = old.patched({{3, Value::number(1)}, {3, Value::number(2)}});
  EXPECT_EQ(twice.element(3).as_number(), 2);
  try {
    (void)old.patched({{17, Value::unit()}});
    FAIL();
  } catch (const base::InternalFault& f) {
    EXPECT_NE(std::string(f.what()).find("LazyList::patched index 17 out of bounds (len 17)"),
              std::string::npos);
  }
}

TEST(LazyList, AtFollowsScriptIndexing) {
  LazyList three = LazyList::from_values(numbers(3));
  struct Case {
    double index;
    std::optional<double> element;
  } cases[] = {{-1, 2}, {3, std::nullopt}, {NAN, 0}, {1.9, 1}, {-0.5, 0}, {-4, std::nullopt}};
  for (const Case& c : cases) {
    Value got = lazy_at(three, c.index);
    if (!c.element) {
      EXPECT_TRUE(got.is_none());
    } else {
      ASSERT_FALSE(got.is_none());
      EXPECT_EQ(got.option_value()->as_number(), *c.element);
    }
  }
  EXPECT_TRUE(lazy_at(LazyList::from_values({}), 0).is_none());
}

}  // namespace
}  // namespace runner
