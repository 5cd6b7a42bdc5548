#include "runner/session/delivery.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(Delivery, OverlaysTheBuildManifest) {
  DeliveryRecord base;
  EXPECT_EQ(overlay_delivery_manifest(base, ""), base);
  EXPECT_EQ(overlay_delivery_manifest(base, "[1]"), base);
  const char* manifest = R"({"id":"0123456789abcdef0123456789abcdef","inputs":{"store":{"L":"0","acceptedKinds":[]},
    "executors":["native"]},"embedded":{"version":"0.19.0","buildNumber":"81","seq":0,"trust":"production"}})";
  DeliveryRecord r = overlay_delivery_manifest(base, manifest);
  EXPECT_EQ(r.compatibility_id, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(r.store_letter, U'0');
  EXPECT_EQ(r.version, "0.19.0");
  EXPECT_EQ(r.build_number, "81");
  EXPECT_TRUE(r.production);
  EXPECT_EQ(r.web_auth_callback, std::nullopt);

  auto executors = [&](std::string list) {
    return overlay_delivery_manifest(base, R"({"inputs":{"executors":)" + list + "}}").executors;
  };
  EXPECT_EQ(executors(R"(["a" "b",])"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(executors(R"(["a",1])"), base.executors);
  EXPECT_EQ(executors("[]"), std::vector<std::string>{});

  auto seqs = [&](std::string seq) {
    DeliveryRecord d = overlay_delivery_manifest(base, R"({"embedded":{"seq":)" + seq + "}}");
    return std::pair{d.seq, d.embedded_seq};
  };
  EXPECT_EQ(seqs("\"7\""), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
  EXPECT_EQ(seqs("+7"), (std::pair<std::uint64_t, std::uint64_t>{7, 7}));
  EXPECT_EQ(seqs("18446744073709551616"), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
  DeliveryRecord streamed = base;
  streamed.stream = "updates";
  EXPECT_EQ(overlay_delivery_manifest(streamed, R"({"embedded":{"seq":5}})").seq, 0u);

  DeliveryRecord trusted = base;
  trusted.production = true;
  EXPECT_FALSE(overlay_delivery_manifest(trusted, R"({"embedded":{"trust":"Production"}})").production);
  EXPECT_TRUE(overlay_delivery_manifest(trusted, R"({"embedded":{"trust":true}})").production);
}

TEST(Delivery, MemberReaders) {
  EXPECT_EQ(json_member_raw_trimmed(R"({"a":"x,}","b":{"c":[1,2]},"k": [1, 2] })", "k"), "[1, 2]");
  EXPECT_EQ(json_member_raw_trimmed(R"({"a":]1,"id":"z"})", "id"), "\"z\"");
  EXPECT_EQ(json_member_raw_trimmed(R"({"a":1})", "b"), std::nullopt);
  EXPECT_EQ(json_member_raw_trimmed(R"({"a":1)", "a"), std::nullopt);
  auto lit = decode_json_string_literal(R"("\u0041")");
  ASSERT_TRUE(lit);
  EXPECT_EQ(lit->first, "A");
  EXPECT_EQ(lit->second, 8u);
  EXPECT_EQ(decode_json_string_literal(R"("\uD800")"), std::nullopt);
  // The four characters read as an unsigned number: a leading plus sign
  // counts for nothing, a minus sign is refused, and no surrogate stands,
  // not even as half of a pair.
  auto plus = decode_json_string_literal(R"("\u+041x")");
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->first, "Ax");
  EXPECT_EQ(plus->second, 9u);
  EXPECT_EQ(decode_json_string_literal(R"("\u00e9")")->first, "\xC3\xA9");
  for (const char* bad : {R"("\u-041")", R"("\u+41")", R"("\u++41")", R"("\uD83D\uDE00")", R"("\uDE00")",
                          R"("\u004)", R"("\u00G1")"})
    EXPECT_EQ(decode_json_string_literal(bad), std::nullopt) << bad;
  EXPECT_EQ(decode_json_string_literal(R"("abc)"), std::nullopt);
  EXPECT_EQ(decode_json_string_literal(R"("a\qb")")->first, "aqb");
}

TEST(Delivery, FieldValues) {
  DeliveryRecord r;
  r.interpreted = {"x"};
  EXPECT_EQ(delivery_field_value(r, "executors"), std::nullopt);
  EXPECT_EQ(delivery_field_value(r, "webAuthCallback"), std::nullopt);
  EXPECT_EQ(delivery_field_value(r, "sunset")->as_text(), "");
  EXPECT_EQ(delivery_field_value(r, "stream")->as_text(), "embedded");
  EXPECT_EQ(delivery_field_value(r, "interpreted")->elements().size(), 1u);
  EXPECT_FALSE(delivery_field_value(r, "production")->as_bool());
}

}  // namespace
}  // namespace runner
