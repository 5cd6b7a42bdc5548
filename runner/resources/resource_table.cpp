#include "runner/resources/resource_table.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "base/debug_text.h"
#include "base/fault.h"

namespace runner {

namespace {

bool key_before(std::string_view a, std::string_view b) {
  // By bytes, then by length (a prefix sorts first).
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) {
                                        return static_cast<unsigned char>(x) <
                                               static_cast<unsigned char>(y);
                                      });
}

}  // namespace

void StoreReadSet::insert_store_key(std::string_view key) {
  if (state_ == State::Everything) return;
  state_ = State::Keys;
  auto at = std::lower_bound(keys_.begin(), keys_.end(), key,
                             [](const std::string& a, std::string_view b) { return key_before(a, b); });
  if (at != keys_.end() && *at == key) return;
  keys_.insert(at, std::string(key));
}

void StoreReadSet::merge_everything() {
  state_ = State::Everything;
  keys_.clear();
}

void StoreReadSet::merge_store_reads(const StoreReadSet& other) {
  if (other.state_ == State::Everything) return merge_everything();
  for (const auto& k : other.keys_) insert_store_key(k);
}

void ResourceRow::merge_read_record(const ReadRecord& record) {
  if (record.store_operations) observes = true;
  if (record.clock_reads) reads_clock = true;
  if (record.first_further) first_further_read = true;
  if (record.second_further) second_further_read = true;
  if (record.native) native_asked = true;
  store_reads.merge_store_reads(record.keys);
  has_read_record = true;
}

ResourceTable::ResourceTable(std::vector<ResourceRow> rows)
    : rows_(std::move(rows)), stamps_(rows_.size(), 0) {}

ResourceRow& ResourceTable::row_for_change(std::size_t i) {
  base::check(i < rows_.size(), "resource row");
  checkpoint_resource(i);
  return rows_[i];
}

void ResourceTable::append_row(ResourceRow row) {
  rows_.push_back(std::move(row));
  stamps_.push_back(0);
}

void ResourceTable::checkpoint_resource(std::size_t i) {
  if (open_ == 0 || i >= rows_at_opening_) return;
  if (stamps_[i] == current_generation_) return;
  stamps_[i] = current_generation_;
  snapshots_.emplace_back(i, rows_[i]);
}

ResourceCheckpointMark ResourceTable::open_checkpoint() {
  ResourceCheckpointMark mark{snapshots_.size(), rows_.size(), rows_at_opening_,
                              current_generation_};
  if (next_generation_ == std::numeric_limits<std::uint64_t>::max())
    base::internal_fault("resource checkpoint generation overflow");
  ++open_;
  rows_at_opening_ = rows_.size();
  current_generation_ = next_generation_++;
  return mark;
}

void ResourceTable::keep_resource_changes(const ResourceCheckpointMark& mark) {
  base::check(open_ > 0, "resource checkpoint open");
  rows_at_opening_ = mark.rows_at_opening;
  current_generation_ = mark.generation;
  if (--open_ == 0) snapshots_.clear();
}

void ResourceTable::roll_back_resources(const ResourceCheckpointMark& mark) {
  base::check(open_ > 0, "resource checkpoint open");
  if (rows_.size() > mark.rows) rows_.resize(mark.rows);
  if (stamps_.size() > rows_.size()) stamps_.resize(rows_.size());
  while (snapshots_.size() > mark.snapshots) {
    auto [i, copy] = std::move(snapshots_.back());
    snapshots_.pop_back();
    if (i >= rows_.size()) continue;
    const ResourceRow& live = rows_[i];
    copy.first_further_read = copy.first_further_read || live.first_further_read;
    copy.reads_clock = copy.reads_clock || live.reads_clock;
    copy.native_asked = copy.native_asked || live.native_asked;
    rows_[i] = std::move(copy);
    stamps_[i] = 0;
  }
  --open_;
  rows_at_opening_ = mark.rows_at_opening;
  current_generation_ = mark.generation;
}

namespace {

void dump_values(std::string& out, const std::vector<plan::Value>& values) {
  out += "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    plan::fmt_value_debug(values[i], out);
  }
  out += "]";
}

}  // namespace

void ResourceTable::dump(std::string& out) const {
  fmt::format_to(std::back_inserter(out), "resources: {} rows, {} open\n", rows_.size(), open_);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const ResourceRow& r = rows_[i];
    fmt::format_to(std::back_inserter(out), "  row {}: request {} success {} flags {}{}{}{}{}{}{}{}{}{}{}",
                   i, r.request_generation, r.last_successful_generation, int(r.pending),
                   int(r.current), int(r.dirty_queued), int(r.observes), int(r.first_further_read),
                   int(r.second_further_read), int(r.reads_clock), int(r.native_asked),
                   int(r.has_read_record), int(r.refresh_due), int(r.held));
    if (r.answer) {
      const ResourceAnswer& a = *r.answer;
      fmt::format_to(std::back_inserter(out), " answer g{} {} {} p{} k{} ", a.generation,
                     a.extra_first, a.extra_second, int(a.placeholder), int(a.kept_seed));
      dump_values(out, a.values);
      if (a.arguments) {
        out += " arguments ";
        dump_values(out, *a.arguments);
      }
      if (a.detail) {
        out += " detail ";
        base::append_debug_quoted(out, *a.detail);
      }
    }
    if (r.list_entry) {
      out += " entry ";
      base::append_debug_quoted(out, r.list_entry->key);
      out += " ";
      plan::fmt_value_debug(r.list_entry->item, out);
      fmt::format_to(std::back_inserter(out), " template {} closed {}", r.list_entry->template_row,
                     int(r.list_entry->closed));
    }
    if (r.family_member) {
      const auto& m = *r.family_member;
      out += " member ";
      base::append_debug_quoted(out, m.key);
      out += " ";
      dump_values(out, m.arguments);
      fmt::format_to(std::back_inserter(out), " family {} gate {} retired {} fresh {}", m.family_row,
                     int(m.gate_open), int(m.retired), int(m.fresh));
    }
    switch (r.store_reads.state()) {
      case StoreReadSet::State::Nothing:
        break;
      case StoreReadSet::State::Everything:
        out += " reads everything";
        break;
      case StoreReadSet::State::Keys:
        out += " reads";
        for (const auto& k : r.store_reads.keys()) {
          out += " ";
          base::append_debug_quoted(out, k);
        }
        break;
    }
    for (const auto& n : r.native_names) {
      out += " native ";
      base::append_debug_quoted(out, n);
    }
    if (r.inline_plan_row)
      fmt::format_to(std::back_inserter(out), " declared {} type {} family {}", r.inline_plan_row->name,
                     r.inline_plan_row->ty, r.family_key);
    if (r.dropped || r.release || r.store_read_mark || r.first_placeholder_mark || r.second_placeholder_mark ||
        r.store_keys_known)
      fmt::format_to(std::back_inserter(out), " marks {}{}{}{}{}{}", int(r.dropped), int(r.release),
                     int(r.store_read_mark), int(r.first_placeholder_mark), int(r.second_placeholder_mark),
                     int(r.store_keys_known));
    if (r.recorded_arguments) {
      out += " recorded (";
      for (std::size_t i = 0; i < r.recorded_arguments->size(); ++i) {
        if (i) out += ", ";
        plan::fmt_value_debug((*r.recorded_arguments)[i], out);
      }
      out += ")";
    }
    if (r.content_hash) fmt::format_to(std::back_inserter(out), " content {:016x}", r.content_hash);
    if (r.shows_kept || r.kept_taken) fmt::format_to(std::back_inserter(out), " kept {}{}", int(r.shows_kept), int(r.kept_taken));
    out += "\n";
  }
}

}  // namespace runner
