#include "runner/store/store.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/debug_text.h"
#include "base/fault.h"
#include "base/utf.h"
#include "grants/checks.h"

namespace runner {

namespace {

bool key_less(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

bool reserved(std::string_view key) {
  return key.starts_with(kKeptPrefix) || key.starts_with(kStatePrefix) ||
         key.starts_with(kPresencePrefix) || key.starts_with(kUnavailablePrefix);
}

std::string presence_key(std::string_view name) { return std::string(kPresencePrefix) + std::string(name); }
std::string unavailable_key(std::string_view name) {
  return std::string(kUnavailablePrefix) + std::string(name);
}

void list_insert(std::vector<std::string>& keys, std::string_view key) {
  auto at = std::lower_bound(keys.begin(), keys.end(), key,
                             [](const std::string& a, std::string_view b) { return key_less(a, b); });
  if (at != keys.end() && *at == key) return;
  keys.insert(at, std::string(key));
}

}  // namespace

template <typename V>
SortedPosition sorted_find(const SortedList<V>& list, std::string_view key) {
  if (list.empty() || key_less(list.back().first, key)) return {false, list.size()};
  auto at = std::lower_bound(list.begin(), list.end(), key,
                             [](const auto& e, std::string_view k) { return key_less(e.first, k); });
  auto index = static_cast<std::size_t>(at - list.begin());
  return {at != list.end() && at->first == key, index};
}

template <typename V>
std::optional<V> sorted_insert(SortedList<V>& list, std::string_view key, V value) {
  auto pos = sorted_find(list, key);
  if (pos.found) {
    V old = std::move(list[pos.index].second);
    list[pos.index].second = std::move(value);
    return old;
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos.index), {std::string(key), std::move(value)});
  return std::nullopt;
}

template SortedPosition sorted_find(const SortedList<std::string>&, std::string_view);
template SortedPosition sorted_find(const SortedList<std::uint64_t>&, std::string_view);
template std::optional<std::string> sorted_insert(SortedList<std::string>&, std::string_view, std::string);
template std::optional<std::uint64_t> sorted_insert(SortedList<std::uint64_t>&, std::string_view, std::uint64_t);

std::string StoreError::text() const {
  switch (kind) {
    case Kind::NotGranted:
      return fmt::format("secret {} is not granted", name);
    case Kind::NotGrantedFor:
      return fmt::format("secret {} is not granted: {}", name, detail);
    case Kind::Locked:
      return fmt::format(
          "InvalidAccessError: secret {} is locked: a locked secret is read with store.unlock", name);
    case Kind::KeptLockedUnsupported:
      return fmt::format(
          "NotSupportedError: secret {} is kept locked, and this device keeps no locked secret now "
          "(no device credential, or a target without them)",
          name);
    case Kind::Unavailable:
      return fmt::format(
          "NotReadableError: secret {} is temporarily unavailable (protected storage is locked)", name);
  }
  return {};
}

SourceFailure secret_failure(const StoreError& error) { return {false, error.text()}; }

std::string source_failure_text(const SourceFailure& failure) {
  if (failure.unknown_source) return fmt::format("unknown source: {}", failure.text);
  return failure.text;
}

void read_set_insert(ReadSet& set, std::string_view key) {
  if (set.state == ReadSet::State::Everything) return;
  set.state = ReadSet::State::Keys;
  list_insert(set.keys, key);
}

void read_set_merge(ReadSet& target, const ReadSet& merged) {
  if (merged.state == ReadSet::State::Nothing) return;
  if (merged.state == ReadSet::State::Everything) {
    target.state = ReadSet::State::Everything;
    target.keys.clear();
    return;
  }
  for (const auto& k : merged.keys) read_set_insert(target, k);
}

Store::Store(std::vector<std::string> granted_names, std::vector<NamePresence> policies,
             std::vector<std::pair<std::string, std::string>> entries)
    : policies_(std::move(policies)) {
  for (const auto& n : granted_names) {
    if (sorted_find(granted_index_, n).found) continue;
    sorted_insert<std::uint64_t>(granted_index_, n, stamps_.size());
    stamps_.push_back(0);
  }
  names = std::move(granted_names);
  for (auto& [k, v] : entries) sorted_insert(entries_, k, std::move(v));
}

// --- names and visibility ---------------------------------------------------

bool Store::is_store_name(std::string_view key) const {
  if (reserved(key)) return false;
  if (restricted) return std::find(names.begin(), names.end(), key) != names.end();
  return sorted_find(granted_index_, key).found;
}

bool Store::entry_visible(std::string_view key) const {
  if (!restricted) return true;
  if (is_store_name(key) || key == kPresencePrefix) return true;
  if (key.starts_with(kPresencePrefix)) return policy_of(key.substr(kPresencePrefix.size())) != nullptr;
  if (key.starts_with(kUnavailablePrefix)) return is_store_name(key.substr(kUnavailablePrefix.size()));
  return false;
}

std::vector<std::pair<std::string, std::string>> Store::collect_visible_entries() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [k, v] : entries_)
    if (entry_visible(k)) out.emplace_back(k, v);
  return out;
}

const NamePresence* Store::policy_of(std::string_view name) const {
  for (const auto& p : policies_)
    if (p.name == name) return &p;
  return nullptr;
}

std::optional<PresenceState> Store::presence_state(std::string_view name) const {
  const NamePresence* policy = policy_of(name);
  if (!policy) return std::nullopt;
  if (auto word = value(presence_key(name))) {
    if (*word == "plain") return PresenceState::Plain;
    if (*word == "pending") return PresenceState::Pending;
    if (*word == "absent") return PresenceState::Absent;
    if (*word == "locked") return PresenceState::Locked;
  }
  if (!value(name)) return PresenceState::Absent;
  return policy->keeps_plain ? PresenceState::Plain : PresenceState::Pending;
}

std::optional<std::string_view> Store::value(std::string_view key) const {
  auto pos = sorted_find(entries_, key);
  if (!pos.found) return std::nullopt;
  return entries_[pos.index].second;
}

std::uint64_t Store::stamp_of(std::string_view name) const {
  auto pos = sorted_find(granted_index_, name);
  return pos.found ? stamps_[granted_index_[pos.index].second] : 0;
}

// --- the pieces of a change ---------------------------------------------------

std::optional<StoreError> Store::granted(std::string_view name) const {
  if (std::find(refused_names.begin(), refused_names.end(), name) != refused_names.end())
    return StoreError{StoreError::Kind::NotGranted, std::string(name), {}};
  if (!is_store_name(name)) {
    if (not_granted_detail)
      return StoreError{StoreError::Kind::NotGrantedFor, std::string(name), *not_granted_detail};
    return StoreError{StoreError::Kind::NotGranted, std::string(name), {}};
  }
  return std::nullopt;
}

std::size_t Store::granted_slot(std::string_view name) const {
  auto pos = sorted_find(granted_index_, name);
  base::check(pos.found, "changed secret must be in granted_index");
  std::size_t slot = granted_index_[pos.index].second;
  base::check(slot < stamps_.size(), "changed secret must be in granted_index");
  return slot;
}

void Store::note_written_key(std::string_view key) {
  if (std::find(written_keys_.begin(), written_keys_.end(), key) != written_keys_.end()) return;
  if (written_keys_.size() >= kKeyListBound) {
    written_overflow_ = true;
    return;
  }
  written_keys_.emplace_back(key);
}

void Store::note_read_key(std::string_view key) {
  base::check(!read_keys_borrowed_, "read keys borrowed");
  read_keys_borrowed_ = true;
  if (std::find(read_keys_.begin(), read_keys_.end(), key) == read_keys_.end()) {
    if (read_keys_.size() >= kKeyListBound)
      read_overflow_ = true;
    else
      read_keys_.emplace_back(key);
  }
  read_keys_borrowed_ = false;
}

void Store::log_old_value(std::string_view key) {
  auto old = value(key);
  logged_bytes_ += key.size() + (old ? old->size() : 0);
  old_values_.emplace_back(std::string(key), old ? std::optional<std::string>(std::string(*old)) : std::nullopt);
}

void Store::put(std::string_view key, std::string v) { sorted_insert(entries_, key, std::move(v)); }

void Store::erase(std::string_view key) {
  auto pos = sorted_find(entries_, key);
  if (pos.found) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos.index));
}

void Store::stamp_change(std::size_t slot, std::uint64_t stamp) {
  std::uint64_t old = stamps_[slot];
  if (old == stamp) return;
  if (old != 0) stamp_order_.erase(old);
  stamps_[slot] = stamp;
  stamp_order_[stamp] = slot;
  stamp_undo_.emplace_back(slot, old);
}

void Store::log_unchanged_write(std::string_view name, std::string_view v) {
  if (log_unchanged || worker_window != 0) write_log_.push_back({std::string(name), std::string(v), false});
}

void Store::mark_since(std::size_t from) {
  for (std::size_t i = from; i < write_log_.size(); ++i) write_log_[i].marked = true;
}

// --- writes -------------------------------------------------------------------

// Every check (the grant, the name's stamp slot, the locked-secret support)
// is made before the first change, so a refused write leaves the store as it
// was.
std::optional<StoreError> Store::store_set(std::string_view name, std::string_view v) {
  if (auto refused = granted(name)) return refused;
  return set_unchecked(name, v);
}

std::optional<StoreError> Store::set_unchecked(std::string_view name, std::string_view v) {
  auto state = presence_state(name);
  const NamePresence* policy = policy_of(name);
  bool locked = state == PresenceState::Pending || state == PresenceState::Locked ||
                (policy && !policy->keeps_plain && state == PresenceState::Absent);
  std::string presence = presence_key(name);
  if (locked) {
    if (value(kPresencePrefix) != std::optional<std::string_view>("1"))
      return StoreError{StoreError::Kind::KeptLockedUnsupported, std::string(name), {}};
    std::size_t slot = granted_slot(name);
    note_written_key(name);
    log_old_value(name);
    log_old_value(presence);
    erase(name);
    if (presence_state(name) == PresenceState::Absent) put(presence, "locked");
    stamp_change(slot, ++write_counter_);
    write_log_.push_back({std::string(name), std::string(v), false});
    return std::nullopt;
  }
  std::string unavailable = unavailable_key(name);
  bool has_unavailable = value(unavailable).has_value();
  auto current = value(name);
  bool unchanged = !has_unavailable && current && *current == v;
  std::size_t slot = unchanged ? 0 : granted_slot(name);
  note_written_key(name);
  if (unchanged) {
    log_unchanged_write(name, v);
    return std::nullopt;
  }
  if (has_unavailable) {
    log_old_value(unavailable);
    erase(unavailable);
  }
  log_old_value(name);
  put(name, std::string(v));
  if (presence_state(name) == PresenceState::Absent) {
    log_old_value(presence);
    put(presence, "plain");
  }
  stamp_change(slot, ++write_counter_);
  write_log_.push_back({std::string(name), std::string(v), false});
  return std::nullopt;
}

std::optional<StoreError> Store::store_remove(std::string_view name) {
  if (auto refused = granted(name)) return refused;
  return remove_unchecked(name);
}

std::optional<StoreError> Store::remove_unchecked(std::string_view name) {
  std::string unavailable = unavailable_key(name);
  bool had_unavailable = value(unavailable).has_value();
  bool has_entry = value(name).has_value();
  auto state = presence_state(name);
  bool plain_removal = !has_entry && !had_unavailable && (!state || state == PresenceState::Absent);
  std::size_t slot = plain_removal ? 0 : granted_slot(name);
  note_written_key(name);
  if (had_unavailable) {
    log_old_value(unavailable);
    erase(unavailable);
  }
  if (plain_removal) {
    write_log_.push_back({std::string(name), std::nullopt, false});
    return std::nullopt;
  }
  log_old_value(name);
  erase(name);
  if (policy_of(name)) {
    std::string presence = presence_key(name);
    log_old_value(presence);
    put(presence, "absent");
  }
  stamp_change(slot, ++write_counter_);
  write_log_.push_back({std::string(name), std::nullopt, false});
  return std::nullopt;
}

std::optional<StoreError> Store::store_set_marked(std::string_view name, std::string_view v) {
  std::size_t from = write_log_.size();
  if (auto failed = store_set(name, v)) return failed;
  if (write_log_.size() == from)
    write_log_.push_back({std::string(name), std::string(v), true});
  else
    mark_since(from);
  return std::nullopt;
}

std::optional<StoreError> Store::store_remove_marked(std::string_view name) {
  std::size_t from = write_log_.size();
  if (auto failed = store_remove(name)) return failed;
  mark_since(from);
  return std::nullopt;
}

std::optional<StoreError> Store::apply_carried_write(const StoreWrite& write) {
  if (write.value) {
    base::check(base::is_valid_utf8(*write.value), "an answer's write is text");
    return write.marked ? store_set_marked(write.key, *write.value) : store_set(write.key, *write.value);
  }
  return write.marked ? store_remove_marked(write.key) : store_remove(write.key);
}

std::vector<StoreWrite> Store::take_write_log() {
  std::vector<StoreWrite> out;
  out.swap(write_log_);
  return out;
}

// --- checkpoints ----------------------------------------------------------------

StoreCheckpoint Store::checkpoint() const {
  return {write_counter_, write_log_.size(), old_values_.size(), stamp_undo_.size()};
}

void Store::restore_checkpoint(const StoreCheckpoint& c) {
  base::check(c.old_values <= old_values_.size() && c.stamp_undo <= stamp_undo_.size(),
              "store checkpoint beyond its logs");
  while (old_values_.size() > c.old_values) {
    auto [key, old] = std::move(old_values_.back());
    old_values_.pop_back();
    if (old)
      put(key, std::move(*old));
    else
      erase(key);
  }
  while (stamp_undo_.size() > c.stamp_undo) {
    auto [slot, old] = stamp_undo_.back();
    stamp_undo_.pop_back();
    if (stamps_[slot] != 0) stamp_order_.erase(stamps_[slot]);
    stamps_[slot] = old;
    if (old != 0) stamp_order_[old] = slot;
  }
  write_counter_ = c.write_counter;
  if (write_log_.size() >= c.write_log) write_log_.resize(c.write_log);
}

void Store::dump(std::string& out) const {
  fmt::format_to(std::back_inserter(out), "store: counter {}\n", write_counter_);
  for (const auto& [k, v] : entries_) {
    out += "  ";
    base::append_debug_quoted(out, k);
    out += " = ";
    base::append_debug_quoted(out, v);
    out += "\n";
  }
  for (const auto& [name, slot] : granted_index_)
    if (stamps_[slot] != 0) {
      out += "  stamp ";
      base::append_debug_quoted(out, name);
      fmt::format_to(std::back_inserter(out), " {}\n", stamps_[slot]);
    }
  for (const auto& w : write_log_) {
    out += "  write ";
    base::append_debug_quoted(out, w.key);
    if (w.value) {
      out += " ";
      base::append_debug_quoted(out, *w.value);
    } else {
      out += " removed";
    }
    out += w.marked ? " marked\n" : "\n";
  }
}

void Store::drop_stored_key(std::string_view key) {
  const bool held = value(key).has_value();
  log_old_value(key);
  erase(key);
  if (held) write_log_.push_back({std::string(key), std::nullopt, false});
}

NamePresence name_presence(std::string name, const grants::PresencePolicy& policy) {
  NamePresence out{std::move(name), policy.optional, 0};
  for (std::size_t i = 0; i < std::size(grants::kPresenceWords); ++i)
    if (grants::kPresenceWords[i] == policy.presence) out.lock_kind = static_cast<std::uint8_t>(i);
  return out;
}

bool settle_presence(SortedList<std::string>& entries, std::span<const NamePresence> policies) {
  bool locked = false;
  for (const NamePresence& policy : policies) {
    const std::string key = fmt::format("{}{}", kPresencePrefix, policy.name);
    std::string state;
    if (auto at = sorted_find(entries, key); at.found) state = entries[at.index].second;
    if (state != "pending" && state != "locked") {
      const bool stored = sorted_find(entries, policy.name).found;
      state = !stored ? "absent" : policy.keeps_plain ? "plain" : "pending";
    }
    if (auto at = sorted_find(entries, key); at.found) entries[at.index].second = state;
    else sorted_insert(entries, key, state);
    if (state != "plain") {
      if (auto at = sorted_find(entries, policy.name); at.found)
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at.index));
    }
    locked = locked || state == "pending" || state == "locked";
  }
  return locked;
}

Store open_store(std::string_view grants_text, std::vector<std::pair<std::string, std::string>> entries,
                 const IoGrantCheck* check) {
  std::vector<std::string> secrets;
  std::vector<NamePresence> policies;
  std::optional<std::string> error;
  auto lines = check_grants_text(grants_text, check);
  if (!lines) {
    error = fmt::format("the app's grants did not parse: {}", fmt::join(lines.error(), "; "));
  } else {
    std::size_t position = 0;
    while (auto name = next_kept_secret_name(*lines, position))
      if (std::find(secrets.begin(), secrets.end(), *name) == secrets.end()) secrets.push_back(std::move(*name));
    for (const auto& line : *lines) {
      auto declared = grants::secret_keep_policy(line);
      if (!declared) continue;
      const bool known = std::any_of(policies.begin(), policies.end(),
                                     [&](const NamePresence& p) { return p.name == declared->first; });
      if (!known) policies.push_back(name_presence(std::move(declared->first), declared->second));
    }
  }
  auto is_secret = [&](std::string_view name) {
    return std::find(secrets.begin(), secrets.end(), name) != secrets.end();
  };
  auto kept = [&](std::string_view key) {
    if (is_secret(key) || key.starts_with(kKeptPrefix) || key.starts_with(kStatePrefix) ||
        key == kPresencePrefix)
      return true;
    if (key.starts_with(kUnavailablePrefix)) return is_secret(key.substr(kUnavailablePrefix.size()));
    if (key.starts_with(kPresencePrefix)) return is_secret(key.substr(kPresencePrefix.size()));
    return false;
  };
  std::vector<std::pair<std::string, std::string>> survivors;
  for (auto& entry : entries)
    if (kept(entry.first)) survivors.push_back(std::move(entry));
  std::stable_sort(survivors.begin(), survivors.end(),
                   [](const auto& a, const auto& b) { return key_less(a.first, b.first); });
  // Of equal keys the last one's value wins.
  std::vector<std::pair<std::string, std::string>> unique;
  for (auto& entry : survivors) {
    if (!unique.empty() && unique.back().first == entry.first) unique.back().second = std::move(entry.second);
    else unique.push_back(std::move(entry));
  }
  // An unavailable marker goes when its name is stored after all.
  std::vector<std::pair<std::string, std::string>> settled;
  for (const auto& entry : unique) {
    if (entry.first.starts_with(kUnavailablePrefix)) {
      const std::string_view name = std::string_view(entry.first).substr(kUnavailablePrefix.size());
      if (sorted_find(unique, name).found) continue;
    }
    settled.push_back(entry);
  }
  const bool locked = settle_presence(settled, policies);
  Store store(std::move(secrets), std::move(policies), std::move(settled));
  store.grants_error = std::move(error);
  store.locked_at_launch = locked;
  return store;
}

}  // namespace runner
