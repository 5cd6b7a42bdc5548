#include "runner/instance/owners.h"

#include <gtest/gtest.h>

#include "base/fault.h"
#include "runner/instance/instance.h"

namespace runner {
namespace {

std::shared_ptr<InstanceOwner> owner_with(std::vector<std::uint64_t> ids) {
  auto owner = std::make_shared<InstanceOwner>();
  InstanceOwner::Write(*owner)->wide_ids = std::move(ids);
  return owner;
}

ChildSite instance(std::uint32_t id, std::shared_ptr<InstanceOwner> owner = nullptr,
                   std::vector<ChildSite> children = {}) {
  Instance e;
  e.id = id;
  e.owner = std::move(owner);
  e.children = std::make_shared<std::vector<ChildSite>>(std::move(children));
  return ChildSite{std::move(e)};
}

RowRecord row(std::string_view key, std::uint32_t repeat, std::shared_ptr<InstanceOwner> owner,
              std::vector<ChildSite> children = {}) {
  RowRecord r;
  r.key = plan::text_value(key);
  r.repeat = repeat;
  r.owner = std::move(owner);
  r.children = std::move(children);
  return r;
}

// Root sites: instance 3 (an owner without work, and an arm whose sites hold
// instance 5), then instance 9 holding a keyed list of two rows keyed "a"
// and one keyed "b" with an instance 12 inside.
std::vector<ChildSite> tree(const std::vector<std::shared_ptr<InstanceOwner>>& o) {
  RegionSite arm;
  arm.mode = RegionSite::ArmChosen;
  arm.arm_children.push_back(instance(5, o[1]));
  std::vector<ChildSite> three_children;
  three_children.push_back(ChildSite{std::move(arm)});

  RegionSite rows;
  rows.mode = RegionSite::Rows;
  rows.rows.push_back(row("a", 0, o[2]));
  rows.rows.push_back(row("a", 1, o[3]));
  std::vector<ChildSite> in_b;
  in_b.push_back(instance(12, o[4]));
  rows.rows.push_back(row("b", 0, nullptr, std::move(in_b)));
  std::vector<ChildSite> nine_children;
  nine_children.push_back(ChildSite{std::move(rows)});

  std::vector<ChildSite> roots;
  roots.push_back(instance(3, o[0], std::move(three_children)));
  roots.push_back(instance(9, nullptr, std::move(nine_children)));
  return roots;
}

TEST(InstanceOwners, PathsOfTheOwnersThatHoldWork) {
  const std::vector<std::shared_ptr<InstanceOwner>> owners{
      std::make_shared<InstanceOwner>(), owner_with({1}), owner_with({2}), owner_with({3}), owner_with({4})};
  const std::vector<ChildSite> roots = tree(owners);
  const std::vector<OwnerPath> paths = collect_owner_paths(roots);
  ASSERT_EQ(paths.size(), 4u);
  // The arm is walked through: instance 5 sits as if at instance 3's own site 0.
  EXPECT_EQ(paths[0].path, "/0:3/0:5");
  EXPECT_EQ(paths[1].path, "/1:9/0=s:a");
  EXPECT_EQ(paths[2].path, "/1:9/0=s:a#1");
  EXPECT_EQ(paths[3].path, "/1:9/0=s:b/0:12");
  EXPECT_EQ(paths[2].owner, owners[3]);
  ASSERT_EQ(paths[2].elements.size(), 2u);
  EXPECT_TRUE(paths[2].elements[0].is_unit());
  EXPECT_EQ(paths[2].elements[1].as_text(), "a");
  EXPECT_EQ(paths[3].elements[1].as_text(), "b");
}

TEST(InstanceOwners, SnapshotsOfEveryOwnerWorkOrNot) {
  const std::vector<std::shared_ptr<InstanceOwner>> idle{
      std::make_shared<InstanceOwner>(), std::make_shared<InstanceOwner>(), std::make_shared<InstanceOwner>(),
      std::make_shared<InstanceOwner>(), std::make_shared<InstanceOwner>()};
  const std::vector<ChildSite> roots = tree(idle);
  EXPECT_TRUE(collect_owner_paths(roots).empty());
  const std::vector<OwnerSnapshot> snapshots = collect_owner_snapshots(roots);
  ASSERT_EQ(snapshots.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(snapshots[i].owner, idle[i]) << i;  // in walk order

  // A snapshot is a copy: later writes to the owner do not reach it.
  InstanceOwner::Write(*idle[1])->narrow_ids.push_back(7);
  EXPECT_TRUE(snapshots[1].contents.narrow_ids.empty());
}

TEST(InstanceOwners, ReadingAnOwnerWhileItIsWrittenIsABrokenInvariant) {
  auto owner = owner_with({1});
  std::vector<ChildSite> roots;
  roots.push_back(instance(1, owner));
  {
    InstanceOwner::Write writing(*owner);
    EXPECT_THROW(collect_owner_paths(roots), base::InternalFault);
    EXPECT_THROW(collect_owner_snapshots(roots), base::InternalFault);
  }
  // Once the writer is done the walks read it again, and a reader keeps a
  // writer out.
  EXPECT_EQ(collect_owner_paths(roots).size(), 1u);
  InstanceOwner::Read reading(*owner);
  EXPECT_THROW(InstanceOwner::Write{*owner}, base::InternalFault);
  EXPECT_EQ(collect_owner_snapshots(roots).size(), 1u);
}

}  // namespace
}  // namespace runner
