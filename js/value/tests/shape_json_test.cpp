#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "js/value/decode.h"
#include "js/value/encode.h"
#include "js/value/json.h"
#include "js/value/shape.h"

namespace js_value {
namespace {

using plan::Value;
using S = ValueShape;

S rec(std::vector<ShapeField> fields) {
  return S::record(std::move(fields));
}

JsonValue json(std::string_view text) {
  auto r = parse_json_text(text);
  EXPECT_TRUE(r.has_value()) << text;
  return r ? std::move(*r) : JsonValue{};
}

std::string decode_error(std::string_view text, const S& shape, bool lenient) {
  auto r = value_from_json(json(text), shape, lenient);
  EXPECT_FALSE(r.has_value()) << text;
  return r ? std::string() : r.error();
}

Value decoded(std::string_view text, const S& shape, bool lenient) {
  auto r = value_from_json(json(text), shape, lenient);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error());
  return r ? *r : Value::absent();
}

TEST(Shape, Phrases) {
  EXPECT_EQ(shape_phrase(S::number()), "a number");
  EXPECT_EQ(shape_phrase(S::boolean()), "a bool");
  EXPECT_EQ(shape_phrase(S::str()), "a string");
  EXPECT_EQ(shape_phrase(S::unit()), "null");
  EXPECT_EQ(shape_phrase(S::option(S::option(S::number()))), "null or null or a number");
  EXPECT_EQ(shape_phrase(S::list(S::str())), "an array");
  EXPECT_EQ(shape_phrase(rec({})), "an object");
}

TEST(Decode, LenientAndStrictRecords) {
  auto shape = rec({});
  shape = rec([] {
    std::vector<ShapeField> f;
    f.push_back(shape_field("a", S::number()));
    f.push_back(shape_field("b", S::option(S::str())));
    return f;
  }());
  const Value v = decoded(R"({"a": 1})", shape, true);
  EXPECT_TRUE(plan::values_equal(v, plan::record_value({Value::number(1), Value::none()})));
  EXPECT_EQ(decode_error(R"({"a": 1})", shape, false), "field `b` is missing");
  decoded(R"({"a": 1, "c": 2})", shape, true);
  EXPECT_EQ(decode_error(R"({"a": 1, "b": null, "d": 2, "c": 2})", shape, false),
            "field `c` is not in the shape");
  EXPECT_EQ(decode_error(R"([1])", shape, true), "expected an object, got an array");
  EXPECT_EQ(decode_error(R"({"a": 1, "b": 5})", shape, true),
            "field `b`: expected null or a string, got a number");
}

TEST(Decode, KindsAndOptions) {
  EXPECT_EQ(decode_error(R"([1, "x"])", S::list(S::number()), true),
            "expected a number, got a string");
  EXPECT_EQ(decode_error("null", S::str(), true), "expected a string, got null");
  EXPECT_TRUE(
      plan::values_equal(decoded("null", S::option(S::option(S::number())), false), Value::none()));
  EXPECT_TRUE(plan::values_equal(decoded("5", S::option(S::option(S::number())), false),
                                 plan::some_value(plan::some_value(Value::number(5)))));
  EXPECT_TRUE(plan::values_equal(decoded("null", S::option(S::unit()), false), Value::none()));
  EXPECT_EQ(decoded("18446744073709551616", S::number(), false).as_number(),
            18446744073709551616.0);
  EXPECT_TRUE(std::signbit(decoded("-0", S::number(), false).as_number()));
  EXPECT_EQ(decoded("-7", S::number(), false).as_number(), -7.0);
  EXPECT_EQ(decoded("\"a longer text than fourteen\"", S::str(), false).as_text(),
            "a longer text than fourteen");
  EXPECT_TRUE(decoded("true", S::boolean(), false).as_bool());
  EXPECT_TRUE(decoded("null", S::unit(), false).is_unit());
  EXPECT_EQ(decode_error("{}", S::unit(), false), "expected null, got an object");
  EXPECT_TRUE(plan::values_equal(decoded("[]", S::list(S::number()), false), plan::list_value({})));
}

TEST(Decode, NestedFieldErrorsStack) {
  std::vector<ShapeField> inner;
  inner.push_back(shape_field("b", S::number()));
  std::vector<ShapeField> outer;
  outer.push_back(shape_field("a", rec(std::move(inner))));
  EXPECT_EQ(decode_error(R"({"a": {"b": true}})", rec(std::move(outer)), false),
            "field `a`: field `b`: expected a number, got a bool");
}

TEST(Decode, RepeatedKeysAndNames) {
  std::vector<ShapeField> f;
  f.push_back(shape_field("a", S::number()));
  const S shape = rec(std::move(f));
  EXPECT_EQ(decoded(R"({"a": "x", "a": 2})", shape, false).elements()[0].as_number(), 2.0);
  EXPECT_EQ(decode_error(R"({"a": 2, "a": "x"})", shape, false),
            "field `a`: expected a number, got a string");
  std::vector<ShapeField> twice;
  twice.push_back(shape_field("a", S::number()));
  twice.push_back(shape_field("a", S::number()));
  const Value v = decoded(R"({"a": 3})", rec(std::move(twice)), false);
  EXPECT_TRUE(plan::values_equal(v, plan::record_value({Value::number(3), Value::number(3)})));
}

TEST(DecodeText, SyntaxErrorsWinOverShapeErrors) {
  auto r = value_from_json_text(R"([1, "x")", S::list(S::number()));
  ASSERT_TRUE(std::holds_alternative<JsonParseError>(r));
  EXPECT_EQ(std::get<JsonParseError>(r).kind, JsonErrorKind::EofWhileParsingList);
  r = value_from_json_text(R"([1, "x"])", S::list(S::number()));
  ASSERT_EQ(r.index(), 1u);
  EXPECT_EQ(std::get<1>(r).error(), "expected a number, got a string");
  r = value_from_json_text("{\"a\": 1} x", rec({}));
  ASSERT_TRUE(std::holds_alternative<JsonParseError>(r));
  EXPECT_EQ(std::get<JsonParseError>(r),
            (JsonParseError{JsonErrorKind::TrailingCharacters, 1, 10}));
  r = value_from_json_text("{\"a\": 1}", rec({}));
  ASSERT_TRUE(std::get<1>(r).has_value());  // lenient: the member is ignored
}

// Encoding.

std::string encode_error(const Value& v, const S& shape) {
  auto r = value_to_json(v, shape);
  EXPECT_FALSE(r.has_value());
  return r ? std::string() : r.error();
}

std::vector<std::string> keys_of(const JsonValue& v) {
  std::vector<std::string> keys;
  for (const auto& m : *v.as_object())
    keys.push_back(m.key);
  return keys;
}

TEST(Encode, MembersInKeyOrder) {
  std::vector<ShapeField> f;
  f.push_back(shape_field("b", S::number()));
  f.push_back(shape_field("a", S::str()));
  const S shape = rec(std::move(f));
  auto r = value_to_json(plan::record_value({Value::number(1), plan::text_value("x")}), shape);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(keys_of(*r), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(*r->find("a"), JsonValue(std::string("x")));
  EXPECT_EQ(*r->find("b"), JsonValue(JsonNumber(1.0)));
  // The declared order decides which error is reported.
  EXPECT_EQ(
      encode_error(plan::record_value({Value::number(INFINITY), plan::text_value("x")}), shape),
      "a non-finite number");
  std::vector<ShapeField> g;
  g.push_back(shape_field("b", S::number()));
  g.push_back(shape_field("a", S::number()));
  EXPECT_EQ(encode_error(plan::record_value({Value::number(INFINITY), plan::text_value("x")}),
                         rec(std::move(g))),
            "a non-finite number");
}

TEST(Encode, Errors) {
  std::vector<ShapeField> f;
  for (const char* n : {"a", "b", "c"})
    f.push_back(shape_field(n, S::number()));
  EXPECT_EQ(
      encode_error(plan::record_value({Value::number(1), Value::number(2)}), rec(std::move(f))),
      "a record with 2 fields where the shape has 3");
  EXPECT_EQ(encode_error(plan::some_value(Value::number(NAN)), S::option(S::number())),
            "a non-finite number");
  EXPECT_EQ(*value_to_json(Value::none(), S::option(S::number())), JsonValue(JsonNull{}));
  EXPECT_EQ(encode_error(plan::text_value("x"), S::number()), "a value outside its declared shape");
  EXPECT_EQ(encode_error(plan::list_value({Value::number(1)}), S::list(rec({}))),
            "a value outside its declared shape");
  EXPECT_EQ(encode_error(plan::record_value({}), S::list(S::number())),
            "a value outside its declared shape");
}

TEST(Encode, SharedNamesAndEmpties) {
  std::vector<ShapeField> f;
  f.push_back(shape_field("a", S::number()));
  f.push_back(shape_field("a", S::number()));
  auto r =
      value_to_json(plan::record_value({Value::number(1), Value::number(2)}), rec(std::move(f)));
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->as_object()->size(), 1u);
  EXPECT_EQ(*r->find("a"), JsonValue(JsonNumber(2.0)));
  EXPECT_EQ(*value_to_json(plan::list_value({}), S::list(S::number())), JsonValue(JsonArray{}));
  EXPECT_EQ(*value_to_json(plan::record_value({}), rec({})), JsonValue(JsonObject{}));
}

// The key order always agrees with sort_members, for small and large shapes.
TEST(Encode, KeyOrderAgreesWithSortMembers) {
  for (std::size_t n : {0u, 1u, 5u, 16u, 17u, 40u}) {
    std::vector<ShapeField> f;
    JsonObject members;
    for (std::size_t i = 0; i < n; ++i) {
      std::string name = "k" + std::to_string((i * 7) % (n / 2 + 1));
      f.push_back(shape_field(name, S::number()));
      members.push_back({name, JsonValue(JsonNumber(std::uint64_t(i)))});
    }
    const RecordKeyOrder order = record_key_order(f);
    const JsonObject sorted = sort_members(members);
    std::vector<std::uint32_t> indices;
    if (auto* in = std::get_if<KeyOrderInline>(&order)) {
      indices.assign(in->indices.begin(), in->indices.begin() + in->count);
    } else if (auto* heap = std::get_if<KeyOrderHeap>(&order)) {
      indices = heap->indices;
    } else {
      for (std::uint32_t i = 0; i < n; ++i)
        indices.push_back(i);
    }
    ASSERT_EQ(indices.size(), sorted.size()) << n;
    for (std::size_t k = 0; k < indices.size(); ++k) {
      EXPECT_EQ(f[indices[k]].name, sorted[k].key);
      EXPECT_EQ(JsonValue(JsonNumber(std::uint64_t(indices[k]))), sorted[k].value);
    }
  }
}

TEST(Encode, RoundTripThroughDecode) {
  std::vector<ShapeField> f;
  f.push_back(shape_field("z", S::list(S::option(S::str()))));
  f.push_back(shape_field("m", S::boolean()));
  f.push_back(shape_field("u", S::unit()));
  const S shape = rec(std::move(f));
  const JsonValue in = json(R"({"m": true, "u": null, "z": ["a", null, "a text of some length"]})");
  auto v = value_from_json(in, shape, false);
  ASSERT_TRUE(v.has_value());
  auto out = value_to_json(*v, shape);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, in);
}

}  // namespace
}  // namespace js_value
