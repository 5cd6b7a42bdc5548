#include "vorn/context/store_seed.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "vorn/kv.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

EnvReader env_of(std::map<std::string, std::string> values) {
  return [values](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

class Root {
 public:
  Root() {
    std::string pattern = (fs::temp_directory_path() / "seed-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~Root() { fs::remove_all(path); }
  std::string kv() const { return path + "/kv"; }
  std::optional<std::string> state(std::string_view key) const {
    auto value = FileStore(kv()).read("loram.state", key);
    return value ? *value : std::nullopt;
  }
  std::string path;
};

std::optional<std::string> seed(const Root& root, std::map<std::string, std::string> env,
                                std::string_view grant_text = "",
                                StartKind start = StartKind::Automation) {
  return seed_agent_store(start, env_of(std::move(env)), root.path, grant_text, root.kv());
}

TEST(StoreSeed, NothingToSeed) {
  Root root;
  EXPECT_EQ(seed(root, {}), std::nullopt);
  EXPECT_FALSE(fs::exists(root.kv()));
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", "[]"}}), std::nullopt);
  EXPECT_FALSE(fs::exists(root.kv()));
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED_FILE", ""}}), std::nullopt);
}

TEST(StoreSeed, ANormalStartReadsNoSeed) {
  Root root;
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", R"([["count","3"]])"}}, "", StartKind::Normal), std::nullopt);
  EXPECT_EQ(root.state("count"), std::nullopt);
}

TEST(StoreSeed, StateAndWindowEntries) {
  Root root;
  auto payload = R"( [ ["count", "3"], ["#window.main", "a"], ["#window.main", "b"], ["draft_1", "x"] ] )";
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", payload}}), std::nullopt);
  EXPECT_EQ(root.state("count"), "3");
  EXPECT_EQ(root.state("draft_1"), "x");
  SeedPairs windows{{"loram.state.#window.main", "a"}, {"loram.state.#window.main", "b"}};
  EXPECT_EQ(take_window_seeds(root.path), windows);
  EXPECT_TRUE(take_window_seeds(root.path).empty());
}

TEST(StoreSeed, ASecondSeedingReplacesTheWindows) {
  Root root;
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", R"([["#window.a","1"]])"}}), std::nullopt);
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", R"([["#window.b","2"]])"}}), std::nullopt);
  EXPECT_EQ(take_window_seeds(root.path), (SeedPairs{{"loram.state.#window.b", "2"}}));
  // An empty window list leaves an earlier one.
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", R"([["#window.c","3"]])"}}), std::nullopt);
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", R"([["k","v"]])"}}), std::nullopt);
  EXPECT_EQ(take_window_seeds(root.path), (SeedPairs{{"loram.state.#window.c", "3"}}));
}

TEST(StoreSeed, BadPayloads) {
  Root root;
  for (std::string payload : {R"({"a":"b"})", R"([["a","b","c"]])", R"([["a",1]])", R"([["a","b"]] x)", "[", "",
                              R"([["a"]])"}) {
    EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", payload}}), "stored: invalid stored seed payload") << payload;
  }
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", "[\"\xff\"]"}}), "stored: expected UTF-8");
}

TEST(StoreSeed, StateNames) {
  Root root;
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", R"([["ok","1"],["a.b","2"],["c","3"]])"}}),
            "stored: invalid state name \"a.b\"");
  EXPECT_EQ(root.state("ok"), "1");  // earlier writes stay
  EXPECT_EQ(root.state("c"), std::nullopt);
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", R"([["#window.q\"\\\n","1"]])"}}),
            "stored: invalid state name \"q\\\"\\\\\\n\"");
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", R"([["","1"]])"}}), "stored: invalid state name \"\"");
}

TEST(StoreSeed, Secrets) {
  Root root;
  std::string grants = "secret.keep token\nsecret.keep locked user-presence\n";
  auto payload = R"([["#secret.token","s1"],["#oauth.token","s2"]])";
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", payload}, {"LORAM_STORE", "memory"}}, grants), std::nullopt);
  EXPECT_EQ(take_secret_seeds(root.path), (SeedPairs{{"token", "s1"}, {"token", "s2"}}));
  // No secret ever lands in a plain file of the scratch root.
  EXPECT_FALSE(fs::exists(root.path + "/secrets"));

  // Under an agent without LORAM_STORE=memory: refused.
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", R"([["#secret.token","s"]])"}, {"LORAM_AGENT", "1"}}, grants),
            "stored: secret' needs a plain secret in the test store");
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", R"([["#oauth.token","s"]])"}}, grants),
            "stored: signed-in' needs a plain secret in the test store");
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", R"([["#secret.a b","s"]])"}, {"LORAM_STORE", "memory"}}, grants),
            "stored: secret' needs a plain secret in the test store");
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", R"([["#secret.locked","s"]])"}, {"LORAM_STORE", "memory"}}, grants),
            "stored: secret \"locked\" is presence-locked and cannot be seeded");
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", R"([["#secret.other","s"]])"}, {"LORAM_STORE", "memory"}}, grants),
            "stored: secret \"other\" requires a plain secret.keep grant");
  // Secrets seeded before an error stay until the next seeding of the root.
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED", R"([["#secret.token","kept"],["#secret.other","s"]])"},
                        {"LORAM_STORE", "memory"}},
                 grants),
            "stored: secret \"other\" requires a plain secret.keep grant");
  EXPECT_EQ(take_secret_seeds(root.path), (SeedPairs{{"token", "kept"}}));
}

TEST(StoreSeed, SeedFiles) {
  Root root;
  Root home;
  std::ofstream(home.path + "/seed.json") << R"([["from_file","1"]])";
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED_FILE", "~/seed.json"}, {"HOME", home.path},
                        {"LORAM_AGENT_STORED", R"([["inline","1"]])"}}),
            std::nullopt);
  EXPECT_EQ(root.state("from_file"), "1");
  EXPECT_EQ(root.state("inline"), std::nullopt);
  EXPECT_FALSE(fs::exists(home.path + "/seed.json"));  // consumed

  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED_FILE", "~/seed.json"}}), "stored: seed file path needs HOME");
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED_FILE", home.path + "/missing/seed.json"}}),
            "stored: seed file could not be inspected");
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED_FILE", home.path}}), "stored: seed file must be a regular file");
  EXPECT_TRUE(fs::exists(home.path));
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED_FILE", std::string("/tmp/\xff")}}),
            "stored: seed file path must be UTF-8");

  // A link is not followed, and is removed; its target stays.
  std::ofstream(home.path + "/target.json") << R"([["linked","1"]])";
  fs::create_symlink(home.path + "/target.json", home.path + "/link.json");
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED_FILE", home.path + "/link.json"}}),
            "stored: seed file must be a regular file");
  EXPECT_FALSE(fs::is_symlink(home.path + "/link.json"));
  EXPECT_TRUE(fs::exists(home.path + "/target.json"));

  // A file that is not UTF-8 is consumed all the same.
  std::ofstream(home.path + "/bad.json") << "[\xff]";
  EXPECT_EQ(seed(root, {{"LORAM_AGENT_STORED_FILE", home.path + "/bad.json"}}), "stored: seed file could not be read");
  EXPECT_FALSE(fs::exists(home.path + "/bad.json"));
}

TEST(StoreSeed, TheSeederWritesBelowTheRoot) {
  Root root;
  auto seeder = agent_store_seeder(StartKind::Automation, env_of({{"LORAM_AGENT_STORED", R"([["n","1"]])"}}), "");
  EXPECT_EQ(seeder(root.path), std::nullopt);
  EXPECT_EQ(root.state("n"), "1");
}

TEST(StoreSeed, QuotedText) {
  EXPECT_EQ(quoted_text("a"), "\"a\"");
  EXPECT_EQ(quoted_text("\x01\t\x7f"), "\"\\u{1}\\t\\u{7f}\"");
}

}  // namespace
}  // namespace vorn
