#include "orvanel/data/json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace orvanel::json {
namespace {

struct ErrorCase {
  std::string text;
  std::string error;
};

TEST(JsonReader, SyntaxErrorsCarryLineAndColumn) {
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"{}\n\n  ]", "trailing characters at line 3 column 3"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"tru3", "expected ident at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"\"\\uZZZZ\"", "invalid escape at line 1 column 4"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "invalid number at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "invalid number at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[\n  1,\n  @]", "expected value at line 3 column 3"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().text(), c.error) << c.text;
    EXPECT_TRUE(r.error().is_syntax_or_eof()) << c.text;
  }
}

TEST(JsonReader, InvalidUtf8InAStringIsRefused) {
  auto r = parse("\"a\xff\"");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "invalid unicode code point");
}

TEST(JsonReader, NestingLimitIs128Levels) {
  std::string ok = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(parse(ok).has_value());
  std::string deep = std::string(129, '[') + std::string(129, ']');
  auto r = parse(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "recursion limit exceeded at line 1 column 129");
  std::string objects;
  for (int i = 0; i < 129; ++i)
    objects += "{\"a\":";
  EXPECT_FALSE(parse(objects + "1" + std::string(129, '}')));
}

// Every value counts against the budget: containers, members' values and
// the items inside them; keys do not.
TEST(JsonReader, ValueBudget) {
  struct Case {
    std::string_view text;
    std::size_t max_values;
    bool ok;
  };
  const Case cases[] = {
      {"0", 1, true},
      {"0", 0, false},
      {"[0,0]", 3, true},
      {"[0,0]", 2, false},
      {R"({"a":1,"b":[true]})", 4, true},
      {R"({"a":1,"b":[true]})", 3, false},
      {R"(  "text"  )", 1, true},
  };
  for (const Case& c : cases) {
    auto r = parse(c.text, {.max_values = c.max_values});
    EXPECT_EQ(r.has_value(), c.ok) << c.text << " " << c.max_values;
    EXPECT_EQ(parse_node(c.text, {.max_values = c.max_values}).has_value(), c.ok) << c.text;
  }
  auto r = parse("[0,0,0]", {.max_values = 3});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_syntax_or_eof());
  EXPECT_EQ(r.error().text(), "too many values in one text at line 1 column 6");
}

TEST(JsonReader, NumbersKeepTheirForm) {
  auto v = parse(
      "[0, 18446744073709551615, -1, -9223372036854775808, 1.5, 2e3, -0, 18446744073709551616]");
  ASSERT_TRUE(v) << v.error().text();
  const Array& a = v->as_array();
  EXPECT_EQ(a[0].as_u64(), 0u);
  EXPECT_EQ(a[1].as_u64(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(a[2].as_i64(), -1);
  EXPECT_EQ(a[3].as_i64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(a[4].as_f64(), 1.5);
  EXPECT_EQ(a[5].as_f64(), 2000.0);
  EXPECT_TRUE(a[6].is_f64());
  EXPECT_TRUE(std::signbit(a[6].as_f64()));
  EXPECT_EQ(a[7].as_f64(), 18446744073709551616.0);
  EXPECT_EQ(
      to_string(*v),
      "[0,18446744073709551615,-1,-9223372036854775808,1.5,2000.0,-0.0,1.8446744073709552e19]");
}

TEST(JsonReader, RepeatedKeyKeepsTheLastValueInTheValueView) {
  auto v = parse(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(v);
  EXPECT_EQ(to_string(*v), R"({"a":2,"b":3})");
  auto n = parse_node(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(n);
  ASSERT_EQ(n->members.size(), 3u);
  EXPECT_EQ(n->members[2].key, "b");
}

TEST(JsonReader, EscapesDecode) {
  auto v = parse(R"("\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->as_string(), "\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(JsonWriter, DoublesInShortestRoundTripForm) {
  const std::pair<double, std::string> cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {12.0, "12.0"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {100.25, "100.25"},
      {795198600.5, "795198600.5"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1e-5, "0.00001"},
      {1.25e-5, "0.0000125"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {1e300, "1e300"},
      {-63114076800.5, "-63114076800.5"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
  };
  for (const auto& [v, want] : cases) {
    std::string out;
    append_double(out, v);
    EXPECT_EQ(out, want);
    auto back = parse(out);
    ASSERT_TRUE(back) << out;
    EXPECT_EQ(*back->number(), v) << out;
  }
  std::string nan;
  Writer(nan).f64(std::nan(""));
  EXPECT_EQ(nan, "null");
}

TEST(JsonWriter, OnlyQuoteBackslashAndControlsAreEscaped) {
  std::string out;
  append_quoted(out, std::string("a\"b\\c/d\b\f\n\r\t\x01\x1f\x7f\xC3\xA9<>&\0", 21));
  EXPECT_EQ(out, "\"a\\\"b\\\\c/d\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xC3\xA9<>&\\u0000\"");
}

TEST(JsonWriter, MembersInAscendingByteOrder) {
  Object o;
  o["b"] = 1;
  o["B"] = 2;
  o["\xC3\xA9"] = 3;
  o["a"] = Object{{"z", 1}, {"y", Array{Object{{"d", 1}, {"c", 2}}}}};
  EXPECT_EQ(to_string(Value(o)), R"({"B":2,"a":{"y":[{"c":2,"d":1}],"z":1},"b":1,"é":3})");
}

TEST(JsonWriter, PrettyFormHasTwoSpaceIndentAndNoFinalNewline) {
  Object o{{"name", "x"}, {"empty", Array{}}, {"obj", Object{}}, {"list", Array{1, "a"}}};
  EXPECT_EQ(to_pretty_string(Value(o)),
            "{\n  \"empty\": [],\n  \"list\": [\n    1,\n    \"a\"\n  ],\n  \"name\": \"x\",\n  "
            "\"obj\": {}\n}");
}

TEST(JsonWriter, FixedOrderObjectsWithTheStreamingWriter) {
  std::string out;
  Writer w(out);
  w.begin_object().key("z").i64(-1).key("a").begin_array().f64(5).end_array().end_object();
  EXPECT_EQ(out, R"({"z":-1,"a":[5.0]})");
}

TEST(JsonDecoder, ShapeErrorsArePositioned) {
  std::string text = "{\"a\": 5,\n \"a\": true}";
  auto n = parse_node(text);
  ASSERT_TRUE(n);
  auto d = Decoder::for_text(text);
  EXPECT_EQ(d.invalid_type(n->members[0].value, "a string").text(),
            "invalid type: integer `5`, expected a string at line 1 column 7");
  EXPECT_EQ(d.duplicate_field(n->members[1]).text(), "duplicate field `a` at line 2 column 4");
  EXPECT_EQ(d.missing_field(*n, "title").text(), "missing field `title` at line 2 column 11");
  EXPECT_EQ(d.missing_field(*n, "title").category, ErrorCategory::Data);

  // Nodes made from a parsed value carry no position.
  Decoder plain;
  Node from_value = to_node(Value(Object{{"k", 1.5}}));
  EXPECT_EQ(plain.invalid_type(from_value.members[0].value, "a string").text(),
            "invalid type: floating point `1.5`, expected a string");
}

TEST(JsonDecoder, FoundDescriptions) {
  auto n = parse_node(R"([null,true,false,-3,7,2.0,"q\"x",[],{}])");
  ASSERT_TRUE(n);
  const char* want[] = {"null",        "boolean `true`",       "boolean `false`",   "integer `-3`",
                        "integer `7`", "floating point `2.0`", "string \"q\\\"x\"", "sequence",
                        "map"};
  for (std::size_t i = 0; i < n->items.size(); ++i)
    EXPECT_EQ(describe_found(n->items[i]), want[i]);
}

TEST(JsonDecoder, VariantsAndPorts) {
  const std::string_view kinds[] = {"meeting", "note"};
  const std::string_view modes[] = {"off", "ask", "automatic"};
  Decoder d;
  auto v = parse_node(R"(["note",{"meeting":null},"Meeting",5,{"meeting":1},"x"])");
  ASSERT_TRUE(v);
  EXPECT_EQ(*d.variant(v->items[0], kinds), 1u);
  EXPECT_EQ(*d.variant(v->items[1], kinds), 0u);
  EXPECT_EQ(d.variant(v->items[2], kinds).error().text(),
            "unknown variant `Meeting`, expected `meeting` or `note`");
  EXPECT_EQ(d.variant(v->items[3], kinds).error().text(),
            "invalid type: integer `5`, expected variant identifier");
  EXPECT_FALSE(d.variant(v->items[4], kinds));
  EXPECT_EQ(d.variant(v->items[5], modes).error().text(),
            "unknown variant `x`, expected one of `off`, `ask`, `automatic`");

  auto p = parse_node("[0,65535,65536,-1,1.0]");
  ASSERT_TRUE(p);
  EXPECT_EQ(*d.u16(p->items[1]), 65535);
  EXPECT_EQ(d.u16(p->items[2]).error().text(), "invalid value: integer `65536`, expected u16");
  EXPECT_FALSE(d.u16(p->items[3]));
  EXPECT_EQ(d.u16(p->items[4]).error().text(), "invalid type: floating point `1.0`, expected u16");
}

}  // namespace
}  // namespace orvanel::json
