#include "grants/targets.h"

#include <gtest/gtest.h>

#include "grants/url.h"

namespace grants {
namespace {

using V = std::vector<std::string>;

TEST(FsTarget, ReadsTheAcceptedFormsAndRefusesTheRest) {
  struct Case {
    std::string text;
    std::optional<V> want;
  };
  const Case cases[] = {
      {"home:/Library//Caches/", V{"home:", "Library", "Caches"}},
      {"home:/a/../b", std::nullopt},
      {"/a/./b", std::nullopt},
      {"home:", std::nullopt},
      {"Home:/x", std::nullopt},
      {"Desktop:/x", std::nullopt},
      {"home:Users", std::nullopt},
      {"Users/ann", std::nullopt},
      {"/Users/ann", V{"", "Users", "ann"}},
      {"/", V{""}},
      {"app:/data//x/", V{"app:", "data", "x"}},
      {"app:/data/../x", std::nullopt},
      {"doc:/a//b", std::nullopt},
      {"doc:/a\\b", std::nullopt},
      {std::string("doc:/a\0b", 8), std::nullopt},
      {"doc:/a/b", V{"doc:", "a", "b"}},
      {"doc:/", V{"doc:"}},
      {"home:/a\\b", V{"home:", "a\\b"}},
      {"screenshots:/x", V{"screenshots:", "x"}},
      {"c:\\Users\\Me", V{"win:C", "Users", "Me"}},
      {"C:/Users/Me", V{"win:C", "Users", "Me"}},
      {"\\\\?\\C:\\Users\\Me", V{"win:C", "Users", "Me"}},
      {"C:\\", V{"win:C"}},
      {"C:", std::nullopt},
      {"C:notes", std::nullopt},
      {"C:x", std::nullopt},
      {"C:\\con.txt", std::nullopt},
      {"C:\\LPT1", std::nullopt},
      {"C:\\Com\xC2\xB2", std::nullopt},
      {"C:\\cOm\xC2\xB9.txt", std::nullopt},
      {"C:\\clock$", std::nullopt},
      {"C:\\a\\name.", std::nullopt},
      {"C:\\a\\name ", std::nullopt},
      {"C:\\a|b", std::nullopt},
      {"C:\\a\\..\\b", std::nullopt},
      {"C:\\COM0", V{"win:C", "COM0"}},
      {"C:\\console", V{"win:C", "console"}},
      {"C:\\" + std::string(255, 'x'), V{"win:C", std::string(255, 'x')}},
      {"C:\\" + std::string(256, 'x'), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_fs_target(c.text), c.want) << c.text;
}

TEST(FsTarget, RendersBareOrAsAJsonString) {
  EXPECT_EQ(render_fs_target(V{"home:", "a", "b"}), "home:/a/b");
  EXPECT_EQ(render_fs_target(V{"", "a"}), "/a");
  EXPECT_EQ(render_fs_target(V{""}), "/");
  EXPECT_EQ(render_fs_target(V{"win:C"}), "C:/");
  EXPECT_EQ(render_fs_target(V{"doc:"}), "doc:/");
  EXPECT_EQ(render_fs_target(V{"home:", "My Files"}), "\"home:/My Files\"");
  EXPECT_EQ(render_fs_target(V{"home:", "a\"b\\c\td\x01"}), "\"home:/a\\\"b\\\\c\\td\\u0001\"");
  EXPECT_EQ(render_fs_target(V{"home:", "no\xC2\xA0" "break"}), "\"home:/no\xC2\xA0" "break\"");
  EXPECT_EQ(render_fs_target(V{"home:", "c1\xC2\x85"}), "\"home:/c1\xC2\x85\"");
  EXPECT_EQ(grant_text_for_path("home:/x//y"), "home:/x/y");
  EXPECT_EQ(grant_text_for_path("nothing"), "nothing");
}

TEST(FsTarget, PathWithinComparesWholeSegments) {
  const V granted{"home:", "Documents"};
  EXPECT_TRUE(path_within(granted, "home:/Documents"));
  EXPECT_TRUE(path_within(granted, "home:/Documents/x/y"));
  EXPECT_FALSE(path_within(granted, "home:/documents/x"));
  EXPECT_FALSE(path_within(granted, "home:/Documents2"));
  EXPECT_FALSE(path_within(granted, "home:/Documents/../x"));
  EXPECT_FALSE(path_within(granted, "home:"));
  EXPECT_TRUE(path_within(V{""}, "/etc/passwd"));
}

TEST(ProgramTarget, NamesAndPaths) {
  EXPECT_EQ(parse_program_target("path:git"), ProgramTarget(ProgramName{"git"}));
  EXPECT_EQ(parse_program_target("/usr/bin"), ProgramTarget(ProgramPath{V{"", "usr", "bin"}}));
  EXPECT_EQ(parse_program_target("/"), ProgramTarget(ProgramPath{V{""}}));
  for (std::string bad : {"path:", "path:..", "path:.", "path:a/b", "path:a\\b", "path:a\x01"})
    EXPECT_EQ(parse_program_target(bad).error(), "`" + bad + "`: `path:` takes a program's name alone");
  EXPECT_EQ(parse_program_target("home:/").error(),
            "`home:/`: a line names a program or a directory of them, not a whole namespace");
  EXPECT_EQ(parse_program_target("doc:/1/x").error(), "`doc:/1/x`: a chosen document is not a program");
  EXPECT_EQ(parse_program_target("git").error(),
            "`git` is `path:<name>`, a `bundle:`, `home:` or `app:` path, or an absolute one");
}

TEST(Origin, ReadsSchemeHostAndPort) {
  auto o = parse_origin("HTTPS://Example.COM", false);
  ASSERT_TRUE(o);
  EXPECT_EQ(*o, (GrantOrigin{"https", "example.com", 443}));
  EXPECT_EQ(*parse_origin("http://h:8080/p?q#f", false), (GrantOrigin{"http", "h", 8080}));
  EXPECT_EQ(*parse_origin("ws://[::FFFF:127.0.0.1]", false), (GrantOrigin{"ws", "[::ffff:7f00:1]", 80}));
  EXPECT_EQ(*parse_origin("https://0x7f.1", false), (GrantOrigin{"https", "127.0.0.1", 443}));
  EXPECT_EQ(*parse_origin("https://b\xC3\xBC" "cher.de", false), (GrantOrigin{"https", "xn--bcher-kva.de", 443}));
  EXPECT_EQ(parse_origin("gopher://h", false).error(), "no default port for `gopher`");
  EXPECT_EQ(*parse_origin("gopher://h:70", false), (GrantOrigin{"gopher", "h", 70}));
  EXPECT_EQ(parse_origin("https://a.b/p", true).error(), "an origin has no path, query or fragment");
  EXPECT_EQ(parse_origin("https://a.b?", true).error(), "an origin has no path, query or fragment");
  EXPECT_EQ(parse_origin("https://a.b#", true).error(), "an origin has no path, query or fragment");
  EXPECT_TRUE(parse_origin("https://a.b/", true));
  EXPECT_EQ(parse_origin("https://10.0.0.1", true).error(), "the suffix must be a domain, not an address");
  EXPECT_EQ(parse_origin("https://[::1]", true).error(), "the suffix must be a domain, not an address");
  EXPECT_EQ(parse_origin("https://com", true).error(), kTwoLabelsMessage);
  EXPECT_EQ(parse_origin("https://a.com.", true).error(), kTwoLabelsMessage);
  EXPECT_EQ(parse_origin("mailto:x", false).error(), "origin has no host");
  EXPECT_FALSE(parse_origin("https://h:99999", false));
  EXPECT_FALSE(parse_origin("https://", false));
}

TEST(Origin, SplitsAUrlAtItsAuthority) {
  auto s = split_origin("HTTP://h:8080/p?q");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->origin, "http://h:8080");
  EXPECT_EQ(s->rest, "/p?q");
  s = split_origin("https://h:443");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->origin, "https://h");
  EXPECT_EQ(s->rest, "");
  EXPECT_EQ(split_origin("wss://H#x")->rest, "#x");
  EXPECT_FALSE(split_origin("https://u@h/"));
  EXPECT_FALSE(split_origin("https://h:/"));
  EXPECT_FALSE(split_origin("ftp://h/"));
  EXPECT_FALSE(split_origin("https://a b/"));
  EXPECT_FALSE(split_origin("https:///x"));
}

TEST(Origin, SchemeOnly) {
  for (auto t : {"https:", "x-y.z+1:", "a:"}) EXPECT_TRUE(is_scheme_only(t)) << t;
  for (auto t : {":", "1a:", "https", "https://h", "ht_p:"}) EXPECT_FALSE(is_scheme_only(t)) << t;
}

TEST(Url, WritesBackWhatItRead) {
  auto u = read_url("HTTP://User:Pw@EXAMPLE.com:80/a\\b?x#y");
  ASSERT_TRUE(u);
  EXPECT_EQ(write_url(*u), "http://User:Pw@example.com/a/b?x#y");
  EXPECT_FALSE(u->port);
  EXPECT_EQ(effective_port(*u), 80);
  EXPECT_EQ(read_url("https://[2001:db8:0:0:1:0:0:1]/")->host, "[2001:db8::1:0:0:1]");
  EXPECT_FALSE(read_url("https://exa mple.com/"));
  EXPECT_FALSE(read_url("https://256.1.1.1/"));
  EXPECT_FALSE(read_url("no scheme"));
}

}  // namespace
}  // namespace grants
