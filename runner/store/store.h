#pragma once
// The runner's store: byte values under text keys (the app's secrets and a
// few keys the runtime keeps for itself), the names the app's grants allow,
// the presence words of locked secrets, change stamps for observation, the
// write log the host takes, and the undo logs that a refused commit rolls
// back. Owner thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "grants/grant_table.h"
#include "runner/store/grants_text.h"
#include "runner/store/socket_sends.h"

namespace runner {

inline constexpr std::string_view kKeptPrefix = "loram.kept.";
inline constexpr std::string_view kStatePrefix = "loram.state.";
inline constexpr std::string_view kPresencePrefix = "loram.presence.";
inline constexpr std::string_view kUnavailablePrefix = "loram.unavailable.";

// The store's view of a name's presence policy (the grants reader's
// `grants::PresencePolicy` for a kept secret): whether a value stored without
// a presence word reads as plain, and the lock kind carried for the host.
struct NamePresence {
  std::string name;
  bool keeps_plain = false;
  std::uint8_t lock_kind = 0;  // 0 user-presence, 1 biometry-any, 2 biometry-current-set, 3 device-credential
};

enum class PresenceState : std::uint8_t { Absent = 0, Plain = 1, Pending = 2, Locked = 3 };

// A kept secret's presence policy as the store holds it: an optional
// presence leaves a value stored before the launch plain, any other makes it
// pending until the user is present; the lock kind is the presence word's
// place among the grants reader's words.
NamePresence name_presence(std::string name, const grants::PresencePolicy& policy);

struct StoreWrite {
  std::string key;
  std::optional<std::string> value;  // none: a removal
  bool marked = false;
  bool operator==(const StoreWrite&) const = default;
};

struct StoreError {
  enum class Kind : std::uint8_t { NotGranted, NotGrantedFor, Locked, KeptLockedUnsupported, Unavailable };
  Kind kind = Kind::NotGranted;
  std::string name;
  std::string detail;  // NotGrantedFor only
  std::string text() const;
  bool operator==(const StoreError&) const = default;
};

// The failure of a source: an unknown source, or a failure carrying its
// message (a secret's access error among them).
struct SourceFailure {
  bool unknown_source = false;
  std::string text;  // the source's name when unknown, else the message
};
// A secret's access error as a source failure, with the error's text.
SourceFailure secret_failure(const StoreError& error);
std::string source_failure_text(const SourceFailure& failure);

// The keys a reader has read: nothing, a sorted list, or everything.
struct ReadSet {
  enum class State : std::uint8_t { Nothing, Keys, Everything } state = State::Nothing;
  std::vector<std::string> keys;
};
void read_set_insert(ReadSet& set, std::string_view key);
void read_set_merge(ReadSet& target, const ReadSet& merged);

struct StoreCheckpoint {
  std::uint64_t write_counter = 0;
  std::size_t write_log = 0;
  std::size_t old_values = 0;
  std::size_t stamp_undo = 0;
};

// Sorted lists of (key, value) by key bytes, shorter first on a common
// prefix. A key past the last element is found without a search.
template <typename V>
using SortedList = std::vector<std::pair<std::string, V>>;
struct SortedPosition {
  bool found = false;
  std::size_t index = 0;
};
template <typename V>
SortedPosition sorted_find(const SortedList<V>& list, std::string_view key);
template <typename V>
std::optional<V> sorted_insert(SortedList<V>& list, std::string_view key, V value);

class Store {
 public:
  static constexpr std::size_t kKeyListBound = 4096;

  Store() = default;
  // The grants' names (sorted into the granted index), their presence
  // policies, and the stored entries.
  Store(std::vector<std::string> names, std::vector<NamePresence> policies,
        std::vector<std::pair<std::string, std::string>> entries);

  // Names and visibility.
  bool is_store_name(std::string_view key) const;
  bool entry_visible(std::string_view key) const;
  std::vector<std::pair<std::string, std::string>> collect_visible_entries() const;
  std::optional<PresenceState> presence_state(std::string_view name) const;

  // Changes.
  std::optional<StoreError> store_set(std::string_view name, std::string_view value);
  std::optional<StoreError> store_remove(std::string_view name);
  std::optional<StoreError> store_set_marked(std::string_view name, std::string_view value);
  std::optional<StoreError> store_remove_marked(std::string_view name);
  std::optional<StoreError> apply_carried_write(const StoreWrite& write);
  // Removes a key the runtime keeps for itself (or any other key) whatever
  // the grants say: the old value goes to the undo log, and a removal is
  // queued when an entry was there.
  void drop_stored_key(std::string_view key);
  void note_read_key(std::string_view key);

  // Checkpoints.
  StoreCheckpoint checkpoint() const;
  void restore_checkpoint(const StoreCheckpoint& checkpoint);

  // Reads.
  std::optional<std::string_view> value(std::string_view key) const;
  const SortedList<std::string>& entries() const { return entries_; }
  const std::vector<StoreWrite>& write_log() const { return write_log_; }
  std::vector<StoreWrite> take_write_log();
  std::uint64_t write_counter() const { return write_counter_; }
  std::uint64_t stamp_of(std::string_view name) const;
  const std::vector<std::string>& written_keys() const { return written_keys_; }
  bool written_overflow() const { return written_overflow_; }
  const std::vector<std::string>& read_keys() const { return read_keys_; }
  bool read_overflow() const { return read_overflow_; }
  std::uint64_t logged_bytes() const { return logged_bytes_; }

  // Socket operations queued by logic code, with who may send now.
  SocketSends sockets;

  // Settings of the store.
  bool log_unchanged = false;
  std::uint64_t worker_window = 0;
  bool restricted = false;
  std::vector<std::string> names;
  std::vector<std::string> refused_names;
  std::optional<std::string> not_granted_detail;
  // Why the app's grants were not taken ("the app's grants did not parse:
  // ..."); nothing is granted then.
  std::optional<std::string> grants_error;
  // Whether some secret opened pending or locked.
  bool locked_at_launch = false;

  // The canonical text of what a rollback restores: entries, stamps, the
  // write counter and the write log (not the written and read key notices).
  void dump(std::string& out) const;

 private:
  std::optional<StoreError> granted(std::string_view name) const;
  std::optional<StoreError> set_unchecked(std::string_view name, std::string_view value);
  std::optional<StoreError> remove_unchecked(std::string_view name);
  const NamePresence* policy_of(std::string_view name) const;
  std::size_t granted_slot(std::string_view name) const;
  void note_written_key(std::string_view key);
  void log_old_value(std::string_view key);
  void put(std::string_view key, std::string value);
  void erase(std::string_view key);
  void stamp_change(std::size_t slot, std::uint64_t stamp);
  void log_unchanged_write(std::string_view name, std::string_view value);
  void mark_since(std::size_t from);

  SortedList<std::uint64_t> granted_index_;
  std::vector<NamePresence> policies_;
  SortedList<std::string> entries_;
  std::vector<StoreWrite> write_log_;
  std::vector<std::uint64_t> stamps_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> stamp_undo_;
  std::vector<std::string> written_keys_;
  std::vector<std::pair<std::string, std::optional<std::string>>> old_values_;
  std::uint64_t write_counter_ = 0;
  std::map<std::uint64_t, std::uint64_t> stamp_order_;
  std::vector<std::string> read_keys_;
  bool read_keys_borrowed_ = false;
  std::uint64_t logged_bytes_ = 0;
  bool written_overflow_ = false;
  bool read_overflow_ = false;
};

// The session's store, opened on the app's grants text and the stored
// entries. The kept secret names of the grants are granted; of the entries
// only these stay: a kept secret name, "loram.unavailable." + a kept secret
// name, any "loram.kept." or "loram.state." key, and "loram.presence." alone
// or followed by a kept secret name. On equal keys the last entry wins, and
// an unavailable marker goes when its name is itself stored. A grants text
// that does not parse grants nothing and leaves its message in
// `grants_error`. `check` takes the lines the grants reader leaves to the
// host.
// Settles the presence of every secret with a policy over the opened
// entries (sorted by key): a stored "pending" or "locked" state stays;
// otherwise the secret is absent without a value of its own, else plain or
// pending by its policy. The state is written under "loram.presence." + the
// name, and a secret not plain loses its value. Answers whether some secret
// ended pending or locked.
bool settle_presence(SortedList<std::string>& entries, std::span<const NamePresence> policies);

Store open_store(std::string_view grants_text, std::vector<std::pair<std::string, std::string>> entries,
                 const IoGrantCheck* check);

}  // namespace runner
