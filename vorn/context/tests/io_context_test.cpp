#include "vorn/context/io_context.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(IoContext, SharesServicesButNotGrantsOrImageRegistries) {
  IoServices services = IoServices::defaults("app").with_secrets(std::make_shared<MemorySecretStore>());
  services.kv = std::make_shared<MemoryKvStore>();
  auto a = derive_io_context(services, *grants::parse_grants("storage.kv a"));
  auto b = derive_io_context(services, *grants::parse_grants("storage.kv b"));
  EXPECT_EQ(a.transport, b.transport);
  EXPECT_EQ(a.secrets, b.secrets);
  EXPECT_EQ(a.kv, b.kv);
  EXPECT_NE(a.grants, b.grants);
  EXPECT_EQ(b.images->owner_id(), a.images->owner_id() + 1);
  EXPECT_EQ(a.image_limits, (ImageWorkLimits{4, 16, 268435456, 67108864, 16384}));
  EXPECT_FALSE(a.url_gate);
  EXPECT_EQ(a.storage_limit, 16777216u);

  services.codec_limits = kCodecLimits;
  auto c = derive_io_context(services, grants::GrantTable{});
  EXPECT_EQ(c.image_limits, kCodecLimits);

  // A new store in the service set does not reach contexts already derived.
  auto old_kv = a.kv;
  IoServices replaced = services.with_kv(std::make_shared<MemoryKvStore>());
  EXPECT_NE(replaced.kv, old_kv);
  EXPECT_EQ(a.kv, old_kv);
  EXPECT_EQ(replaced.secrets, services.secrets);
  EXPECT_FALSE(app_identity().empty());
}

}  // namespace
}  // namespace vorn
