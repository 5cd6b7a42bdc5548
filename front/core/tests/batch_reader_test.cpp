#include "front/core/batch_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <cmath>

#include "front/core/tests/test_support.h"

namespace front::core {
namespace {

using test::read_all;
using test::refused;

auto value = [](BatchReader& r) { return r.read_value(); };
auto number = [](BatchReader& r) { return r.read_number(); };
auto text = [](BatchReader& r) { return r.read_string(); };
auto u32 = [](BatchReader& r) { return r.read_uint32(); };
auto skip = [](BatchReader& r) {
  r.skip_value();
  return 0;
};

TEST(BatchReader, Grammar) {
  struct Case {
    const char* json;
    bool ok;
  } cases[] = {
      {"[1,]", false},        {"{\"a\":1,}", false}, {"[]", true},          {"{}", true},
      {" \t\n\r[ 1 , 2 ] \r\n", true},                {"\f[]", false},      {"[1 2]", false},
      {"{\"a\" 1}", false},   {"{1:2}", false},      {"tru", false},        {"nul", false},
      {"01", false},          {"-", false},          {"1.", false},         {".5", false},
      {"1e", false},          {"[", false},          {"{\"a\":", false},    {"\"abc", false},
      {"[1]x", false},        {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(!refused(c.json, value), c.ok) << c.json;
}

TEST(BatchReader, NestingIsBoundedAt512) {
  std::string ok = std::string(512, '[') + std::string(512, ']');
  std::string deep = std::string(513, '[') + std::string(513, ']');
  EXPECT_FALSE(refused(ok, value));
  EXPECT_TRUE(refused(deep, value));
  EXPECT_FALSE(refused(ok, skip));
  EXPECT_TRUE(refused(deep, skip));
}

TEST(BatchReader, Strings) {
  struct Case {
    const char* json;
    std::optional<std::string> want;
  } cases[] = {
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\ud83d")", std::nullopt},
      {R"("\ude00")", std::nullopt},
      {R"("\ud83dx")", std::nullopt},
      {R"("\ud83d\u0041")", std::nullopt},
      {R"("a\u0000b")", std::string("a\0b", 3)},
      {R"("\x")", std::nullopt},
      {"\"a\tb\"", std::nullopt},
      {"\"\xC3\x28\"", std::nullopt},
      {"\"\xC3\xA9\"", "\xC3\xA9"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9")", "\xC3\xA9"},
      {R"("\u00G9")", std::nullopt},
      {"\"abcdefghijklmnopqrstuvwxyz0123456789\"", "abcdefghijklmnopqrstuvwxyz0123456789"},
      {"\"abcdefghijklmnopqrstu\xC3\xA9vwxyz0123456789\"", "abcdefghijklmnopqrstu\xC3\xA9vwxyz0123456789"},
      {"\"abcdefghijklmnopq\x01rstuvwxyz\"", std::nullopt},
      {"\"\\", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.want) {
      EXPECT_EQ(read_all(c.json, text), *c.want) << c.json;
      EXPECT_FALSE(refused(c.json, skip)) << c.json;
    } else {
      EXPECT_TRUE(refused(c.json, text)) << c.json;
      EXPECT_TRUE(refused(c.json, skip)) << c.json;
    }
  }
}

TEST(BatchReader, Numbers) {
  EXPECT_EQ(read_all("0.1", number), 0.1);
  EXPECT_EQ(read_all("123456789012345678", number), 123456789012345678.0);
  EXPECT_EQ(read_all("1.5e3", number), 1500);
  EXPECT_TRUE(refused("1e400", number));
  EXPECT_TRUE(refused("1e-400", number));
  EXPECT_EQ(read_all("0e-400", number), 0);
  EXPECT_EQ(read_all("0.000e5", number), 0);
  double nz = read_all("-0", number);
  EXPECT_EQ(nz, 0);
  EXPECT_TRUE(std::signbit(nz));
  double sub = read_all("1e-310", number);
  EXPECT_GT(sub, 0);
  EXPECT_LT(sub, 2.3e-308);
  EXPECT_FALSE(refused("1e400", skip));  // skipping only scans numbers

  // Both sides of the short-form boundary (15 digits) read as the C library
  // reads them, and short forms followed by more of a number are refused.
  for (const char* text : {"123456789012345", "1234567890123456", "1234567.12345678", "1234567.123456789",
                           "-0.000000000000001", "0.1234567890123456", "-98765.4321", "9007199254740993"}) {
    EXPECT_EQ(read_all(text, number), std::strtod(text, nullptr)) << text;
  }
  for (const char* text : {"-", "-.5", "1.e3", "00", "-01", "1.5.2", "1e+"}) EXPECT_TRUE(refused(text, number)) << text;
}

TEST(BatchReader, UnsignedThirtyTwoBit) {
  struct Case {
    const char* json;
    std::optional<std::uint32_t> want;
  } cases[] = {
      {"4294967295", 4294967295u}, {"4294967296", std::nullopt}, {"1.0", 1u},       {"1.5", std::nullopt},
      {"-1", std::nullopt},        {"-0", 0u},                   {"1e3", 1000u},    {"0", 0u},
      {"123456789", 123456789u},   {"00", std::nullopt},         {"\"5\"", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.want) {
      EXPECT_EQ(read_all(c.json, u32), *c.want) << c.json;
    } else {
      EXPECT_TRUE(refused(c.json, u32)) << c.json;
    }
  }
}

TEST(BatchReader, ValueObjectsKeepTheLaterOfTwoKeys) {
  auto m = read_all(R"({"a":1,"a":2})", [](BatchReader& r) { return r.read_value_object(); });
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(*m.find("a")->number(), 2);
}

TEST(BatchReader, RouteInspectorRows) {
  auto rows = read_all(R"([[1,2,300,null,null],[1,2,null,0,0],[1.5,2,300,0,0],[3,4,5,6,7],[1,2,3]])",
                       [](BatchReader& r) { return r.read_route_inspectors(); });
  ASSERT_EQ(rows.size(), 5u);
  ASSERT_TRUE(rows[0]);
  EXPECT_EQ(rows[0]->width, 300);
  EXPECT_FALSE(rows[0]->minimum);
  EXPECT_FALSE(rows[1]);
  EXPECT_FALSE(rows[2]);
  EXPECT_EQ(rows[3], (RouteInspector{3, 4, 5, 6.0, 7.0}));
  EXPECT_FALSE(rows[4]);
}

class StubAssets : public AssetSource {
 public:
  std::optional<std::vector<std::uint8_t>> bytes;
  int asked = 0;
  std::optional<std::vector<std::uint8_t>> asset_bytes(std::string_view) override {
    ++asked;
    return bytes;
  }
};

TEST(BatchReader, IccTextsStayTextsWithoutAProfile) {
  StubAssets assets;  // has no such asset
  BatchReader r(test::bytes_of(R"({"s":"icc:missing.icc","v":[1]})"), nullptr, &assets);
  auto v = r.read_value();
  EXPECT_EQ(*v.object()->find("s")->string(), "icc:missing.icc");
  EXPECT_EQ(assets.asked, 1);
  // Without a resolver nothing is asked.
  auto plain = test::value_of(R"({"s":"icc:x"})");
  EXPECT_TRUE(plain.object()->find("s")->string());
}

TEST(StyleCache, SameBytesComeFromTheCache) {
  std::string style = R"({"background_color":[1,2,3,255],"width_cache_probe_one":10})";
  auto read_style = [](BatchReader& r) { return r.read_style_object(); };
  BatchReader a(test::bytes_of(style));
  auto first = a.read_style_object();
  BatchReader b(test::bytes_of(style));
  auto second = b.read_style_object();
  EXPECT_EQ(a.offset(), b.offset());
  EXPECT_EQ(first.shared(), second.shared());  // the second read is the cached map
  EXPECT_TRUE(*first == *second);
  // Different whitespace is a different span.
  auto spaced = read_all(R"({"background_color": [1,2,3,255],"width_cache_probe_one":10})", read_style);
  EXPECT_NE(spaced.shared(), first.shared());
  EXPECT_TRUE(*spaced == *first);
}

TEST(StyleCache, EscapesAndIccTextsAreNeverCached) {
  for (std::string style : {R"({"a":"x\ny_cache_probe"})", R"({"s":"icc:p_cache_probe"})"}) {
    BatchReader a(test::bytes_of(style));
    BatchReader b(test::bytes_of(style));
    EXPECT_NE(a.read_style_object().shared(), b.read_style_object().shared()) << style;
  }
  BatchReader a(test::bytes_of("{}"));
  BatchReader b(test::bytes_of("{}"));
  auto before = style_cache::objects_used();
  a.read_style_object();
  b.read_style_object();
  EXPECT_EQ(style_cache::objects_used(), before);
}

TEST(StyleCache, MemberListsComeFromTheValueCache) {
  std::string style = R"({"k1_value_probe":[9,8,7,255],"k2_value_probe":[9,8,7,255]})";
  BatchReader r(test::bytes_of(style));
  auto m = r.read_style_object();
  EXPECT_EQ(m->find("k1_value_probe")->array(), m->find("k2_value_probe")->array());
}

TEST(StyleCache, TheTableEmptiesAtItsLimit) {
  // Fill the object cache to its limit with distinct spans, then one more.
  static int round = 0;  // spans of earlier runs in this process must not repeat
  ++round;
  for (std::size_t i = 0; style_cache::objects_used() < style_cache::kCapacity; ++i) {
    std::string s = "{\"fill_probe_" + std::to_string(round) + "\":" + std::to_string(i) + "}";
    BatchReader r(test::bytes_of(s));
    r.read_style_object();
  }
  EXPECT_EQ(style_cache::objects_used(), style_cache::kCapacity);
  std::string after = "{\"after_the_limit\":" + std::to_string(round) + "}";
  BatchReader r(test::bytes_of(after));
  r.read_style_object();
  EXPECT_EQ(style_cache::objects_used(), 1u);
}

TEST(StyleCache, SharedStrings) {
  EXPECT_EQ(style_cache::intern("sixteen_bytes_ab"), "sixteen_bytes_ab");
  EXPECT_TRUE(style_cache::interned("sixteen_bytes_ab"));
  style_cache::intern("fifteen_bytes_a");
  EXPECT_FALSE(style_cache::interned("fifteen_bytes_a"));
  style_cache::intern("accented_letter_\xC3\xA9__");
  EXPECT_FALSE(style_cache::interned("accented_letter_\xC3\xA9__"));
}

TEST(StyleCache, SpanHashKeysByLengthToo) {
  auto a = style_cache::span_hash(test::bytes_of("12345678"));
  auto b = style_cache::span_hash(test::bytes_of("123456789"));
  EXPECT_EQ(a.count, 8);
  EXPECT_NE(a.h1, b.h1);
  EXPECT_NE(a.h2, b.h2);
  auto again = style_cache::span_hash(test::bytes_of("12345678"));
  EXPECT_EQ(a.h1, again.h1);
  EXPECT_EQ(a.h2, again.h2);
}

}  // namespace
}  // namespace front::core
