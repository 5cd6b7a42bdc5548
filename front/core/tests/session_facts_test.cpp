#include "front/core/session_facts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace front::core::session_facts {
namespace {

TEST(SessionFacts, Locales) {
  EXPECT_EQ(choose_locale({"de-CH", "fr"}, {"en", "DE"}), "de-CH");  // served by "de", returned as asked
  EXPECT_EQ(choose_locale({"it", "fr-CA"}, {"fr"}), "fr-CA");
  EXPECT_EQ(choose_locale({"it", "ja"}, {"en"}), "it");
  EXPECT_FALSE(choose_locale({}, {"en"}).empty());
  EXPECT_TRUE(uses_twelve_hours("h a"));
  EXPECT_FALSE(uses_twelve_hours("HH 'h'"));  // quoted
  EXPECT_TRUE(uses_twelve_hours("'x'K"));
  EXPECT_EQ(format_locale_identifier("en-GB", "h a", "HH"), "en-GB-u-hc-h12");
  EXPECT_EQ(format_locale_identifier("en-US", "HH", "h a"), "en-US-u-hc-h23");
  EXPECT_EQ(format_locale_identifier("en-US", "", "h a"), "en-US");
  EXPECT_EQ(format_locale_identifier("en-US", "h a", "h a"), "en-US");
  EXPECT_EQ(format_locale_identifier(std::string(60, 'x'), "h", "H"), std::string(60, 'x'));
}

TEST(SessionFacts, EpochAtZero) {
  EXPECT_EQ(epoch_at_zero_ms(1000.5, 0), 1001);
  EXPECT_EQ(epoch_at_zero_ms(-0.4, 0), 0);
  EXPECT_FALSE(std::signbit(epoch_at_zero_ms(-0.4, 0)));
  EXPECT_EQ(epoch_at_zero_ms(5000, 1500.5), 3500);  // 3499.5 rounds away from zero
}

}  // namespace
}  // namespace front::core::session_facts
