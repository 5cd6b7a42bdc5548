#include <gtest/gtest.h>

#include <memory>
#include <source_location>
#include <string>
#include <thread>

#include "fmt/core.h"
#include "kernel/style/named_colors.h"

namespace kernel::style {
namespace {

constexpr std::uint8_t kLabel = 12, kSecondaryLabel = 13;

std::shared_ptr<SessionColorRoles> roles_with(std::uint32_t label_rgba) {
  auto roles = std::make_shared<SessionColorRoles>();
  roles->overrides = {{kLabel, Color::from_rgba(label_rgba)}};
  return roles;
}

std::string ambiguity_line(const std::source_location& site) {
  return fmt::format(
      "loram: a role resolved at {}:{}:{} with no session bound while several live on this "
      "thread: the newest installed one's (KDR 1121 stage 5)\n",
      site.file_name(), site.line(), site.column());
}

// Each case runs on its own thread so the thread's installed list starts empty.
template <typename F>
void on_fresh_thread(F f) {
  std::thread(f).join();
}

TEST(SessionRoles, NoSessionGivesNoOverrides) {
  on_fresh_thread([] {
    auto roles = current_session_roles();
    ASSERT_TRUE(roles);
    EXPECT_TRUE(roles->overrides.empty());
    EXPECT_FALSE(roles->wide_mark);
    EXPECT_FALSE(session_role_override(kLabel));
  });
}

TEST(SessionRoles, InstalledSessionAnswersUntilRemovedOrGone) {
  on_fresh_thread([] {
    auto first = roles_with(0x112233ff);
    install_session_roles(first);
    EXPECT_EQ(session_role_override(kLabel), Color::from_rgba(0x112233ff));
    EXPECT_FALSE(session_role_override(kSecondaryLabel));
    // Installing the same roles again keeps one entry, so nothing is ambiguous.
    install_session_roles(first);
    testing::internal::CaptureStderr();
    EXPECT_EQ(current_session_roles(), first);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    remove_session_roles(first.get());
    EXPECT_TRUE(current_session_roles()->overrides.empty());

    // A session that is gone no longer answers, without being removed.
    install_session_roles(first);
    first.reset();
    EXPECT_FALSE(session_role_override(kLabel));
  });
}

TEST(SessionRoles, BoundSessionWinsOverInstalledOnes) {
  on_fresh_thread([] {
    auto older = roles_with(0x111111ff), newer = roles_with(0x222222ff);
    install_session_roles(older);
    install_session_roles(newer);
    testing::internal::CaptureStderr();
    {
      ScopedSessionRoles bind(older.get());
      EXPECT_EQ(session_role_override(kLabel), Color::from_rgba(0x111111ff));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  });
}

TEST(SessionRoles, SeveralLiveSessionsAnswerFromNewestAndLogOncePerCallSite) {
  on_fresh_thread([] {
    auto older = roles_with(0x111111ff), newer = roles_with(0x222222ff);
    install_session_roles(older);
    install_session_roles(newer);
    const auto site = std::source_location::current();
    testing::internal::CaptureStderr();
    EXPECT_EQ(session_role_override(kLabel, site), Color::from_rgba(0x222222ff));
    EXPECT_EQ(session_role_override(kLabel, site), Color::from_rgba(0x222222ff));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ambiguity_line(site));

    // Re-installing the older one makes it the newest.
    install_session_roles(older);
    EXPECT_EQ(session_role_override(kLabel, site), Color::from_rgba(0x111111ff));
    // Once the newer session is gone only one lives: no report from a new site.
    newer.reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(session_role_override(kLabel), Color::from_rgba(0x111111ff));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  });
}

TEST(SessionRoles, RoleOverrideFollowsOneRedirect) {
  on_fresh_thread([] {
    auto roles = std::make_shared<SessionColorRoles>();
    roles->overrides = {{kLabel, Color::role(kSecondaryLabel)}};
    install_session_roles(roles);
    EXPECT_EQ(session_role_override(kLabel), Color::role(kSecondaryLabel));
    roles->overrides.push_back({kSecondaryLabel, Color::from_rgba(0x445566ff)});
    EXPECT_EQ(session_role_override(kLabel), Color::from_rgba(0x445566ff));
    roles->overrides.push_back({kLabel, Color::from_rgba(0x000000ff)});  // the first pair decides
    EXPECT_EQ(session_role_override(kLabel), Color::from_rgba(0x445566ff));
  });
}

TEST(SessionRoles, InstalledListBelongsToItsThread) {
  auto roles = roles_with(0x334455ff);
  install_session_roles(roles);
  on_fresh_thread([] { EXPECT_FALSE(session_role_override(kLabel)); });
  EXPECT_EQ(session_role_override(kLabel), Color::from_rgba(0x334455ff));
  remove_session_roles(roles.get());
  EXPECT_FALSE(session_role_override(kLabel));
}

TEST(SessionRoles, CacheKeyChangesExactlyWhenTheCurrentRolesChange) {
  on_fresh_thread([] {
    const std::uint64_t none = role_cache_key();
    EXPECT_EQ(role_cache_key(), none);

    auto a = roles_with(0x111111ff), b = roles_with(0x111111ff);
    install_session_roles(a);
    const std::uint64_t key_a = role_cache_key();
    EXPECT_NE(key_a, none);
    install_session_roles(a);  // the same roles again: nothing changed
    EXPECT_EQ(role_cache_key(), key_a);

    {
      // Equal overrides, but another session: its colours are its own.
      ScopedSessionRoles bind(b.get());
      EXPECT_NE(role_cache_key(), key_a);
      EXPECT_NE(role_cache_key(), none);
    }
    EXPECT_EQ(role_cache_key(), key_a);

    a->overrides.push_back({kSecondaryLabel, Color::from_rgba(0x222222ff)});
    a->mark_changed();
    const std::uint64_t changed = role_cache_key();
    EXPECT_NE(changed, key_a);
    EXPECT_EQ(role_cache_key(), changed);

    // The host replacing its colour data moves every key by one.
    advance_appearance_counter();
    EXPECT_EQ(role_cache_key(), changed + 1);

    remove_session_roles(a.get());
    EXPECT_EQ(role_cache_key(), none + 1);
  });
}

TEST(SessionRoles, CacheKeyIsTheAppearanceCounterPlusTheGenerationAbove20Bits) {
  on_fresh_thread([] {
    auto roles = roles_with(0x334455ff);
    install_session_roles(roles);
    EXPECT_EQ(role_cache_key(), appearance_counter() + (roles->generation() << 20));
    const std::uint64_t before = roles->generation();
    roles->mark_changed();
    EXPECT_GT(roles->generation(), before);
    // Without any session the thread's key is the same on every thread.
    remove_session_roles(roles.get());
    const std::uint64_t here = role_cache_key();
    std::uint64_t there = 0;
    std::thread([&] { there = role_cache_key(); }).join();
    EXPECT_EQ(here, there);
  });
}

}  // namespace
}  // namespace kernel::style
