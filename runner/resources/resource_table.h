#pragma once
// The resource rows of a runner and their copy-on-first-change checkpoints:
// one row per declared resource (plan order) and one per row made at run
// time (family members, keyed-list entries), appended. A row changed inside
// an open commit is copied once per commit generation; a refused commit puts
// the copies back, newest first, and drops the rows appended since it
// opened. Changing a row goes through `row_for_change`, which takes the copy.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "plan/tables.h"
#include "plan/value.h"

namespace runner {

// The store keys a row's asks have read: nothing, a sorted set, everything.
class StoreReadSet {
 public:
  enum class State : std::uint8_t { Nothing, Keys, Everything };
  State state() const { return state_; }
  const std::vector<std::string>& keys() const { return keys_; }
  void insert_store_key(std::string_view key);
  void merge_store_reads(const StoreReadSet& other);
  void merge_everything();
  bool operator==(const StoreReadSet&) const = default;

 private:
  State state_ = State::Nothing;
  std::vector<std::string> keys_;  // by bytes, then by length; no duplicates
};

// The answer a row shows.
struct ResourceAnswer {
  std::vector<plan::Value> values;
  std::optional<std::vector<plan::Value>> arguments;
  std::shared_ptr<const std::string> detail;
  std::uint64_t generation = 0;  // shown as displayedGeneration
  std::uint64_t extra_first = 0;
  std::uint64_t extra_second = 0;
  bool placeholder = false;
  bool kept_seed = false;
};

struct ListEntrySource {
  std::string key;
  plan::Value item;
  std::uint32_t template_row = 0;
  bool closed = false;
};

struct FamilyMemberSource {
  std::string key;
  std::vector<plan::Value> arguments;
  bool gate_open = false;
  std::uint32_t family_row = 0;
  bool retired = false;
  bool fresh = false;
};

// What an ask of a row read, merged into the row after it ran.
struct ReadRecord {
  std::uint64_t store_operations = 0;
  std::uint64_t clock_reads = 0;
  std::uint64_t first_further = 0;
  std::uint64_t second_further = 0;
  std::uint64_t native = 0;
  StoreReadSet keys;
};

struct ResourceRow {
  std::optional<ListEntrySource> list_entry;
  std::optional<FamilyMemberSource> family_member;
  std::optional<ResourceAnswer> answer;
  std::uint64_t request_generation = 0;
  std::uint64_t last_successful_generation = 0;
  StoreReadSet store_reads;
  bool pending = false;
  bool current = false;
  bool dirty_queued = false;
  bool observes = false;
  bool first_further_read = false;   // sticky across rollback
  bool second_further_read = false;
  bool reads_clock = false;          // sticky across rollback
  bool native_asked = false;         // sticky across rollback
  bool has_read_record = false;
  bool refresh_due = false;
  bool held = false;
  std::vector<std::string> native_names;
  // Settlement's marks: the row's own copy of a declaration (with the
  // family it belongs to), dropped from that family, released, and the
  // store and placeholder marks that a retiring row loses. The store keys
  // observed are `store_reads`.
  std::optional<plan::ResourceRow> inline_plan_row;
  std::uint32_t family_key = 0;
  bool dropped = false;
  bool release = false;
  bool store_read_mark = false;
  bool first_placeholder_mark = false;
  bool second_placeholder_mark = false;
  bool store_keys_known = false;
  // A kept answer: the arguments the row's kept answer of the last session
  // was recorded for (dropped once settlement has judged it), the content
  // hash of the row's declaration the kept answer must still match, and
  // whether the row shows a kept answer and has taken it.
  std::optional<std::vector<plan::Value>> recorded_arguments;
  std::uint64_t content_hash = 0;
  bool shows_kept = false;
  bool kept_taken = false;

  // Merges an ask's read record: flags only ever get set.
  void merge_read_record(const ReadRecord& record);
};

// What the table saved when a commit opened, kept by whoever opened it.
struct ResourceCheckpointMark {
  std::size_t snapshots = 0;
  std::size_t rows = 0;
  std::size_t rows_at_opening = 0;
  std::uint64_t generation = 0;
};

class ResourceTable {
 public:
  ResourceTable() = default;
  explicit ResourceTable(std::vector<ResourceRow> rows);

  std::size_t size() const { return rows_.size(); }
  const ResourceRow& row(std::size_t i) const { return rows_.at(i); }
  // Row i for change: copies it first when a commit is open.
  ResourceRow& row_for_change(std::size_t i);
  void append_row(ResourceRow row);

  // Copies row i once per open commit generation.
  void checkpoint_resource(std::size_t i);
  ResourceCheckpointMark open_checkpoint();
  void keep_resource_changes(const ResourceCheckpointMark& mark);
  void roll_back_resources(const ResourceCheckpointMark& mark);

  std::uint64_t open_checkpoints() const { return open_; }
  std::size_t snapshot_count() const { return snapshots_.size(); }
  // Tests start the generation counter near its end.
  void set_next_generation(std::uint64_t next) { next_generation_ = next; }

  void dump(std::string& out) const;

 private:
  std::vector<ResourceRow> rows_;
  std::vector<std::uint64_t> stamps_;
  std::vector<std::pair<std::size_t, ResourceRow>> snapshots_;
  std::uint64_t open_ = 0;
  std::size_t rows_at_opening_ = 0;
  std::uint64_t current_generation_ = 0;
  std::uint64_t next_generation_ = 1;
};

}  // namespace runner
