#include "grants/grant_table.h"

#include <gtest/gtest.h>

#include "grants/checks.h"

namespace grants {
namespace {

// One grant line (or text) and the refusal it gives; "" when it reads.
struct LineCase {
  std::string text;
  std::string refusal;
};

TEST(GrantLines, AcceptsAndRefusesLinesAsTheGrammarSays) {
  const LineCase cases[] = {
      {"", ""},
      {"# only a comment\n\n   \n", ""},
      {"net.fetch", "line 1: `net.fetch` needs a target"},
      {"bogus", "line 1: `bogus` needs a target"},
      {"bogus x", "line 1: unknown capability `bogus`"},
      {"secret.hold x", "line 1: unknown capability `secret.hold`"},
      {"process.spawn path:git", "line 1: unknown capability `process.spawn`"},
      {"env.read login:PATH", ""},
      {"env.read HOME extra", "line 1: unexpected `extra` after the target"},
      // Network targets.
      {"net.fetch https:", ""},
      {"net.fetch HTTPS:", ""},
      {"net.fetch ftp:", "line 1: `ftp:`: a scheme-wide `net.fetch` line is `http:` or `https:`"},
      {"net.websocket https:", "line 1: `https:`: a scheme-wide `net.websocket` line is `ws:` or `wss:`"},
      {"net.fetch self", ""},
      {"net.websocket self", "line 1: bad origin `self`: invalid URL: no scheme"},
      {"net.fetch local-network development", ""},
      {"net.fetch local-network development loopback", "line 1: unexpected `loopback` after the target"},
      {"net.fetch local-network dev", "line 1: unexpected `dev` after the target"},
      {"net.fetch https://*.a.b", ""},
      {"net.fetch https://*a.b", "line 1: `https://*a.b`: `*` is allowed only as `net.fetch scheme://*.domain`"},
      {"net.websocket https://*.a.b", "line 1: `https://*.a.b`: a subdomain `net.websocket` line needs `ws` or `wss`"},
      {"net.fetch https://*.*.a.b",
       "line 1: bad origin pattern `https://*.*.a.b`: `*` is allowed only as the whole leftmost label"},
      {"net.fetch https://*.b", "line 1: bad origin pattern `https://*.b`: " + std::string(kTwoLabelsMessage)},
      {"net.fetch https://*.10.0.0.1",
       "line 1: bad origin pattern `https://*.10.0.0.1`: the suffix must be a domain, not an address"},
      {"net.fetch https://*.a.b/x", "line 1: bad origin pattern `https://*.a.b/x`: an origin has no path, query or fragment"},
      {"net.fetch gopher://*.a.b", "line 1: bad origin pattern `gopher://*.a.b`: no default port for `gopher`"},
      {"net.fetch https://user@h", "line 1: `https://user@h`: an origin has no user or password"},
      {"net.fetch https://h/path?q", ""},
      {"net.fetch gopher://h", "line 1: bad origin `gopher://h`: no default port for `gopher`"},
      {"net.fetch mailto:x@y", "line 1: `mailto:x@y`: an origin has no user or password"},
      {"net.fetch data:text", "line 1: bad origin `data:text`: origin has no host"},
      {"net.fetch urn:isbn:1", "line 1: bad origin `urn:isbn:1`: origin has no host"},
      {"net.websocket http://h", "line 1: `http://h`: a `net.websocket` line needs `ws` or `wss`"},
      {"net.websocket wss://h", ""},
      // File-system targets.
      {"fs.read home:", "line 1: `home:` must be an absolute, resolved path"},
      {"fs.read home:/", "line 1: `home:/`: home-grant-whole: a line names a subtree of the home directory, such as `home:/.ssh`"},
      {"fs.read home:/.ssh", ""},
      {"fs.read desktop:/x",
       "line 1: `desktop:/x`: well-known folders only admit fs.write: `fs.read` cannot name desktop:"},
      {"fs.write desktop:/x", ""},
      {"fs.write documents:/Reports", ""},
      {"sqlite.open documents:/x",
       "line 1: `documents:/x`: well-known folders only admit fs.write: `sqlite.open` cannot name documents:"},
      {"fs.write bundle:/x", "line 1: `bundle:/x`: the bundle is read only: `fs.write` cannot name it"},
      {"sqlite.open bundle:/db", "line 1: `bundle:/db`: the bundle is read only: `sqlite.open` cannot name it"},
      {"fs.read bundle:/", ""},
      {"fs.read app:/", ""},
      {"fs.read app:/logs",
       "line 1: `app:/logs`: unknown app:/ root `logs`: an app:/ line names `app:/` or a path under `data`, `cache` or `tmp`"},
      {"fs.read app:/data/x", ""},
      {"fs.read ./x", "line 1: `./x` must be an absolute, resolved path"},
      {"fs.read /a/../b", "line 1: `/a/../b` must be an absolute, resolved path"},
      {"fs.read /", ""},
      {"fs.read \"home:/My Files\"", ""},
      {"fs.read home:/My Files", "line 1: unexpected `Files` after the target"},
      {"fs.read \"home:/x\" extra", "line 1: bad quoted filesystem target: The document root must not be followed by other values. (at byte 10)"},
      {"fs.read \"home:/x", "line 1: bad quoted filesystem target: Missing a closing quotation mark in string. (at byte 8)"},
      {"fs.read \"home:/a\\u0001b\"", "line 1: quoted filesystem target contains a control character"},
      {"fs.write \"home:/a\\u0085b\"", "line 1: quoted filesystem target contains a control character"},
      {"sqlite.open \"home:/x\"", "line 1: `\"home:/x\"` must be an absolute, resolved path"},
      // Names.
      {"storage.kv notes", ""},
      {"storage.kv Notes", "line 1: `Notes` is not a kv scope ([a-z0-9._-]{1,64})"},
      {"storage.kv ...", "line 1: `...` is not a kv scope ([a-z0-9._-]{1,64})"},
      {"storage.kv " + std::string(64, 'a'), ""},
      {"storage.kv " + std::string(65, 'a'),
       "line 1: `" + std::string(65, 'a') + "` is not a kv scope ([a-z0-9._-]{1,64})"},
      {"secret.keep ...", "line 1: `...` is not a secret name ([a-z0-9._-]{1,64})"},
      {"secret.keep loram.presence.", "line 1: `loram.presence.`: `loram.presence.` names are the runner's own"},
      {"secret.keep loram.presence.x", "line 1: `loram.presence.x`: `loram.presence.` names are the runner's own"},
      {"secret.keep token user-presence optional apple.orWatch", ""},
      {"secret.keep s optional",
       "line 1: grant-policy-unknown: `optional` needs a presence policy before it; write one of user-presence, "
       "biometry-any, biometry-current-set, device-credential after the name, then `optional`, then platform words"},
      {"secret.keep s apple.orWatch",
       "line 1: grant-policy-unknown: `apple.orWatch`: a platform word needs a presence policy before it; write one "
       "of user-presence, biometry-any, biometry-current-set, device-credential after the name, then `optional`, "
       "then platform words"},
      {"secret.keep s face",
       "line 1: grant-policy-unknown: `face` is not a presence policy; write one of user-presence, biometry-any, "
       "biometry-current-set, device-credential after the name, then `optional`, then platform words"},
      {"secret.keep s biometry-any apple.orWatch optional",
       "line 1: grant-policy-unknown: `optional` is out of order: one policy, then `optional`, then platform words"},
      {"secret.keep s user-presence device-credential",
       "line 1: grant-policy-unknown: `device-credential` is out of order: one policy, then `optional`, then "
       "platform words"},
      {"secret.keep s user-presence optional optional",
       "line 1: grant-policy-unknown: `optional` is out of order: one policy, then `optional`, then platform words"},
      {"secret.keep s user-presence apple.accessible=whenPasscodeSetThisDeviceOnly "
       "apple.accessible=whenUnlockedThisDeviceOnly",
       "line 1: grant-policy-unknown: `apple.accessible` is written twice"},
      {"secret.keep s user-presence faceid",
       "line 1: grant-policy-unknown: `faceid` is not a presence word "
       "(apple.accessible=whenPasscodeSetThisDeviceOnly, apple.accessible=whenUnlockedThisDeviceOnly, "
       "apple.orWatch, apple.orCompanion, android.strongBox)"},
      // Line numbers count blank and comment lines.
      {"\n# comment\nbogus x", "line 3: unknown capability `bogus`"},
      {"# c\n\nnet.fetch https:\nfs.read /x\nbogus y\n", "line 5: unknown capability `bogus`"},
      {"net.fetch https:\r\nbogus y\r\n", "line 2: unknown capability `bogus`"},
      // Unicode white space separates words and is trimmed.
      {"\xE3\x80\x80net.fetch\xC2\xA0https:\xE2\x80\x83", ""},
  };
  for (const auto& c : cases) {
    auto table = parse_grant_lines(c.text);
    if (c.refusal.empty())
      EXPECT_TRUE(table.has_value()) << c.text << " -> " << table.error();
    else
      EXPECT_EQ(table ? std::string("(accepted)") : table.error(), c.refusal) << c.text;
  }
}

TEST(GrantLines, EqualGrantsAreKeptOnce) {
  auto table = parse_grant_lines("net.fetch https://h\nnet.fetch HTTPS://H:443\r\nnet.fetch https://h\n");
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 1u);
  EXPECT_EQ(table->begin()->origin, (GrantOrigin{"https", "h", 443}));
}

TEST(GrantLines, TableIsOrderedByKindThenPayload) {
  auto table = parse_grant_lines(
      "storage.kv b\nstorage.kv a\nfs.read /x/y\nfs.read /x\nnet.fetch local-network development\n"
      "net.fetch local-network\nnet.fetch https://*.a.b\nnet.fetch https://h\n");
  ASSERT_TRUE(table);
  std::vector<Grant> grants(table->begin(), table->end());
  ASSERT_EQ(grants.size(), 8u);
  EXPECT_EQ(grants[0].kind, GrantKind::FetchOrigin);
  EXPECT_EQ(grants[1].kind, GrantKind::FetchPattern);
  EXPECT_EQ(grants[1].origin, (GrantOrigin{"https", "a.b", 443}));
  EXPECT_FALSE(grants[2].development);
  EXPECT_TRUE(grants[3].development);
  EXPECT_EQ(grants[4].target, (FsTarget{"", "x"}));
  EXPECT_EQ(grants[5].target, (FsTarget{"", "x", "y"}));
  EXPECT_EQ(grants[6].text, "a");
  EXPECT_EQ(grants[7].text, "b");
}

TEST(GrantLines, QuotedTargetKeepsItsSpaces) {
  auto table = parse_grant_lines("fs.read   \"home:/My Files\"  ");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->begin()->target, (FsTarget{"home:", "My Files"}));
}

TEST(GrantLines, KindTableMatchesTheEnumeration) {
  for (std::size_t i = 0; i < std::size(kGrantKinds); ++i)
    EXPECT_EQ(static_cast<std::size_t>(kGrantKinds[i].kind), i);
  for (std::size_t i = 0; i < std::size(kRequestKinds); ++i)
    EXPECT_EQ(static_cast<std::size_t>(kRequestKinds[i].kind), i);
}

TEST(PresencePolicy, ReadsOnePolicyOptionalAndPlatformWords) {
  EXPECT_EQ(parse_presence_policy({}).value(), std::nullopt);
  auto p = parse_presence_policy({"user-presence", "optional", "apple.orWatch", "android.strongBox"});
  ASSERT_TRUE(p && *p);
  EXPECT_EQ(**p, (PresencePolicy{"user-presence", true, {"apple.orWatch", "android.strongBox"}}));
  EXPECT_FALSE(parse_presence_policy({"user-presence", "apple.orWatch", "apple.orWatch"}));
}

}  // namespace
}  // namespace grants
