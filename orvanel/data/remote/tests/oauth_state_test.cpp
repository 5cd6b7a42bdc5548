#include "orvanel/data/remote/oauth_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "base/atomic_file.h"
#include "orvanel/data/remote/tests/remote_test_support.h"

namespace orvanel::remote {
namespace {

OAuthDiskState sample() {
  OAuthDiskState g;
  g.clients["orvanel_a"] = {"orvanel_a", "Agent \"A\"", {"http://localhost/cb", "https://x/cb"},
                            "none",      std::nullopt,  100};
  g.clients["orvanel_b"] = {"orvanel_b", "B", {}, "client_secret_basic", std::string(64, 'f'), 5};
  g.tokens.push_back({std::string(64, 'a'), std::string(64, 'b'), "orvanel_a", "A",
                      "mcp:read mcp:write", std::nullopt, 1, 2, 3});
  g.tokens.push_back({std::string(64, 'c'), std::string(64, 'd'), "orvanel_b", "B", "mcp:read",
                      std::string("https://r/mcp"), 4, 5, 6});
  return g;
}

TEST(OAuthStateFile, RoundTripAndLayout) {
  auto text = serialize_grants(sample());
  ASSERT_TRUE(text);
  EXPECT_EQ(parse_grants(*text), sample());
  EXPECT_FALSE(text->ends_with("\n"));
  EXPECT_EQ(text->find("client_secret_sha256"), text->rfind("client_secret_sha256"));
  EXPECT_EQ(text->find("\"resource\""), text->rfind("\"resource\""));
  EXPECT_EQ(*serialize_grants({}), "{\n  \"clients\": {},\n  \"tokens\": []\n}");
}

TEST(OAuthStateFile, RefusesDamagedFiles) {
  EXPECT_EQ(parse_grants("{}"), OAuthDiskState{});
  EXPECT_EQ(parse_grants(R"({"other":1,"tokens":[]})"), OAuthDiskState{});
  const char* bad[] = {
      "{} x",
      R"({"clients":{},"clients":{}})",
      R"({"other":{"a":1,"a":2},"tokens":[]})",  // repeated inside a skipped member
      R"({"clients":{},"tokens":[],"x":[{"k":{"b":1,"b":1}}]})",
      R"({"tokens":[{"access_token_sha256":"a","refresh_token_sha256":"b","client_id":"c",)"
      R"("client_name":"d","scope":"e","issued_at":1,"refresh_expires_at":2}]})",
      R"({"tokens":[{"access_token_sha256":"a","refresh_token_sha256":"b","client_id":"c",)"
      R"("client_name":"d","scope":"e","issued_at":"1","expires_at":1,"refresh_expires_at":2}]})",
      "[]",
      "",
  };
  for (const char* text : bad)
    EXPECT_FALSE(parse_grants(text).has_value()) << text;
}

TEST(OAuthState, PersistWritesOwnerOnlyFileAndPruneRules) {
  testing::TempDir dir;
  auto data = dir.path() / "nested" / "data";
  ServerState state = ServerState::load(data, " https://pub.example/mcp/ ", "CODE");
  EXPECT_EQ(state.public_origin, "https://pub.example");
  EXPECT_TRUE(state.grants.clients.empty());
  state.grants = sample();
  ASSERT_TRUE(persist_grants(state));
  struct stat st {};
  ASSERT_EQ(::stat((data / kOAuthFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int files = 0;
  for (auto& entry : std::filesystem::directory_iterator(data))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 1);  // no temporary file left behind
  EXPECT_EQ(ServerState::load(data, "", "").grants, sample());

  // Access token expired, refresh alive: kept. Refresh at now: dropped, file rewritten.
  state.pending_codes["c1"] = {"a", "A", "u", "ch", "s", std::nullopt, 10};
  state.pending_codes["c2"] = {"a", "A", "u", "ch", "s", std::nullopt, 11};
  prune_expired(state, 3);
  EXPECT_EQ(state.pending_codes.size(), 2u);
  EXPECT_EQ(state.grants.tokens.size(), 1u);
  EXPECT_EQ(ServerState::load(data, "", "").grants.tokens.size(), 1u);
  prune_expired(state, 10);
  EXPECT_EQ(state.pending_codes.size(), 1u);
  EXPECT_TRUE(state.grants.tokens.empty());
}

// An authorization file that is a FIFO does not hold up start-up.
TEST(OAuthState, LoadDoesNotWaitOnAFifo) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() / kOAuthFileName).c_str(), 0600), 0);
  EXPECT_TRUE(ServerState::load(dir.path(), "", "CODE").grants.clients.empty());
}

TEST(OAuthState, FailedWriteIsReportedAndStateKept) {
  testing::TempDir dir;
  auto blocker = dir.path() / "not-a-directory";
  { std::ofstream(blocker) << "x"; }
  ServerState state = ServerState::load(blocker / "data", "", "");
  state.grants = sample();
  std::string error;
  EXPECT_FALSE(persist_grants(state, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(state.grants, sample());
}

}  // namespace
}  // namespace orvanel::remote
