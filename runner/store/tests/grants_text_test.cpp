#include "runner/store/grants_text.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

std::vector<std::string> problems(std::string_view text, const IoGrantCheck* io = nullptr) {
  auto r = check_grants_text(text, io);
  return r ? std::vector<std::string>{} : r.error();
}

TEST(GrantsText, EnvLaunchRules) {
  EXPECT_EQ(problems("\n# comment\nenv.launch lower"),
            (std::vector<std::string>{
                "line 3: `env.launch lower`: `env.launch` takes one setting's name, `[A-Z][A-Z0-9_]*` and "
                "not `LORAM_\u2026`"}));
  EXPECT_EQ(problems("env.launch LORAM_HOME").size(), 1u);
  EXPECT_EQ(problems("env.launch HOME extra").size(), 1u);
  EXPECT_EQ(problems("env.launch 9LIVES").size(), 1u);
  EXPECT_TRUE(problems("env.launch HOME_DIR2").empty());
}

TEST(GrantsText, NetListen) {
  EXPECT_TRUE(problems("net.listen unix:\nnet.listen unix:/tmp/app\r\n").empty());
  for (std::string bad : {"net.listen unix:tmp", "net.listen tcp:80", "net.listen unix:/a b"})
    EXPECT_EQ(problems(bad), (std::vector<std::string>{"line 1: `" + bad +
                                                        "`: net.listen admits unix: or unix:<absolute path prefix>"}))
        << bad;
}

TEST(GrantsText, IoGrantsAndTheTwiceNamedSecret) {
  EXPECT_EQ(problems("doc.keep\nnet.fetch https://x"),
            (std::vector<std::string>{"line 2: `net.fetch https://x` is I/O, which this archive does not link"}));
  IoGrantCheck io = [](std::string_view line) -> std::optional<std::string> {
    if (line.find("bad") != std::string_view::npos) return std::string("line 1: not a target");
    return std::nullopt;
  };
  auto ok = check_grants_text("net.fetch https://x\nsecret.keep token", &io);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, (std::vector<std::string>{"net.fetch https://x", "secret.keep token"}));
  EXPECT_EQ(problems("net.fetch bad", &io), (std::vector<std::string>{"line 1: not a target"}));
  auto twice = problems("secret.keep diary\nsecret.hold diary\nenv.launch x", &io);
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_EQ(twice[1],
            "secret-name-twice: `diary` is both `secret.keep` and `secret.hold`; a name is kept or held");
  std::vector<std::string> lines{"secret.keep", "net.fetch x", "secret.keep a", "secret.keep b"};
  std::size_t at = 0;
  EXPECT_EQ(next_kept_secret_name(lines, at), "a");
  EXPECT_EQ(next_kept_secret_name(lines, at), "b");
  EXPECT_FALSE(next_kept_secret_name(lines, at));
}

TEST(GrantsText, LocalGrants) {
  for (auto local : {"doc.keep", "secret.hold x", "net.dns-sd _http._tcp", "clipboard.read", "payment.apple-pay m",
                     "device.camera", "runtime.x", "auth.callback x", "env.launch HOME"})
    EXPECT_TRUE(is_local_grant(local)) << local;
  for (auto io : {"net.fetch https://x", "secret.keep a", "storage.kv"}) EXPECT_FALSE(is_local_grant(io)) << io;
}

}  // namespace
}  // namespace runner
