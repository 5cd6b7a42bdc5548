#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vorn/abort.h"
#include "vorn/error.h"

namespace vorn {
namespace {

TEST(SysError, TextForms) {
  EXPECT_EQ(SysError::denied("fs.read").text(), "denied: fs.read");
  EXPECT_EQ(SysError::denied_redirect("net.fetch", "https://b.example:8443").text(),
            "denied: net.fetch, redirected to https://b.example:8443");
  EXPECT_EQ(SysError::invalid("bad").text(), "invalid argument: bad");
  EXPECT_EQ(SysError::unavailable("fetch").text(), "unavailable: the fetch feature is not enabled");
  EXPECT_EQ(SysError::failed("").text(), "");
  EXPECT_EQ(SysError::not_allowed("no").text(), "NotAllowedError: no");
  EXPECT_EQ(subject_failure("compressImage", "work abandoned").text(), "compressImage: work abandoned");
}

TEST(SysError, ClipsAtACharacterBoundary) {
  EXPECT_EQ(clip_error_text(SysError::failed(std::string(5000, 'a'))).message().size(), 4096u);
  std::string two_byte = std::string(4095, 'a') + "\xC3\xA9" + "tail";  // bytes 4095 and 4096 are one character
  EXPECT_EQ(clip_error_text(SysError::failed(two_byte)).message().size(), 4095u);
  EXPECT_EQ(clip_error_text(SysError::invalid(std::string(4096, 'x'))).message().size(), 4096u);
  std::string long_text(10000, 'n');
  EXPECT_EQ(clip_error_text(SysError::not_allowed(long_text)).message().size(), 10000u);
  SysError redirect = clip_error_text(SysError::denied_redirect("net.fetch", std::string(5000, 'o')));
  EXPECT_EQ(redirect.name(), "net.fetch");
  EXPECT_EQ(redirect.message().size(), 4096u);
}

TEST(Abort, ListenersFireOnceOutsideTheLock) {
  AbortController controller;
  AbortSignal signal = controller.signal();
  int calls = 0;
  bool saw_aborted = false;
  auto r0 = signal.on_abort([&] {
    ++calls;
    saw_aborted = signal.aborted();  // would deadlock under the lock
  });
  EXPECT_EQ(r0.id(), 0u);
  int dropped_calls = 0;
  {
    auto r1 = signal.on_abort([&] { ++dropped_calls; });
    EXPECT_EQ(r1.id(), 1u);
  }
  controller.abort();
  controller.abort();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(saw_aborted);
  EXPECT_EQ(dropped_calls, 0);
  // Registering afterwards runs the action at once and stores nothing.
  int late = 0;
  auto r2 = signal.on_abort([&] { ++late; });
  EXPECT_EQ(late, 1);
  EXPECT_EQ(r2.id(), 2u);
  EXPECT_TRUE(signal.aborted());
}

TEST(Abort, RegistrationsOutliveTheirSignal) {
  int calls = 0;
  AbortRegistration registration;
  std::weak_ptr<int> witness;
  {
    AbortController controller;
    auto token = std::make_shared<int>(1);
    witness = token;
    registration = controller.signal().on_abort([&calls, token] { ++calls; });
  }
  // The state went with its last owner: the listener was released unfired.
  EXPECT_TRUE(witness.expired());
  EXPECT_EQ(calls, 0);
  registration.reset();  // nothing to remove; does not fail
}

TEST(Abort, AbortFromAnotherThreadWakesAWaiter) {
  AbortController controller;
  std::atomic<bool> woken{false};
  auto reg = controller.signal().on_abort([&] { woken = true; });
  std::thread t([&] { controller.abort(); });
  t.join();
  EXPECT_TRUE(woken);
}

}  // namespace
}  // namespace vorn
