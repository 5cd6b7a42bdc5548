#include "kernel/svg/instance_keys.h"

#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace kernel::svg {
namespace {

TEST(InstanceKeys, CopiesGetStableKeysWithTheCopyBit) {
  InstanceKeys keys;
  EXPECT_EQ(keys.instance_key(42), 42u);
  keys.instance_stack = {7};
  const std::uint64_t copied = keys.instance_key(42);
  EXPECT_NE(copied & kCopyKeyBit, 0u);
  EXPECT_LT(copied, std::uint64_t{1} << 50);
  EXPECT_EQ(copied, keys.key_pair(keys.key_pair(0, 7), 42));

  InstanceKeys again;  // a second build of the same scene
  again.instance_stack = {7};
  EXPECT_EQ(again.instance_key(42), copied);
  again.instance_stack = {7, 8};
  EXPECT_NE(again.instance_key(42), copied);
}

TEST(InstanceKeys, CollidingPairsTakeConsecutiveKeys) {
  InstanceKeys keys;
  const std::uint64_t hash = (std::uint64_t{1} << 49) - 1;  // the last low value: the next wraps
  const std::uint64_t first = keys.key_pair_with_hash(1, 2, hash);
  const std::uint64_t second = keys.key_pair_with_hash(3, 4, hash + (std::uint64_t{5} << 49));
  const std::uint64_t third = keys.key_pair_with_hash(5, 6, hash);
  EXPECT_EQ(first, kCopyKeyBit + hash);
  EXPECT_EQ(second, kCopyKeyBit);  // wrapped to the first low value
  EXPECT_EQ(third, kCopyKeyBit + 1);
  EXPECT_EQ(keys.key_pair_with_hash(1, 2, 0), first);  // a pair keeps its key
}

// The MAC underneath is checked against the published SipHash-2-4 vector
// (key 00..0f, message 00..0e), so only the round counts differ.
TEST(InstanceKeys, SipHashMatchesTheReferenceVector) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
  ASSERT_NE(mac, nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  unsigned char key[16], msg[15], out[8];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<unsigned char>(i);
  for (int i = 0; i < 15; ++i) msg[i] = static_cast<unsigned char>(i);
  unsigned int size = 8;
  OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_SIZE, &size), OSSL_PARAM_construct_end()};
  std::size_t n = 0;
  ASSERT_EQ(EVP_MAC_init(ctx, key, sizeof key, params), 1);
  ASSERT_EQ(EVP_MAC_update(ctx, msg, sizeof msg), 1);
  ASSERT_EQ(EVP_MAC_final(ctx, out, &n, sizeof out), 1);
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  const unsigned char expected[8] = {0xe5, 0x45, 0xbe, 0x49, 0x61, 0xca, 0x29, 0xa1};
  EXPECT_EQ(std::vector<unsigned char>(out, out + 8), std::vector<unsigned char>(expected, expected + 8));
  EXPECT_NE(instance_pair_hash(0, 1), instance_pair_hash(1, 0));
}

TEST(TransformedBounds, SpansTheMappedCorners) {
  EXPECT_EQ(transformed_bounds({1, 1, 2, 3}, {0, 1, -1, 0, 0, 0}), (SceneRect{-4, 1, 3, 2}));
  EXPECT_EQ(transformed_bounds({0, 0, 1, 1}, {2, 0, 0, 2, 10, 0}), (SceneRect{10, 0, 2, 2}));
}

}  // namespace
}  // namespace kernel::svg
