#include "runner/store/store.h"

#include <gtest/gtest.h>

#include "base/fault.h"

namespace runner {
namespace {

Store make_store(std::vector<std::pair<std::string, std::string>> entries = {}) {
  return Store({"token", "pin", "note", "open"},
               {{"pin", false, 3}, {"open", true, 0}}, std::move(entries));
}

std::string dump(const Store& s) {
  std::string out;
  s.dump(out);
  return out;
}

TEST(StoreNames, ReservedKeysAreNeverNames) {
  Store s = make_store({{"loram.presence.", "1"}, {"loram.kept.x", "k"}, {"token", "t"}});
  for (auto key : {"loram.state.#locale", "loram.kept.token", "loram.presence.", "loram.kept.",
                   "loram.unavailable.token"}) {
    EXPECT_FALSE(s.is_store_name(key)) << key;
    s.restricted = true;
    EXPECT_FALSE(s.is_store_name(key)) << key;
    s.restricted = false;
  }
  EXPECT_TRUE(s.is_store_name("token"));
  EXPECT_FALSE(s.is_store_name("other"));
  s.restricted = true;
  s.names = {};
  auto visible = s.collect_visible_entries();
  ASSERT_EQ(visible.size(), 1u);
  EXPECT_EQ(visible[0].first, "loram.presence.");
}

TEST(StorePresence, WordsAndDefaults) {
  Store s = make_store({{"pin", "1234"}, {"open", "x"}, {"loram.presence.note", "odd"}});
  EXPECT_EQ(s.presence_state("pin"), PresenceState::Pending);
  EXPECT_EQ(s.presence_state("open"), PresenceState::Plain);
  EXPECT_FALSE(s.presence_state("token"));
  Store t = make_store({{"loram.presence.pin", "bogus"}});
  EXPECT_EQ(t.presence_state("pin"), PresenceState::Absent);
  Store u = make_store({{"loram.presence.pin", "locked"}});
  EXPECT_EQ(u.presence_state("pin"), PresenceState::Locked);
}

TEST(StoreSortedList, AscendingInsertsTakeTheFastPath) {
  SortedList<std::string> list;
  for (auto k : {"a", "ab", "b", "c"}) {
    auto pos = sorted_find(list, k);
    EXPECT_FALSE(pos.found);
    EXPECT_EQ(pos.index, list.size());
    sorted_insert<std::string>(list, k, "v");
  }
  EXPECT_EQ(sorted_insert<std::string>(list, "ab", "w"), "v");
  EXPECT_TRUE(sorted_find(list, "ab").found);
  EXPECT_EQ(sorted_find(list, "aa").index, 1u);
}

TEST(StoreWrites, SameValueTwiceLogsOnceUnlessAskedOrMarked) {
  Store s = make_store();
  EXPECT_FALSE(s.store_set("token", "v"));
  EXPECT_FALSE(s.store_set("token", "v"));
  EXPECT_EQ(s.write_log().size(), 1u);
  EXPECT_EQ(s.write_counter(), 1u);
  s.log_unchanged = true;
  s.store_set("token", "v");
  EXPECT_EQ(s.write_log().size(), 2u);
  s.log_unchanged = false;
  s.store_set_marked("token", "v");
  ASSERT_EQ(s.write_log().size(), 3u);
  EXPECT_TRUE(s.write_log().back().marked);
  EXPECT_EQ(s.write_counter(), 1u);
}

TEST(StoreWrites, UnavailableKeyGoesEvenForAnUnchangedValue) {
  Store s = make_store({{"token", "v"}, {"loram.unavailable.token", ""}});
  s.store_set("token", "v");
  EXPECT_FALSE(s.value("loram.unavailable.token"));
  EXPECT_EQ(s.stamp_of("token"), 1u);
}

TEST(StoreWrites, LockedWrites) {
  Store without = make_store();
  auto refused = without.store_set("pin", "1");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->text(),
            "NotSupportedError: secret pin is kept locked, and this device keeps no locked secret now "
            "(no device credential, or a target without them)");
  EXPECT_TRUE(without.write_log().empty());

  Store s = make_store({{"loram.presence.", "1"}});
  EXPECT_FALSE(s.store_set("pin", "1234"));
  EXPECT_FALSE(s.value("pin"));
  EXPECT_EQ(s.value("loram.presence.pin"), "locked");
  ASSERT_EQ(s.write_log().size(), 1u);
  EXPECT_EQ(s.write_log()[0].value, "1234");

  Store pending = make_store({{"loram.presence.", "1"}, {"loram.presence.pin", "pending"}});
  pending.store_set("pin", "1");
  EXPECT_EQ(pending.value("loram.presence.pin"), "pending");
}

TEST(StoreWrites, Removals) {
  Store s = make_store();
  EXPECT_FALSE(s.store_remove("note"));
  ASSERT_EQ(s.write_log().size(), 1u);
  EXPECT_FALSE(s.write_log()[0].value);
  EXPECT_EQ(s.write_counter(), 0u);
  Store p = make_store({{"open", "x"}});
  p.store_remove("open");
  EXPECT_EQ(p.value("loram.presence.open"), "absent");
  EXPECT_FALSE(p.value("open"));
  EXPECT_EQ(p.stamp_of("open"), 1u);
}

TEST(StoreWrites, RefusedNamesAndTheirTexts) {
  Store s = make_store();
  s.refused_names = {"token"};
  EXPECT_EQ(s.store_set("token", "x")->text(), "secret token is not granted");
  EXPECT_EQ(s.store_remove("loram.kept.a")->text(), "secret loram.kept.a is not granted");
  s.not_granted_detail = "ask the user first";
  EXPECT_EQ(s.store_set("other", "x")->text(), "secret other is not granted: ask the user first");
  EXPECT_TRUE(s.write_log().empty());
  EXPECT_TRUE(s.written_keys().empty());
}

TEST(StoreWrites, TextsOfEveryError) {
  struct Case {
    StoreError::Kind kind;
    const char* text;
  };
  const Case cases[] = {
      {StoreError::Kind::NotGranted, "secret s is not granted"},
      {StoreError::Kind::Locked, "InvalidAccessError: secret s is locked: a locked secret is read with store.unlock"},
      {StoreError::Kind::Unavailable, "NotReadableError: secret s is temporarily unavailable (protected storage is locked)"},
  };
  for (const auto& c : cases) EXPECT_EQ((StoreError{c.kind, "s", {}}.text()), c.text);
}

TEST(SourceFailures, SecretTextsAndUnknownSources) {
  struct Case {
    StoreError error;
    const char* text;
  };
  const Case cases[] = {
      {{StoreError::Kind::Locked, "diary", {}},
       "InvalidAccessError: secret diary is locked: a locked secret is read with store.unlock"},
      {{StoreError::Kind::Unavailable, "diary", {}},
       "NotReadableError: secret diary is temporarily unavailable (protected storage is locked)"},
      {{StoreError::Kind::NotGranted, "diary", {}}, "secret diary is not granted"},
      {{StoreError::Kind::NotGrantedFor, "diary", "off"}, "secret diary is not granted: off"},
      {{StoreError::Kind::KeptLockedUnsupported, "diary", {}},
       "NotSupportedError: secret diary is kept locked, and this device keeps no locked secret now "
       "(no device credential, or a target without them)"},
  };
  for (const auto& c : cases) EXPECT_EQ(source_failure_text(secret_failure(c.error)), c.text);
  EXPECT_EQ(source_failure_text({true, "feeds"}), "unknown source: feeds");
}

TEST(StoreWrites, AWriteThatCannotBeStampedChangesNothing) {
  // A restricted store may list a name its grants do not keep; the write
  // stops before its first change instead of half-way.
  Store s = make_store({{"loram.presence.", "1"}});
  s.restricted = true;
  s.names = {"token", "stray"};
  std::string before = dump(s);
  EXPECT_THROW(s.store_set("stray", "x"), base::InternalFault);
  EXPECT_EQ(dump(s), before);
  EXPECT_TRUE(s.written_keys().empty());
}

TEST(StoreWrites, CarriedWritesMustBeText) {
  Store s = make_store();
  EXPECT_FALSE(s.apply_carried_write({"token", "v", true}));
  ASSERT_EQ(s.write_log().size(), 1u);
  EXPECT_TRUE(s.write_log()[0].marked);
  std::string before = dump(s);
  EXPECT_THROW(s.apply_carried_write({"token", std::string("\xff"), false}), base::InternalFault);
  EXPECT_EQ(dump(s), before);
}

TEST(StoreRollback, RestoresValuesStampsCounterAndLog) {
  Store s = make_store({{"loram.presence.", "1"}, {"token", "a"}, {"loram.unavailable.note", ""}});
  s.store_set("token", "b");
  std::string before = dump(s);
  auto c = s.checkpoint();
  s.store_set("token", "c");
  s.store_set("token", "d");
  s.store_set("note", "n");
  s.store_set("pin", "1");
  s.store_remove("open");
  EXPECT_NE(dump(s), before);
  s.restore_checkpoint(c);
  EXPECT_EQ(dump(s), before);
  EXPECT_EQ(s.value("token"), "b");
  EXPECT_EQ(s.stamp_of("token"), 1u);
  EXPECT_EQ(s.stamp_of("note"), 0u);
  EXPECT_THROW(s.restore_checkpoint({0, 0, 99, 0}), base::InternalFault);
}

TEST(StoreKeyLists, OverflowAfter4096DistinctKeys) {
  std::vector<std::string> granted;
  for (int i = 0; i < 4097; ++i) granted.push_back("k" + std::to_string(i));
  Store s(granted, {}, {});
  for (int i = 0; i < 4096; ++i) s.store_set(granted[i], "v");
  s.store_set(granted[0], "w");
  EXPECT_FALSE(s.written_overflow());
  s.store_set(granted[4096], "v");
  EXPECT_TRUE(s.written_overflow());
  EXPECT_EQ(s.written_keys().size(), 4096u);
  for (int i = 0; i < 4097; ++i) s.note_read_key(granted[i]);
  EXPECT_TRUE(s.read_overflow());
}

TEST(ReadSets, InsertAndMerge) {
  ReadSet a;
  read_set_insert(a, "b");
  read_set_insert(a, "a");
  read_set_insert(a, "b");
  EXPECT_EQ(a.keys, (std::vector<std::string>{"a", "b"}));
  ReadSet nothing;
  read_set_merge(a, nothing);
  EXPECT_EQ(a.state, ReadSet::State::Keys);
  ReadSet all{ReadSet::State::Everything, {}};
  read_set_merge(a, all);
  EXPECT_EQ(a.state, ReadSet::State::Everything);
  EXPECT_TRUE(a.keys.empty());
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The host's checker for the I/O lines, which takes every line.
const IoGrantCheck kTakesAll = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };

TEST(OpenStore, KeepsOnlyTheRuntimesKeysAndTheKeptSecretsLastValueWinning) {
  Store s = open_store("secret.keep b\nsecret.keep a",
                       {{"b", "1"},
                        {"a", "x"},
                        {"b", "2"},
                        {"stranger", "s"},
                        {"loram.kept.rows", "k"},
                        {"loram.state.x", "st"},
                        {"loram.presence.", "p"},
                        {"loram.presence.a", "plain"},
                        {"loram.presence.zz", "drop"},
                        {"loram.unavailable.a", "m"},
                        {"loram.unavailable.c", "m"},
                        {"loram.other", "drop"}},
                       &kTakesAll);
  EXPECT_FALSE(s.grants_error);
  EXPECT_EQ(s.entries(), (Entries{{"a", "x"},
                                  {"b", "2"},
                                  {"loram.kept.rows", "k"},
                                  {"loram.presence.", "p"},
                                  {"loram.presence.a", "plain"},
                                  {"loram.state.x", "st"}}));
  EXPECT_TRUE(s.is_store_name("a"));
  EXPECT_TRUE(s.is_store_name("b"));
  EXPECT_FALSE(s.is_store_name("stranger"));
}

TEST(OpenStore, AnUnavailableMarkerStaysWhileItsNameIsNotStored) {
  Store s = open_store("secret.keep a", {{"loram.unavailable.a", "m"}}, &kTakesAll);
  EXPECT_EQ(s.entries(), (Entries{{"loram.unavailable.a", "m"}}));
}

TEST(OpenStore, GrantsThatDoNotParseGrantNothing) {
  Store s = open_store("secret.keep diary\nsecret.hold diary", {{"diary", "d"}, {"loram.kept.r", "k"}}, &kTakesAll);
  ASSERT_TRUE(s.grants_error);
  EXPECT_TRUE(s.grants_error->starts_with("the app's grants did not parse: ")) << *s.grants_error;
  EXPECT_NE(s.grants_error->find("secret-name-twice: `diary`"), std::string::npos) << *s.grants_error;
  EXPECT_FALSE(s.is_store_name("diary"));
  EXPECT_EQ(s.entries(), (Entries{{"loram.kept.r", "k"}}));
}

// The presence policy of each kept secret settles its state at opening: a
// stored pending or locked state stays, otherwise the stored value decides
// by whether the policy's presence is optional; a secret not plain loses its
// value.
TEST(OpenStore, PresencePoliciesSettleEachSecretsState) {
  struct Case {
    const char* grants;
    Entries stored;
    Entries opened;
    bool locked;
  };
  const Case cases[] = {
      // No policy: the secret is left as it was stored.
      {"secret.keep a", {{"a", "x"}}, {{"a", "x"}}, false},
      // An optional presence keeps a stored value plain.
      {"secret.keep a user-presence optional", {{"a", "x"}}, {{"a", "x"}, {"loram.presence.a", "plain"}}, false},
      // A required presence makes it pending and drops the value.
      {"secret.keep a biometry-any", {{"a", "x"}}, {{"loram.presence.a", "pending"}}, true},
      // Nothing stored: absent, whatever the policy.
      {"secret.keep a device-credential", {}, {{"loram.presence.a", "absent"}}, false},
      // A stored locked state stays locked and the value goes.
      {"secret.keep a user-presence optional",
       {{"a", "x"}, {"loram.presence.a", "locked"}},
       {{"loram.presence.a", "locked"}},
       true},
      // A stored plain state is worked out again from the policy.
      {"secret.keep a biometry-any", {{"a", "x"}, {"loram.presence.a", "plain"}}, {{"loram.presence.a", "pending"}}, true},
      // A stored absent state with a value reads the value again.
      {"secret.keep a user-presence optional",
       {{"a", "x"}, {"loram.presence.a", "absent"}},
       {{"a", "x"}, {"loram.presence.a", "plain"}},
       false},
      // Two secrets: each settles on its own policy.
      {"secret.keep a user-presence optional\nsecret.keep b biometry-current-set",
       {{"a", "x"}, {"b", "y"}},
       {{"a", "x"}, {"loram.presence.a", "plain"}, {"loram.presence.b", "pending"}},
       true},
  };
  for (const Case& c : cases) {
    Store s = open_store(c.grants, c.stored, &kTakesAll);
    ASSERT_FALSE(s.grants_error) << c.grants << ": " << *s.grants_error;
    EXPECT_EQ(s.entries(), c.opened) << c.grants;
    EXPECT_EQ(s.locked_at_launch, c.locked) << c.grants;
  }
}

TEST(OpenStore, PresencePoliciesMapToTheStoresLockKinds) {
  const std::pair<std::string_view, std::uint8_t> words[] = {
      {"user-presence", 0}, {"biometry-any", 1}, {"biometry-current-set", 2}, {"device-credential", 3}};
  for (const auto& [word, kind] : words) {
    for (bool optional : {false, true}) {
      const NamePresence p = name_presence("a", grants::PresencePolicy{std::string(word), optional, {}});
      EXPECT_EQ(p.name, "a");
      EXPECT_EQ(p.lock_kind, kind) << word;
      EXPECT_EQ(p.keeps_plain, optional) << word;
    }
  }
  // The store answers each secret's state by the same policy.
  Store s = open_store("secret.keep a user-presence optional\nsecret.keep b biometry-any", {{"a", "x"}, {"b", "y"}},
                       &kTakesAll);
  EXPECT_EQ(s.presence_state("a"), PresenceState::Plain);
  EXPECT_EQ(s.presence_state("b"), PresenceState::Pending);
  EXPECT_EQ(s.presence_state("c"), std::nullopt);
}

TEST(DropStoredKey, RemovesAndQueuesAWriteOnlyWhenAValueWasThereAndRollsBack) {
  Store s = open_store("", {{"loram.kept.r", "k"}}, nullptr);
  const StoreCheckpoint before = s.checkpoint();
  std::string was;
  s.dump(was);
  s.drop_stored_key("loram.kept.r");
  s.drop_stored_key("loram.kept.absent");
  EXPECT_TRUE(s.entries().empty());
  EXPECT_EQ(s.write_log(), (std::vector<StoreWrite>{{"loram.kept.r", std::nullopt, false}}));
  s.restore_checkpoint(before);
  std::string after;
  s.dump(after);
  EXPECT_EQ(after, was);
}

}  // namespace
}  // namespace runner
