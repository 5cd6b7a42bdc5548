#include "runner/builtins/icu_format.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

using plan::Value;

std::string call(std::uint8_t id, std::vector<Value> args) {
  auto v = icu_format_hook()(id, args);
  return v ? std::string(v->as_text()) : "(declined)";
}

TEST(IcuFormat, DatesTimesAndNumbers) {
  auto t = [](const char* s) { return plan::text_value(s); };
  auto n = [](double d) { return Value::number(d); };
  EXPECT_EQ(call(28, {n(0), n(0), t("short"), t("en-US")}), "1/1/70");
  EXPECT_EQ(call(28, {n(0), n(-60), t("long"), t("en-US")}), "December 31, 1969");
  EXPECT_EQ(call(28, {n(0), n(0), t("iso"), t("en-US")}), "(declined)");
  EXPECT_EQ(call(28, {n(0), n(1081), t("short"), t("en-US")}), "(declined)");
  std::string time = call(1, {n(46'800'000), n(0), t("short"), t("en-US")});
  EXPECT_TRUE(time.starts_with("1:00")) << time;
  EXPECT_TRUE(time.ends_with("PM")) << time;
  EXPECT_EQ(call(1, {n(46'800'000), n(0), t("short"), t("de-DE")}), "13:00");
  EXPECT_EQ(call(29, {n(1234.5), n(0), n(2), t("en-US")}), "1,234.5");
  EXPECT_EQ(call(29, {n(1234.5), n(2), n(2), t("de-DE")}), "1.234,50");
  EXPECT_EQ(call(49, {n(1234.5678), t("fr-FR")}), "1\u202f234,568");
  EXPECT_EQ(call(50, {n(0), n(0), n(0), t("x"), t("en")}), "(declined)");
}

TEST(IcuFormat, ToFixedFollowsTheScript) {
  struct Case {
    double x, digits;
    const char* out;
  } cases[] = {
      {2.5, 0, "3"},      {0.5, 0, "1"},          {-2.5, 0, "-3"},       {1.005, 2, "1.00"},
      {1.45, 1, "1.4"},   {123.456, 2, "123.46"}, {-0.0001, 2, "-0.00"}, {-0.0, 2, "0.00"},
      {1e21, 2, "1e+21"}, {0, 3, "0.000"},        {9.995, 2, "9.99"},    {99.5, 0, "100"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(to_fixed_text(c.x, c.digits), c.out) << c.x;
  EXPECT_EQ(to_fixed_text(1, 101), std::nullopt);
  EXPECT_EQ(to_fixed_text(1, 1.5), std::nullopt);
}

}  // namespace
}  // namespace runner
