#pragma once
// Instance owners: the shared record of the work an instance or a row owns,
// and the two walks that gather every owner of the tree (with its path, for
// the document commit; as a snapshot, for the settlement of measured
// resources). What the owned work is belongs to the commit; this keeps its
// lists and maps and copies them.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plan/value.h"

namespace runner {

struct ChildSite;

// One item of owned work: its texts, a shared reference and its flags.
struct OwnedItem {
  std::string name;
  std::string text;
  std::shared_ptr<const void> reference;
  std::uint8_t flags = 0;
  bool operator==(const OwnedItem&) const = default;
};

struct OwnerContents {
  std::vector<OwnedItem> items;
  std::vector<std::uint64_t> wide_ids;
  std::vector<std::uint32_t> narrow_ids;
  std::array<std::map<std::uint64_t, std::uint64_t>, 3> maps;
  bool operator==(const OwnerContents&) const = default;
  // Work is held while any of the three lists is not empty.
  bool holds_work() const { return !items.empty() || !wide_ids.empty() || !narrow_ids.empty(); }
};

// The contents behind a use flag: any number of readers or one writer, never
// both; a use that cannot be had at once is a broken invariant (everything
// runs on the owner thread, so there is nothing to wait for).
class InstanceOwner {
 public:
  class Read {
   public:
    explicit Read(const InstanceOwner& owner);
    ~Read();
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;
    const OwnerContents& operator*() const { return owner_.contents_; }
    const OwnerContents* operator->() const { return &owner_.contents_; }

   private:
    const InstanceOwner& owner_;
  };
  class Write {
   public:
    explicit Write(InstanceOwner& owner);
    ~Write();
    Write(const Write&) = delete;
    Write& operator=(const Write&) = delete;
    OwnerContents& operator*() const { return owner_.contents_; }
    OwnerContents* operator->() const { return &owner_.contents_; }

   private:
    InstanceOwner& owner_;
  };

 private:
  OwnerContents contents_;
  // Readers count up from 0; a writer holds -1.
  mutable std::atomic<int> use_{0};
};

// An owner that holds work, with the text of its place from the root ("/2:17"
// for an instance at site 2 with id 17, "/0=s:a#1" for the second row keyed
// by the text a at site 0) and one element per level (an instance site's key
// value, a row's key).
struct OwnerPath {
  std::string path;
  std::vector<plan::Value> elements;
  std::shared_ptr<InstanceOwner> owner;
};
std::vector<OwnerPath> collect_owner_paths(const std::vector<ChildSite>& roots);

// Every owner (holding work or not) and a copy of its contents, in walk order.
struct OwnerSnapshot {
  std::shared_ptr<InstanceOwner> owner;
  OwnerContents contents;
};
std::vector<OwnerSnapshot> collect_owner_snapshots(const std::vector<ChildSite>& roots);

}  // namespace runner
