#include "data/kept/store_preload.h"

#include <gtest/gtest.h>

namespace data::kept {
namespace {

// A store whose reads of one key fail.
class FlakyKv final : public vorn::KvStore {
 public:
  vorn::MemoryKvStore inner;
  std::string failing;
  vorn::SysResult<std::optional<std::string>> read(std::string_view scope, std::string_view key) const override {
    if (key == failing) return std::unexpected(vorn::SysError::failed("read failed"));
    return inner.read(scope, key);
  }
  vorn::SysResult<void> write(std::string_view scope, std::string_view key, std::string_view value) const override {
    return inner.write(scope, key, value);
  }
  vorn::SysResult<void> remove(std::string_view scope, std::string_view key) const override {
    return inner.remove(scope, key);
  }
  vorn::SysResult<std::vector<std::string>> list(std::string_view scope) const override { return inner.list(scope); }
};

class BrokenSecrets final : public vorn::SecretStore {
 public:
  vorn::SysResult<std::optional<std::string>> read(std::string_view) const override {
    return std::unexpected(vorn::SysError::failed("locked"));
  }
  vorn::SysResult<void> keep(std::string_view, std::string_view) const override { return {}; }
  vorn::SysResult<void> forget(std::string_view) const override { return {}; }
};

struct Preload : ::testing::Test {
  FlakyKv kv;
  vorn::MemorySecretStore secrets;
  grants::GrantTable kv_grants = *grants::parse_grants("storage.kv loram.kept\nstorage.kv loram.state");
  grants::GrantTable secret_grants = *grants::parse_grants("secret.keep token\nsecret.keep other");
  PreloadSources sources() {
    PreloadSources s;
    s.secrets = &secrets;
    s.secret_grants = &secret_grants;
    s.kept_secret_names = {"token", "other"};
    s.kv = &kv;
    s.kv_grants = &kv_grants;
    return s;
  }
};

TEST_F(Preload, GathersKeptStateAndSecrets) {
  ASSERT_TRUE(kv.write("loram.kept", "a", "1"));
  ASSERT_TRUE(kv.write("loram.state", "s", "2"));
  ASSERT_TRUE(secrets.keep("token", "t"));
  auto p = store_preload(sources(), {{"loram.kept.gone", "old"}, {"other", "stale"}, {"loram.unavailable.token", "1"}});
  EXPECT_TRUE(p.complete);
  EXPECT_EQ(p.entries, (std::map<std::string, std::string>{
                           {"loram.kept.a", "1"}, {"loram.state.s", "2"}, {"token", "t"}}));
}

TEST_F(Preload, AFailedReadKeepsTheInitialValue) {
  ASSERT_TRUE(kv.write("loram.kept", "a", "new"));
  kv.failing = "a";
  auto p = store_preload(sources(), {{"loram.kept.a", "initial"}});
  EXPECT_FALSE(p.complete);
  EXPECT_EQ(p.entries.at("loram.kept.a"), "initial");
}

TEST_F(Preload, TheKeptBudget) {
  ASSERT_TRUE(kv.write("loram.kept", "a", std::string(300000, 'a')));
  ASSERT_TRUE(kv.write("loram.kept", "b", std::string(224298, 'b')));
  auto p = store_preload(sources(), {});
  EXPECT_TRUE(p.skipped.empty());
  ASSERT_TRUE(kv.write("loram.kept", "b", std::string(224299, 'b')));
  p = store_preload(sources(), {});
  EXPECT_EQ(p.skipped, (std::vector<std::string>{"loram.kept.b"}));
}

TEST_F(Preload, UnreadableSecrets) {
  BrokenSecrets broken;
  auto s = sources();
  s.secrets = &broken;
  auto p = store_preload(s, {{"token", "held"}});
  EXPECT_FALSE(p.complete);
  EXPECT_FALSE(p.entries.contains("loram.unavailable.token"));  // its name is held already
  EXPECT_EQ(p.entries.at("loram.unavailable.other"), "1");
}

TEST_F(Preload, PreferencesReplaceTheStateNamespace) {
  ASSERT_TRUE(kv.write("loram.state", "s", "from-kv"));
  auto s = sources();
  s.preferences_domain = "com.example.notes";
  s.preference_state = [](const std::string&) {
    return std::vector<std::pair<std::string, std::string>>{
        {"loram.state.p", "1"}, {"loram.state.", "empty-name"}, {"loram.state", "not-state"}, {"other", "x"}};
  };
  auto p = store_preload(s, {{"loram.state.initial", "dropped"}});
  EXPECT_FALSE(p.entries.contains("loram.state.initial"));
  EXPECT_FALSE(p.entries.contains("loram.state.s"));
  EXPECT_EQ(p.entries.at("loram.state.p"), "1");
  EXPECT_EQ(p.entries.at("loram.state."), "empty-name");
  EXPECT_FALSE(p.entries.contains("loram.state"));
  EXPECT_FALSE(p.entries.contains("other"));
}

TEST_F(Preload, AnUngrantedKeptNamespace) {
  grants::GrantTable state_only = *grants::parse_grants("storage.kv loram.state");
  auto s = sources();
  s.kv_grants = &state_only;
  auto p = store_preload(s, {{"loram.kept.a", "initial"}});
  EXPECT_FALSE(p.complete);
  EXPECT_EQ(p.entries.at("loram.kept.a"), "initial");
}

}  // namespace
}  // namespace data::kept
