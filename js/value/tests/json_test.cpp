#include "js/value/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace js_value {
namespace {

using K = JsonErrorKind;

JsonValue parse_ok(std::string_view text) {
  auto r = parse_json_text(text);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : to_string(r.error()));
  return r ? *r : JsonValue{};
}

TEST(Json, ErrorKindsWithPositions) {
  struct Case {
    std::string text;
    K kind;
    std::uint64_t line, column;
  };
  const Case cases[] = {
      {"", K::EofWhileParsingValue, 1, 0},
      {"   ", K::EofWhileParsingValue, 1, 3},
      {"\n\n ", K::EofWhileParsingValue, 3, 1},
      {"[1", K::EofWhileParsingList, 1, 2},
      {"[", K::EofWhileParsingList, 1, 1},
      {"{", K::EofWhileParsingObject, 1, 1},
      {"{\"a\"", K::EofWhileParsingObject, 1, 4},
      {"{\"a\":1", K::EofWhileParsingObject, 1, 6},
      {"\"abc", K::EofWhileParsingString, 1, 4},
      {"\"a\\", K::EofWhileParsingString, 1, 3},
      {"\"\\u12", K::EofWhileParsingString, 1, 5},
      {"\"\\uD83D", K::EofWhileParsingString, 1, 7},
      {"\"\\uD83D\\", K::EofWhileParsingString, 1, 8},
      {"{\"a\" 1}", K::ExpectedColon, 1, 6},
      {"[1 2]", K::ExpectedListCommaOrEnd, 1, 4},
      {"{\"a\":1 \"b\":2}", K::ExpectedObjectCommaOrEnd, 1, 8},
      {"trux", K::ExpectedIdent, 1, 4},
      {"nul", K::EofWhileParsingValue, 1, 3},
      {"fals", K::EofWhileParsingValue, 1, 4},
      {"[x]", K::ExpectedValue, 1, 2},
      {"'a'", K::ExpectedValue, 1, 1},
      {"\"\\x\"", K::InvalidEscape, 1, 3},
      {"\"\\u12G4\"", K::InvalidEscape, 1, 7},
      {"01", K::InvalidNumber, 1, 2},
      {"1.x", K::InvalidNumber, 1, 3},
      {"-x", K::InvalidNumber, 1, 2},
      {"1ex", K::InvalidNumber, 1, 3},
      {"-", K::EofWhileParsingValue, 1, 1},
      {"1.", K::EofWhileParsingValue, 1, 2},
      {"1e", K::EofWhileParsingValue, 1, 2},
      {"1e+", K::EofWhileParsingValue, 1, 3},
      {"1e400", K::NumberOutOfRange, 1, 5},
      {"[1e99999999999]", K::NumberOutOfRange, 1, 13},
      {"\"\xC3\x28\"", K::InvalidUnicodeCodePoint, 1, 4},
      {"\"\\n\xC3\"", K::InvalidUnicodeCodePoint, 1, 5},
      {"\"a\tb\"", K::ControlCharacterWhileParsingString, 1, 3},
      {"\"a\nb\"", K::ControlCharacterWhileParsingString, 2, 0},
      {"{1:2}", K::KeyMustBeAString, 1, 2},
      {"{\"a\":1,2}", K::KeyMustBeAString, 1, 8},
      {"\"\\uDE00\"", K::LoneLeadingSurrogateInHexEscape, 1, 7},
      {"\"\\uD83D\\u0041\"", K::LoneLeadingSurrogateInHexEscape, 1, 13},
      {"[1,]", K::TrailingComma, 1, 4},
      {"{\"a\":1,}", K::TrailingComma, 1, 8},
      {"[1,", K::EofWhileParsingValue, 1, 3},
      {"{\"a\":1,", K::EofWhileParsingValue, 1, 7},
      {"true false", K::TrailingCharacters, 1, 6},
      {"truex", K::TrailingCharacters, 1, 5},
      {"{}\n  x", K::TrailingCharacters, 2, 3},
      {"\"\\uD83Dx\"", K::UnexpectedEndOfHexEscape, 1, 8},
      {"\"\\uD83D\\n\"", K::UnexpectedEndOfHexEscape, 1, 9},
      {std::string(128, '['), K::RecursionLimitExceeded, 1, 128},
      {std::string(127, '['), K::EofWhileParsingList, 1, 127},
  };
  for (const auto& c : cases) {
    auto r = parse_json_text(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), (JsonParseError{c.kind, c.line, c.column}))
        << c.text << " gave " << to_string(r.error());
  }
}

TEST(Json, ErrorText) {
  auto r = parse_json_text("true false");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(to_string(r.error()), "trailing characters at line 1 column 6");
  EXPECT_EQ(to_string(parse_json_text("\"\t\"").error()),
            "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2");
  EXPECT_EQ(json_error_message(K::ExpectedColon), "expected `:`");
  EXPECT_EQ(json_error_message(K::RecursionLimitExceeded), "recursion limit exceeded");
}

TEST(Json, NestingLimit) {
  parse_ok(std::string(127, '[') + std::string(127, ']'));
  std::string objects;
  for (int i = 0; i < 127; ++i)
    objects += "{\"a\":";
  objects += "1" + std::string(127, '}');
  parse_ok(objects);
  // The budget comes back as arrays close.
  parse_ok("[" + std::string(126, '[') + std::string(126, ']') + "," + std::string(126, '[') +
           std::string(126, ']') + "]");
}

TEST(Json, NumberKinds) {
  EXPECT_EQ(parse_ok("18446744073709551615"),
            JsonValue(JsonNumber(std::uint64_t{18446744073709551615ull})));
  EXPECT_EQ(parse_ok("18446744073709551616"), JsonValue(JsonNumber(18446744073709551616.0)));
  EXPECT_EQ(parse_ok("-9223372036854775808"), JsonValue(JsonNumber(std::int64_t{INT64_MIN})));
  EXPECT_EQ(parse_ok("-9223372036854775809"), JsonValue(JsonNumber(-9223372036854775809.0)));
  EXPECT_EQ(parse_ok("0"), JsonValue(JsonNumber(std::uint64_t{0})));
  EXPECT_EQ(parse_ok("-5"), JsonValue(JsonNumber(std::int64_t{-5})));
  const JsonValue neg_zero = parse_ok("-0");
  ASSERT_TRUE(std::holds_alternative<double>(*neg_zero.as_number()));
  EXPECT_TRUE(std::signbit(std::get<double>(*neg_zero.as_number())));
  EXPECT_EQ(parse_ok("1e-400"), JsonValue(JsonNumber(0.0)));
  EXPECT_TRUE(std::signbit(std::get<double>(*parse_ok("-1e-400").as_number())));
  EXPECT_TRUE(std::signbit(std::get<double>(*parse_ok("-0.0e5").as_number())));
  EXPECT_EQ(parse_ok("0e99999999999"), JsonValue(JsonNumber(0.0)));
  EXPECT_EQ(parse_ok("1e-99999999999"), JsonValue(JsonNumber(0.0)));
  EXPECT_EQ(parse_ok("1.5"), JsonValue(JsonNumber(1.5)));
  EXPECT_EQ(parse_ok("0.1"), JsonValue(JsonNumber(0.1)));
  EXPECT_EQ(parse_ok("1E2"), JsonValue(JsonNumber(100.0)));
  EXPECT_EQ(parse_ok("123456789012345678901234567890"),
            JsonValue(JsonNumber(1.2345678901234568e29)));
  EXPECT_EQ(parse_ok("1.7976931348623157e308"), JsonValue(JsonNumber(1.7976931348623157e308)));
  EXPECT_EQ(parse_ok("0.30000000000000004441"), JsonValue(JsonNumber(0.30000000000000004)));
  EXPECT_EQ(parse_ok("9007199254740993.0"), JsonValue(JsonNumber(9007199254740992.0)));
}

TEST(Json, Strings) {
  EXPECT_EQ(parse_ok("\"\\uD83D\\uDE00\""), JsonValue(std::string("\xF0\x9F\x98\x80")));
  EXPECT_EQ(parse_ok("\"a\\/b\""), JsonValue(std::string("a/b")));
  EXPECT_EQ(parse_ok("\"\\\"\\\\\\b\\f\\n\\r\\t\""), JsonValue(std::string("\"\\\b\f\n\r\t")));
  EXPECT_EQ(parse_ok("\"\\u0000\""), JsonValue(std::string("\0", 1)));
  EXPECT_EQ(parse_ok("\"\\u00e9\\u20AC\""), JsonValue(std::string("\xC3\xA9\xE2\x82\xAC")));
  EXPECT_EQ(parse_ok("\"\x7F\""), JsonValue(std::string("\x7F")));
  // A long string crosses the word-at-a-time scan.
  const std::string long_text(1000, 'x');
  EXPECT_EQ(parse_ok("\"" + long_text + "\\n" + long_text + "\""),
            JsonValue(long_text + "\n" + long_text));
  // Ill-formed UTF-8 is found wherever the scan meets it.
  for (std::size_t at : {0u, 5u, 15u, 16u, 17u, 31u, 40u, 999u}) {
    for (const char* bad : {"\xC3\x28", "\xFF", "\xED\xA0\x80", "\xC3"}) {
      std::string s = long_text;
      s.insert(at, bad);
      for (const std::string& doc : {"\"" + s + "\"", "\"" + s + "\\n\""}) {
        auto bad_r = parse_json_text(doc);
        ASSERT_FALSE(bad_r.has_value()) << at;
        EXPECT_EQ(bad_r.error().kind, K::InvalidUnicodeCodePoint);
        EXPECT_EQ(bad_r.error().column, doc.size());
      }
    }
  }
  EXPECT_EQ(parse_ok("\"" + long_text + "\xC3\xA9" + long_text + "\""),
            JsonValue(long_text + "\xC3\xA9" + long_text));
  auto r = parse_json_text("\"" + long_text + "\x01\"");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), (JsonParseError{K::ControlCharacterWhileParsingString, 1, 1002}));
}

TEST(Json, ObjectsSortedLastWins) {
  const JsonValue v = parse_ok(" { \"b\" : 1 , \"a\" : 2 , \"b\" : 3 } ");
  const JsonObject* o = v.as_object();
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->size(), 2u);
  EXPECT_EQ((*o)[0].key, "a");
  EXPECT_EQ((*o)[1].key, "b");
  EXPECT_EQ((*o)[1].value, JsonValue(JsonNumber(std::uint64_t{3})));
  EXPECT_EQ(*v.find("a"), JsonValue(JsonNumber(std::uint64_t{2})));
  EXPECT_EQ(v.find("c"), nullptr);
  // Byte order: the shorter prefix first, bytes compared unsigned.
  const JsonValue w = parse_ok("{\"\xC3\xA9\":1,\"z\":2,\"ab\":3,\"a\":4}");
  std::vector<std::string> keys;
  for (const auto& m : *w.as_object())
    keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "ab", "z", "\xC3\xA9"}));
}

TEST(Json, SortMembersLargeAndStable) {
  JsonObject members;
  for (int i = 0; i < 50; ++i) {
    members.push_back({"k" + std::to_string(i % 25), JsonValue(JsonNumber(std::uint64_t(i)))});
  }
  JsonObject sorted = sort_members(std::move(members));
  ASSERT_EQ(sorted.size(), 25u);
  for (std::size_t i = 1; i < sorted.size(); ++i)
    EXPECT_LT(sorted[i - 1].key, sorted[i].key);
  // Each key kept the value of its later occurrence.
  for (const auto& m : sorted) {
    const int k = std::stoi(m.key.substr(1));
    EXPECT_EQ(m.value, JsonValue(JsonNumber(std::uint64_t(k + 25))));
  }
}

// Objects read from text, small and large, unordered, with keys written up
// to three times: the reader orders them as sort_members does.
TEST(Json, ReadObjectsMatchSortMembers) {
  for (int size : {2, 7, 19, 20, 21, 40}) {
    std::string text = "{";
    JsonObject members;
    for (int i = 0; i < size; ++i) {
      const std::string key = "k" + std::to_string((i * 7) % (size / 2 + 1));
      if (i != 0) text += ",";
      text += "\"" + key + "\":[" + std::to_string(i) + "]";
      members.push_back({key, JsonValue(JsonArray{JsonValue(JsonNumber(std::uint64_t(i)))})});
    }
    text += "}";
    const JsonValue v = parse_ok(text);
    ASSERT_NE(v.as_object(), nullptr) << size;
    EXPECT_EQ(*v.as_object(), sort_members(std::move(members))) << size;
  }
}

TEST(Json, WholeDocument) {
  const JsonValue v =
      parse_ok("\r\n\t{\"list\": [true, false, null, \"s\", -1.25e2, {}], \"n\": {\"x\": []}}\n");
  const JsonArray* list = v.find("list")->as_array();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 6u);
  EXPECT_EQ((*list)[0], JsonValue(true));
  EXPECT_TRUE((*list)[2].is_null());
  EXPECT_EQ((*list)[4], JsonValue(JsonNumber(-125.0)));
  EXPECT_EQ(*v.find("n")->find("x"), JsonValue(JsonArray{}));
}

}  // namespace
}  // namespace js_value

namespace js_value {
namespace {

// Every proper prefix of a document fails cleanly, and every single-byte
// change either parses or fails; nothing reads past the input.
TEST(Json, PrefixesAndMutationsNeverCrash) {
  const std::string doc =
      "{\"a\": [1, -2.5e-3, true, false, null], \"b\": {\"c\": \"x\\u00e9\\uD83D\\uDE00\\n\"}, "
      "\"d\": 0}";
  ASSERT_TRUE(parse_json_text(doc).has_value());
  for (std::size_t n = 0; n < doc.size(); ++n) {
    // A copy in its own allocation, so ASan sees any read past it.
    const std::string prefix = doc.substr(0, n);
    EXPECT_FALSE(parse_json_text(prefix).has_value()) << n;
  }
  const char bytes[] = {'{', '}', '[', ']', '"', '\\', ',',    ':',   '0',
                        '-', 'e', '.', 'u', ' ', '\n', '\x01', '\xFF'};
  for (std::size_t i = 0; i < doc.size(); ++i) {
    for (char b : bytes) {
      std::string changed = doc;
      changed[i] = b;
      auto r = parse_json_text(changed);
      if (!r) {
        EXPECT_GE(r.error().line, 1u);
      }
    }
  }
}

}  // namespace
}  // namespace js_value
