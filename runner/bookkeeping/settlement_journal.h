#pragma once
// The settlement state's journaled records: three side maps keyed by
// resource row whose removals are journaled while a recording level is open,
// and the tracked per-position state (two byte arrays and a list of value
// lists) whose changes and resizes are journaled while recording. A refused
// commit replays the journals newest first down to its mark.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "plan/value.h"

namespace runner {

// An entry of the first side map: its kind word (0, 1 or 2) and its values.
struct SideEntry {
  std::uint8_t kind = 0;
  std::vector<plan::Value> values;
};

// An entry of the second side map: plain data.
struct SideWait {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  bool operator==(const SideWait&) const = default;
};

enum class SideMap : std::uint8_t { Entries, Waits, Lists };

class SettlementSideMaps {
 public:
  // Journal record kinds: 0 to 2 a removed first-map entry (its own kind),
  // 6 a removed wait, 9 a removed list; 3, 7 and 10 an insertion into the
  // first, second and third map (with what the key held before, if anything).
  struct Record {
    std::uint32_t kind = 0;
    std::uint64_t key = 0;
    std::variant<std::monostate, SideEntry, SideWait, std::vector<plan::Value>> before;
  };

  const std::map<std::uint64_t, SideEntry>& entries() const { return entries_; }
  const std::map<std::uint64_t, SideWait>& waits() const { return waits_; }
  const std::map<std::uint64_t, std::vector<plan::Value>>& lists() const { return lists_; }

  void set_entry(std::uint64_t key, SideEntry entry);
  void set_wait(std::uint64_t key, SideWait wait);
  void set_list(std::uint64_t key, std::vector<plan::Value> list);
  // Removes the key from one map, journaling what it held while recording.
  // The wait map's entry is handed back in both cases.
  std::optional<SideWait> remove_journaled(SideMap which, std::uint64_t key);

  // Opens a recording level; the mark is the journal's length.
  std::size_t begin_recording_level();
  // Closes a level; at depth zero the journal is emptied.
  void end_recording_level();
  // Undoes records newer than the mark, newest first, and closes the level.
  void roll_back_recording(std::size_t mark);
  std::uint32_t recording_depth() const { return depth_; }
  const std::vector<Record>& journal() const { return journal_; }

  void dump(std::string& out) const;

 private:
  std::map<std::uint64_t, SideEntry> entries_;
  std::map<std::uint64_t, SideWait> waits_;
  std::map<std::uint64_t, std::vector<plan::Value>> lists_;
  std::vector<Record> journal_;
  std::uint32_t depth_ = 0;
};

// Two byte arrays and a list of value lists, one item per tracked position.
class TrackedPositions {
 public:
  struct Record {
    std::uint8_t kind = 0;  // 0, 1, 2 a changed position; 3 grown; 4 a position cut off
    std::size_t position = 0;
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    std::vector<plan::Value> list;
  };

  std::size_t size() const { return first_.size(); }
  std::uint8_t first(std::size_t i) const { return first_.at(i); }
  std::uint8_t second(std::size_t i) const { return second_.at(i); }
  const std::vector<plan::Value>& list(std::size_t i) const { return lists_.at(i); }

  void set_first(std::size_t i, std::uint8_t value);
  void set_second(std::size_t i, std::uint8_t value);
  void set_list(std::size_t i, std::vector<plan::Value> list);
  void resize_tracked(std::size_t length);

  // Recording nests like the other journals; the mark is the journal length.
  std::size_t begin_recording();
  void end_recording();
  void roll_back_recording(std::size_t mark);
  bool recording() const { return depth_ > 0; }
  const std::vector<Record>& journal() const { return journal_; }

  void dump(std::string& out) const;

 private:
  void check_lengths() const;

  std::vector<std::uint8_t> first_;
  std::vector<std::uint8_t> second_;
  std::vector<std::vector<plan::Value>> lists_;
  std::vector<Record> journal_;
  std::uint32_t depth_ = 0;
};

// Removes every record of one resource from the settlement's two record
// lists, keeping the order of the others (not journaled).
struct ValueRecord {
  std::uint64_t resource = 0;
  std::vector<plan::Value> values;
  plan::Value value;
};
struct ByteRecord {
  std::uint64_t resource = 0;
  std::vector<std::uint8_t> bytes;
};
void forget_resource_records(std::vector<ValueRecord>& values, std::vector<ByteRecord>& bytes,
                             std::uint64_t resource);

}  // namespace runner
