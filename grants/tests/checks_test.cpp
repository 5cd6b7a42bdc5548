#include "grants/checks.h"

#include <gtest/gtest.h>

namespace grants {
namespace {

GrantTable table_of(std::string_view text) {
  auto t = parse_grant_lines(text);
  EXPECT_TRUE(t) << t.error();
  return t ? *t : GrantTable{};
}

GrantRequest fetch(std::string scheme, std::string host, std::uint16_t port) {
  return GrantRequest::fetch({std::move(scheme), std::move(host), port});
}
GrantRequest socket(std::string scheme, std::string host, std::uint16_t port) {
  return GrantRequest::websocket({std::move(scheme), std::move(host), port});
}

struct Admission {
  std::string grants;
  GrantRequest request;
  bool admitted;
};

TEST(GrantsAdmit, AnswersEachRequestKind) {
  const Admission cases[] = {
      {"", fetch("https", "h", 443), false},
      {"# nothing\n\n", fetch("https", "h", 443), false},
      {"net.fetch https://h", fetch("https", "h", 443), true},
      {"net.fetch https://h", fetch("https", "h", 8443), false},
      {"net.fetch https://h", fetch("http", "h", 443), false},
      {"net.fetch https://h", socket("https", "h", 443), false},
      {"net.fetch https://*.a.b", fetch("https", "x.a.b", 443), true},
      {"net.fetch https://*.a.b", fetch("https", "y.x.a.b", 443), true},
      {"net.fetch https://*.a.b", fetch("https", "a.b", 443), false},
      {"net.fetch https://*.a.b", fetch("https", ".a.b", 443), false},
      {"net.fetch https://*.a.b", fetch("https", "xa.b", 443), false},
      {"net.fetch https://*.a.b", fetch("https", "x.a.b", 444), false},
      {"net.fetch https://*.a.b", fetch("http", "x.a.b", 443), false},
      {"net.fetch https:", fetch("https", "anything", 1), true},
      {"net.fetch https:", socket("wss", "anything", 443), false},
      {"net.websocket wss:", socket("wss", "h", 9), true},
      {"net.fetch local-network", fetch("http", "192.168.1.20", 8080), true},
      {"net.fetch local-network", fetch("https", "printer.local", 443), true},
      {"net.fetch local-network", fetch("http", "127.0.0.1", 80), false},
      {"net.fetch local-network", fetch("http", "169.254.169.254", 80), false},
      {"net.fetch local-network", fetch("http", "8.8.8.8", 80), false},
      {"net.fetch local-network", fetch("ftp", "192.168.1.20", 21), false},
      {"net.fetch local-network development", fetch("http", "localhost", 3000), true},
      {"net.fetch local-network development", fetch("http", "127.0.0.1", 3000), true},
      {"net.fetch local-network development", fetch("http", "[::1]", 3000), true},
      {"net.fetch local-network development", fetch("http", "169.254.169.254", 80), false},
      {"net.fetch local-network development", socket("ws", "localhost", 3000), false},
      {"net.websocket local-network", socket("ws", "10.1.2.3", 1), true},
      {"net.fetch loopback", fetch("http", "localhost", 1), true},
      {"net.fetch loopback", fetch("http", "10.0.0.1", 1), false},
      {"net.websocket loopback", socket("wss", "127.0.0.1", 1), true},
      {"net.fetch self", fetch("https", "h", 443), false},
      {"fs.read /Users/ann", GrantRequest::named(RequestKind::FsRead, "/Users/ann"), true},
      {"fs.read /Users/ann", GrantRequest::named(RequestKind::FsRead, "/Users/ann/x/y"), true},
      {"fs.read /Users/ann", GrantRequest::named(RequestKind::FsRead, "/Users/anne"), false},
      {"fs.read /Users/ann", GrantRequest::named(RequestKind::FsRead, "/Users/ann/../bob"), false},
      {"fs.read /Users/ann", GrantRequest::named(RequestKind::FsWrite, "/Users/ann/x"), false},
      {"fs.write home:/Documents", GrantRequest::named(RequestKind::FsWrite, "home:/Documents/a.txt"), true},
      {"fs.write home:/Documents", GrantRequest::named(RequestKind::FsRead, "home:/Documents/a.txt"), false},
      {"sqlite.open app:/data", GrantRequest::named(RequestKind::SqliteOpen, "app:/data/db.sqlite"), true},
      {"sqlite.open app:/data", GrantRequest::named(RequestKind::FsRead, "app:/data/db.sqlite"), false},
      {"env.read HOME", GrantRequest::named(RequestKind::EnvRead, "HOME"), true},
      {"env.read HOME", GrantRequest::named(RequestKind::EnvRead, "home"), false},
      {"secret.keep token", GrantRequest::named(RequestKind::SecretKeep, "token"), true},
      {"secret.keep token", GrantRequest::named(RequestKind::StorageKv, "token"), false},
      {"storage.kv notes", GrantRequest::named(RequestKind::StorageKv, "notes"), true},
  };
  for (const auto& c : cases) {
    GrantTable t = table_of(c.grants);
    EXPECT_EQ(grants_admit(t, c.request), c.admitted)
        << c.grants << " / " << c.request.origin.scheme << "://" << c.request.origin.host << ":" << c.request.origin.port
        << c.request.text;
  }
}

TEST(HostClasses, LoopbackLocalNetworkAndMetadata) {
  for (auto h : {"LOCALHOST.", "localhost", "127.8.9.10", "[::ffff:127.0.0.1]", "[::1]", "[::ffff:7f00:1]"})
    EXPECT_TRUE(is_loopback_host(h)) << h;
  for (auto h : {"localhost.localdomain", "128.0.0.1", "[::2]", "[zz]", "127.0.0.1.evil"})
    EXPECT_FALSE(is_loopback_host(h)) << h;
  for (auto h : {"[fd12::1]", "[fe80::1]", "[::ffff:10.0.0.1]", "172.16.0.1", "172.31.255.255", "192.168.0.1",
                 "169.254.1.1", "a.local", "A.LOCAL."})
    EXPECT_TRUE(is_local_network_host(h, false)) << h;
  for (auto h : {"[fd00:ec2::254]", "[::ffff:169.254.169.254]", "[2001:db8::1]", "local", ".local", "172.32.0.1",
                 "127.0.0.1", "localhost", "169.254.169.254"})
    EXPECT_FALSE(is_local_network_host(h, false)) << h;
  EXPECT_TRUE(is_local_network_host("localhost", true));
  for (auto h : {"169.254.169.254", "[fd00:ec2::254]", "fd00:ec2::254", "[::ffff:169.254.169.254]"})
    EXPECT_TRUE(is_metadata_address(h)) << h;
  for (auto h : {"metadata.google.internal", "169.254.169.253"}) EXPECT_FALSE(is_metadata_address(h)) << h;
}

TEST(SpecialLines, CheckedOneByOne) {
  struct Case {
    std::string line;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"secret.hold s", std::nullopt},
      {"secret.hold s extra", "`secret.hold s extra`: one capability and one target"},
      {"secret.hold loram.presence.x", "`loram.presence.x`: `loram.presence.` names are the runner's own"},
      {"secret.hold S", "`S` is not a secret name ([a-z0-9._-]{1,64})"},
      {"env.read login:PATH", std::nullopt},
      {"env.read login:_x1", std::nullopt},
      {"env.read login:1x", "`login:1x`: `login:` takes one variable's name"},
      {"env.read login:", "`login:`: `login:` takes one variable's name"},
      {"process.spawn path:git", std::nullopt},
      {"process.spawn path:a/b", "`path:a/b`: `path:` takes a program's name alone"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(is_special_grant_line(c.line)) << c.line;
    EXPECT_EQ(check_special_grant_line(c.line), c.refusal) << c.line;
  }
  EXPECT_FALSE(is_special_grant_line("env.read PATH"));
  EXPECT_FALSE(is_special_grant_line("net.fetch https:"));
}

TEST(GrantQueries, TargetsLoginNamesAndSpawnGrants) {
  const std::string text =
      "env.read login:PATH\n  env.read HOME  \nenv.read login:1x\nprocess.spawn path:git\r\n"
      "process.spawn /usr/bin\nprocess.spawn path:a/b\nsecret.hold s\nenv.read login:PATH\n";
  EXPECT_EQ(grant_targets(text, "env.read"), (std::vector<std::string>{"login:PATH", "HOME", "login:PATH"}));
  EXPECT_EQ(login_env_names(text), (std::vector<std::string>{"PATH", "PATH"}));
  EXPECT_EQ(grant_targets(text, "secret.hold"), (std::vector<std::string>{"s"}));
  EXPECT_EQ(find_spawn_grant(text, "path:git"), "process.spawn path:git");
  EXPECT_EQ(find_spawn_grant(text, "path:gitk"), std::nullopt);
  EXPECT_EQ(find_spawn_grant(text, "/usr/bin/git"), "process.spawn /usr/bin");
  EXPECT_EQ(find_spawn_grant("process.spawn path:git", "/usr/bin/git"), std::nullopt);
  EXPECT_EQ(find_spawn_grant("process.spawn /usr/bin", "path:git"), std::nullopt);
  EXPECT_EQ(find_spawn_grant(text, "/usr/bin/../sbin/x"), std::nullopt);
}

TEST(GrantQueries, SecretKeepPolicy) {
  EXPECT_EQ(secret_keep_policy("secret.keep s"), std::nullopt);
  auto p = secret_keep_policy("secret.keep s biometry-any");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->first, "s");
  EXPECT_EQ(p->second, (PresencePolicy{"biometry-any", false, {}}));
  EXPECT_EQ(secret_keep_policy("secret.keep s optional"), std::nullopt);
  EXPECT_EQ(secret_keep_policy("storage.kv s biometry-any"), std::nullopt);
}

TEST(GrantQueries, SourceScope) {
  const std::string app = "net.fetch https://a\nfs.read /x\n";
  EXPECT_EQ(check_source_scope(app, std::nullopt), app);
  EXPECT_EQ(check_source_scope(app, std::string_view("   fs.read /x   \n\n")), "   fs.read /x   \n\n");
  EXPECT_EQ(check_source_scope(app, std::string_view("fs.read  /x")).error(),
            "source scope exceeds the app's admitted grants");
  EXPECT_EQ(check_source_scope(app, std::string_view("# c")).error(), "source scope exceeds the app's admitted grants");
}

TEST(GrantQueries, LinesForParseDropOtherFamiliesAndKeepLineNumbers) {
  const std::string text = "clipboard.read\nprocess.spawn path:git\nenv.read login:PATH\nbogus x\nnet.fetch https:\n";
  std::string kept = grant_lines_for_parse(text);
  EXPECT_EQ(kept, "\n\n\n\nnet.fetch https:\n");
  EXPECT_TRUE(parse_grant_lines(kept));
}

}  // namespace
}  // namespace grants
