#include "runner/declared/surface_record.h"

#include <gtest/gtest.h>

#include "plan/plan.h"
#include "plan/testing/builder.h"

namespace runner {
namespace {

struct Shapes {
  plan::Plan plan;
  std::uint32_t record, listed, number;
};

Shapes shapes() {
  plan::testing::PlanBuilder b;
  Shapes s;
  auto text = b.text_type();
  s.number = b.number_type();
  s.record = b.record_type("Card", {{"title", text}, {"count", s.number}});
  auto item = b.record_type("Item", {{"title", text}});
  s.listed = b.record_type("List", {{"items", b.list_type(item)}});
  s.plan = b.build();
  return s;
}

std::string read_error(const Shapes& s, std::uint32_t type, std::string_view text) {
  auto got = read_surface_record(s.plan, type, text);
  return got ? "read" : got.error();
}

TEST(SurfaceRecords, ReaderMessagesNameTheByte) {
  Shapes s = shapes();
  struct Row {
    std::string text;
    std::string error;
  };
  const std::vector<Row> rows{
      {"{\"a\":1} x", "JSON byte 8: trailing input"},
      {"[1,]", "JSON byte 3: expected a value"},
      {"tru", "JSON byte 0: invalid literal"},
      {"{\"a\":1,\"a\":2}", "JSON byte 10: duplicate key `a`"},
      {"{\"a\":\"\\uDE00\"}", "JSON byte 6: invalid Unicode scalar"},
      {"{\"a\":\"\\uD83D \"}", "JSON byte 12: missing low surrogate"},
      {"{\"a\":\"\\uD83D", "JSON byte 12: missing low surrogate"},
      {"{\"a\":\"\\uD83D\\u0041\"}", "JSON byte 12: invalid low surrogate"},
      {"{\"a\":\"\\uD83D\\uDE0G\"}", "JSON byte 12: invalid Unicode escape"},
      {"{\"a\":\"\\uD83D\\uDE0", "JSON byte 12: invalid Unicode escape"},
      {"{\"a\":\"\\u00G1\"}", "JSON byte 6: invalid Unicode escape"},
      {"{\"a\":\"\\u+041\"}", "JSON byte 6: invalid Unicode escape"},
      {"{\"a\":\"\\u004", "JSON byte 6: invalid Unicode escape"},
      {"{\"a\":1e400}", "JSON byte 5: number is not finite"},
      {"{\"a\":-}", "JSON byte 6: expected digit"},
      {"{\"a\":01}", "JSON byte 6: expected ,"},
      {"{\"a\" 1}", "JSON byte 5: expected :"},
      {"{\"a\":\"x\ny\"}", "JSON byte 7: unescaped control character"},
      {"{\"a\":\"\\q\"}", "JSON byte 6: invalid escape"},
      {"{\"a\":\"abc", "JSON byte 9: unterminated string"},
      {"[1]", "record: expected JSON object"},
      {"{\"count\":\"3\"}", "record.count: expected Number"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(read_error(s, s.record, row.text), row.error) << row.text;
  EXPECT_EQ(read_error(s, s.number, "{}"), "expected a record shape");
}

TEST(SurfaceRecords, ConvertByTheDeclaredShape) {
  Shapes s = shapes();
  auto empty = read_surface_record(s.plan, s.record, "{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->elements()[0].as_text(), "");
  EXPECT_EQ(empty->elements()[1].as_number(), 0);
  auto full = read_surface_record(s.plan, s.record, R"({"title":"\ud83d\ude00","count":2,"presented":true,"x":[]})");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->elements()[0].as_text(), "\xf0\x9f\x98\x80");
  auto none = read_surface_record(s.plan, s.listed, "{}");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->elements()[0].elements().empty());
  EXPECT_EQ(read_error(s, s.listed, R"({"items":[{"title":"a"},{},{"title":7}]})"), "record.items[2].title: expected String");
}

TEST(SurfaceRecords, Limits) {
  Shapes s = shapes();
  std::string nested32(32, '[');
  nested32 += std::string(32, ']');
  JsonCursor ok{nested32, 0};
  EXPECT_TRUE(read_json_node(ok, 0));
  std::string nested33(33, '[');
  nested33 += std::string(33, ']');
  JsonCursor deep{nested33, 0};
  EXPECT_EQ(read_json_node(deep, 0).error(), "JSON byte 32: depth exceeds 32");

  std::string big = "{\"title\":\"" + std::string(kSurfaceRecordMax - 12, 'a') + "\"}";
  ASSERT_EQ(big.size(), kSurfaceRecordMax);
  EXPECT_TRUE(read_surface_record(s.plan, s.record, big));
  big.insert(10, "a");
  EXPECT_EQ(read_error(s, s.record, big), "record is 16777217 bytes, over the 16777216-byte (16 MiB) limit");
}

}  // namespace
}  // namespace runner
