#include "platform/secrets/secret_service.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform::secrets {
namespace {

// These run inside a private D-Bus session with an unlocked GNOME Keyring,
// which InAPrivateKeyringSession starts for them; on their own they skip.
bool in_keyring_session() { return std::getenv("ORV_KEYRING_SESSION") != nullptr; }

TEST(KeyringSession, RoundTrips) {
  if (!in_keyring_session()) GTEST_SKIP() << "runs inside the session of SecretService.InAPrivateKeyringSession";
  SecretService service("org.orvanel.test");
  SecretService other("org.orvanel.other");
  auto none = service.read("never");
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, std::nullopt);
  ASSERT_TRUE(service.clear("never"));
  ASSERT_TRUE(service.store("token", "one"));
  ASSERT_TRUE(service.store("token", "two"));
  EXPECT_EQ(*service.read("token"), "two");
  EXPECT_EQ(*other.read("token"), std::nullopt);  // another service's items are apart
  std::string bytes("\0bin\xff", 5);
  ASSERT_TRUE(service.store("raw", bytes));
  EXPECT_EQ(*service.read("raw"), bytes);
  ASSERT_TRUE(service.clear("token"));
  EXPECT_EQ(*service.read("token"), std::nullopt);
}

TEST(SecretService, InAPrivateKeyringSession) {
  ASSERT_EQ(::access("/usr/bin/dbus-run-session", X_OK), 0) << "dbus-run-session is missing (deps/apt)";
  ASSERT_EQ(::access("/usr/bin/gnome-keyring-daemon", X_OK), 0) << "gnome-keyring-daemon is missing (deps/apt)";
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  // A fresh keyring folder whose "login" keyring is the default collection,
  // unlocked with a password on standard input, so nothing prompts.
  std::string script =
      "export ORV_KEYRING_SESSION=1; "
      "export XDG_DATA_HOME=$(mktemp -d); mkdir -p \"$XDG_DATA_HOME/keyrings\"; "
      "printf login > \"$XDG_DATA_HOME/keyrings/default\"; "
      "eval \"$(printf orvanel-test | gnome-keyring-daemon --unlock --components=secrets)\" >/dev/null; "
      // The daemon takes its bus name after it answers: wait until the bus
      // knows it, so the first call does not start a second, locked keyring.
      "for i in $(seq 1 300); do dbus-send --session --print-reply --dest=org.freedesktop.DBus "
      "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null "
      "| grep -q 'boolean true' && break; sleep 0.1; done; "
      "\"$0\" --gtest_filter=KeyringSession.* --gtest_brief=1; status=$?; "
      "rm -rf \"$XDG_DATA_HOME\"; exit $status";
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    ::execl("/usr/bin/dbus-run-session", "dbus-run-session", "--", "/bin/sh", "-c", script.c_str(), self,
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the keyring tests failed inside their session";
}

}  // namespace
}  // namespace platform::secrets
