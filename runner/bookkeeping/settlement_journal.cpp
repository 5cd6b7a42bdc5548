#include "runner/bookkeeping/settlement_journal.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/fault.h"

namespace runner {

namespace {

void dump_values(std::string& out, const std::vector<plan::Value>& values) {
  out += "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    plan::fmt_value_debug(values[i], out);
  }
  out += "]";
}

template <typename Map, typename V>
std::optional<typename Map::mapped_type> put(Map& map, std::uint64_t key, V value) {
  auto it = map.find(key);
  if (it == map.end()) {
    map.emplace(key, std::move(value));
    return std::nullopt;
  }
  auto old = std::move(it->second);
  it->second = std::move(value);
  return old;
}

}  // namespace

// --- side maps ------------------------------------------------------------

void SettlementSideMaps::set_entry(std::uint64_t key, SideEntry entry) {
  auto old = put(entries_, key, std::move(entry));
  if (depth_ == 0) return;
  Record r{3, key, {}};
  if (old) r.before = std::move(*old);
  journal_.push_back(std::move(r));
}

void SettlementSideMaps::set_wait(std::uint64_t key, SideWait wait) {
  auto old = put(waits_, key, wait);
  if (depth_ == 0) return;
  Record r{7, key, {}};
  if (old) r.before = *old;
  journal_.push_back(std::move(r));
}

void SettlementSideMaps::set_list(std::uint64_t key, std::vector<plan::Value> list) {
  auto old = put(lists_, key, std::move(list));
  if (depth_ == 0) return;
  Record r{10, key, {}};
  if (old) r.before = std::move(*old);
  journal_.push_back(std::move(r));
}

std::optional<SideWait> SettlementSideMaps::remove_journaled(SideMap which, std::uint64_t key) {
  switch (which) {
    case SideMap::Entries: {
      auto node = entries_.extract(key);
      if (node.empty()) return std::nullopt;
      if (depth_ > 0) journal_.push_back({node.mapped().kind, key, std::move(node.mapped())});
      return std::nullopt;
    }
    case SideMap::Waits: {
      auto node = waits_.extract(key);
      if (node.empty()) return std::nullopt;
      if (depth_ > 0) journal_.push_back({6, key, node.mapped()});
      return node.mapped();
    }
    case SideMap::Lists: {
      auto node = lists_.extract(key);
      if (node.empty()) return std::nullopt;
      if (depth_ > 0) journal_.push_back({9, key, std::move(node.mapped())});
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::size_t SettlementSideMaps::begin_recording_level() {
  ++depth_;
  return journal_.size();
}

void SettlementSideMaps::end_recording_level() {
  base::check(depth_ > 0, "settlement recording level");
  if (--depth_ == 0) journal_.clear();
}

void SettlementSideMaps::roll_back_recording(std::size_t mark) {
  base::check(depth_ > 0, "settlement recording level");
  while (journal_.size() > mark) {
    Record r = std::move(journal_.back());
    journal_.pop_back();
    switch (r.kind) {
      case 0:
      case 1:
      case 2:
        entries_[r.key] = std::move(std::get<SideEntry>(r.before));
        break;
      case 6:
        waits_[r.key] = std::get<SideWait>(r.before);
        break;
      case 9:
        lists_[r.key] = std::move(std::get<std::vector<plan::Value>>(r.before));
        break;
      case 3:
        if (auto* e = std::get_if<SideEntry>(&r.before))
          entries_[r.key] = std::move(*e);
        else
          entries_.erase(r.key);
        break;
      case 7:
        if (auto* w = std::get_if<SideWait>(&r.before))
          waits_[r.key] = *w;
        else
          waits_.erase(r.key);
        break;
      case 10:
        if (auto* l = std::get_if<std::vector<plan::Value>>(&r.before))
          lists_[r.key] = std::move(*l);
        else
          lists_.erase(r.key);
        break;
      default:
        base::internal_fault("settlement journal kind");
    }
  }
  end_recording_level();
}

void SettlementSideMaps::dump(std::string& out) const {
  fmt::format_to(std::back_inserter(out), "settlement maps: recording {}\n", depth_);
  for (const auto& [k, e] : entries_) {
    fmt::format_to(std::back_inserter(out), "  entry {} kind {} ", k, e.kind);
    dump_values(out, e.values);
    out += "\n";
  }
  for (const auto& [k, w] : waits_)
    fmt::format_to(std::back_inserter(out), "  wait {} {} {}\n", k, w.first, w.second);
  for (const auto& [k, l] : lists_) {
    fmt::format_to(std::back_inserter(out), "  list {} ", k);
    dump_values(out, l);
    out += "\n";
  }
}

// --- tracked positions ----------------------------------------------------

void TrackedPositions::check_lengths() const {
  base::check(first_.size() == second_.size() && first_.size() == lists_.size(),
              "tracked state lengths");
}

void TrackedPositions::set_first(std::size_t i, std::uint8_t value) {
  base::check(i < first_.size(), "tracked position");
  if (depth_ > 0) journal_.push_back({0, i, first_[i], 0, {}});
  first_[i] = value;
}

void TrackedPositions::set_second(std::size_t i, std::uint8_t value) {
  base::check(i < second_.size(), "tracked position");
  if (depth_ > 0) journal_.push_back({1, i, 0, second_[i], {}});
  second_[i] = value;
}

void TrackedPositions::set_list(std::size_t i, std::vector<plan::Value> list) {
  base::check(i < lists_.size(), "tracked position");
  if (depth_ > 0) journal_.push_back({2, i, 0, 0, std::move(lists_[i])});
  lists_[i] = std::move(list);
}

void TrackedPositions::resize_tracked(std::size_t length) {
  check_lengths();
  std::size_t old = first_.size();
  if (length == old) return;
  if (length < old) {
    for (std::size_t i = old; i-- > length;) {
      Record r{4, i, first_[i], second_[i], std::move(lists_[i])};
      first_.pop_back();
      second_.pop_back();
      lists_.pop_back();
      if (depth_ > 0) journal_.push_back(std::move(r));
    }
    return;
  }
  if (depth_ > 0) journal_.push_back({3, old, 0, 0, {}});
  first_.resize(length, 0);
  second_.resize(length, 0);
  lists_.resize(length);
}

std::size_t TrackedPositions::begin_recording() {
  ++depth_;
  return journal_.size();
}

void TrackedPositions::end_recording() {
  base::check(depth_ > 0, "tracked recording");
  if (--depth_ == 0) journal_.clear();
}

void TrackedPositions::roll_back_recording(std::size_t mark) {
  base::check(depth_ > 0, "tracked recording");
  while (journal_.size() > mark) {
    Record r = std::move(journal_.back());
    journal_.pop_back();
    switch (r.kind) {
      case 0:
        first_.at(r.position) = r.first;
        break;
      case 1:
        second_.at(r.position) = r.second;
        break;
      case 2:
        lists_.at(r.position) = std::move(r.list);
        break;
      case 3:
        check_lengths();
        first_.resize(r.position);
        second_.resize(r.position);
        lists_.resize(r.position);
        break;
      case 4:
        base::check(first_.size() == r.position, "tracked position cut off");
        first_.push_back(r.first);
        second_.push_back(r.second);
        lists_.push_back(std::move(r.list));
        break;
      default:
        base::internal_fault("tracked journal kind");
    }
  }
  end_recording();
}

void TrackedPositions::dump(std::string& out) const {
  fmt::format_to(std::back_inserter(out), "tracked positions: {}\n", first_.size());
  for (std::size_t i = 0; i < first_.size(); ++i) {
    fmt::format_to(std::back_inserter(out), "  {}: {} {} ", i, first_[i], second_[i]);
    dump_values(out, lists_[i]);
    out += "\n";
  }
}

void forget_resource_records(std::vector<ValueRecord>& values, std::vector<ByteRecord>& bytes,
                             std::uint64_t resource) {
  std::erase_if(values, [&](const ValueRecord& r) { return r.resource == resource; });
  std::erase_if(bytes, [&](const ByteRecord& r) { return r.resource == resource; });
}

}  // namespace runner
